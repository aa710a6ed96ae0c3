// Permission kinds, statuses and their mapping, the Linux platform's checks,
// requests and the settings page.

#include "PermissionsKit/CameraPermission.h"
#include "ui/support/FakePermissionPlatform.h"
#include "PermissionsKit/LinuxPermissionPlatform.h"
#include "PermissionsKit/MicrophonePermission.h"
#include "PermissionsKit/Permission.h"
#include "PermissionsKit/PermissionRequestSequence.h"
#include "PermissionsKit/PermissionStatusMapping.h"
#include "PermissionsKit/PhotoLibraryPermission.h"
#include "ui/support/QmlScreen.h"
#include "system/SettingsStore.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <thread>
#include <unordered_set>

namespace lumo {
namespace {

using Kind = Permission::Kind;
using Status = Permission::Status;

// Walks through a table with each kind's fixed position, names, key and symbol. Calendar and
// location appear twice, once per access level: the two entries share a position and a symbol but
// differ in debug name, and location also has a separate key for each level.
TEST(PermissionKind, NamesKeysAndSymbolsPerKind) {
    struct Case {
        Kind kind;
        int position;
        const char* debugName;
        const char* key;
        const char* symbol;
    };
    const Case cases[] = {
        {Kind::camera(), 0, "Camera", "permission camera name", "camera"},
        {Kind::notification(), 1, "Notification", "permission notification name", "message.badge"},
        {Kind::photoLibrary(), 2, "Photo Library", "permission photoLibrary name", "photo"},
        {Kind::microphone(), 3, "Microphone", "permission microphone name", "mic"},
        {Kind::calendar(Permission::CalendarAccess::full), 4, "Calendar", "permission calendar name", "calendar"},
        {Kind::calendar(Permission::CalendarAccess::write), 4, "Calendar Only Write", "permission calendar name", "calendar"},
        {Kind::contacts(), 5, "Contacts", "permission contacts name", "person"},
        {Kind::reminders(), 6, "Reminders", "permission reminders name", "note"},
        {Kind::speech(), 7, "Speech", "permission speech name", "bubble.left.and.text.bubble.right"},
        {Kind::location(Permission::LocationAccess::whenInUse), 8, "Location When Use", "permission location when in use name", "location"},
        {Kind::location(Permission::LocationAccess::always), 8, "Location Always", "permission location always name", "location"},
        {Kind::motion(), 9, "Motion", "permission motion name", "figure.walk.motion"},
        {Kind::mediaLibrary(), 10, "Media Library", "permission media library name", "music.note.tv"},
        {Kind::bluetooth(), 11, "Bluetooth", "permission bluetooth name", "antenna.radiowaves.left.and.right"},
        {Kind::tracking(), 12, "Tracking", "permission tracking name", "hand.raised"},
        {Kind::faceID(), 13, "FaceID", "permission faceid name", "faceid"},
        {Kind::siri(), 14, "Siri", "permission siri name", "mic.circle.fill"},
        {Kind::health(), 15, "Health", "permission health name", "figure"},
    };
    // Filled by hash and equality together, so it checks both: two kinds that compare equal could
    // not both be inserted.
    std::unordered_set<Kind, PermissionKindHash> distinct;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debugName);
        EXPECT_EQ(c.kind.position(), c.position);
        EXPECT_EQ(c.kind.debugName(), QLatin1String(c.debugName));
        EXPECT_EQ(c.kind.localizationKey(), QLatin1String(c.key));
        EXPECT_EQ(c.kind.symbolName(), QLatin1String(c.symbol));
        // Without a translation the name is the English text.
        EXPECT_EQ(c.kind.localizedName(), c.kind.englishName());
        EXPECT_FALSE(c.kind.localizedName().isEmpty());
        // The second member of the result is false for a duplicate, so a kind that equals an
        // earlier entry fails under its own trace name.
        EXPECT_TRUE(distinct.insert(c.kind).second);
    }
    // Positions 0 to 15 make 16 kinds, and calendar and location each count once more for their
    // second access level: 16 + 2 = 18.
    EXPECT_EQ(distinct.size(), 18u);
    EXPECT_NE(Kind::calendar(Permission::CalendarAccess::full), Kind::calendar(Permission::CalendarAccess::write));
    // The access level counts for equality but not for the calendar's displayed name, as both
    // levels use one key.
    EXPECT_EQ(Kind::calendar(Permission::CalendarAccess::full).localizedName(),
              Kind::calendar(Permission::CalendarAccess::write).localizedName());
    // Only kinds with an access level have an access position; the camera gives no value, which is
    // different from giving 0.
    EXPECT_EQ(Kind::location(Permission::LocationAccess::always).accessPosition(), 1);
    EXPECT_FALSE(Kind::camera().accessPosition().has_value());
}

TEST(Permission, ObjectsOfOneKindAreEqualAndHashAlike) {
    // One object comes from the factory and one from the class itself, so equality has to rest on
    // the kind and not on identity or on how the object was made.
    const std::shared_ptr<Permission> first = Permission::camera();
    const CameraPermission second;
    EXPECT_EQ(*first, second);
    EXPECT_EQ(first->kind().hash(), second.kind().hash());
    EXPECT_FALSE(*first == MicrophonePermission());

    const std::vector<std::shared_ptr<Permission>> list{Permission::microphone(), Permission::camera()};
    const CameraPermission fresh;
    // Looking up a list with a freshly made object works only because equality goes by kind; the
    // list holds pointers to other objects.
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const auto& permission) { return *permission == fresh; }));
    EXPECT_FALSE(std::any_of(list.begin(), list.end(), [](const auto& permission) { return *permission == PhotoLibraryPermission(); }));

    // The photo library has two keys, the general one and one for adding only, while
    // usageDescriptionKey() returns just the general one.
    EXPECT_EQ(PhotoLibraryPermission().usageDescriptionKey(), QStringLiteral("NSPhotoLibraryUsageDescription"));
    EXPECT_EQ(PhotoLibraryPermission().addOnlyUsageDescriptionKey(), QStringLiteral("NSPhotoLibraryAddUsageDescription"));
    EXPECT_EQ(CameraPermission().usageDescriptionKey(), QStringLiteral("NSCameraUsageDescription"));
    EXPECT_EQ(MicrophonePermission().usageDescriptionKey(), QStringLiteral("NSMicrophoneUsageDescription"));
    EXPECT_TRUE(CameraPermission().isSupported());
}

TEST(PermissionStatus, RawValuesAndDescriptions) {
    // The raw numbers are fixed by this test: 0 to 3 each stand for one status, so reordering the
    // enumerators would break the conversion.
    EXPECT_EQ(Permission::statusFromRawValue(0), Status::authorized);
    EXPECT_EQ(Permission::statusFromRawValue(1), Status::denied);
    EXPECT_EQ(Permission::statusFromRawValue(2), Status::notDetermined);
    EXPECT_EQ(Permission::statusFromRawValue(3), Status::notSupported);
    // Numbers just outside the range, 4 and -1, give no value and are not turned into some default
    // status.
    EXPECT_FALSE(Permission::statusFromRawValue(4).has_value());
    EXPECT_FALSE(Permission::statusFromRawValue(-1).has_value());
    EXPECT_EQ(Permission::description(Status::authorized), QStringLiteral("authorized"));
    EXPECT_EQ(Permission::description(Status::denied), QStringLiteral("denied"));
    EXPECT_EQ(Permission::description(Status::notDetermined), QStringLiteral("not determined"));
    EXPECT_EQ(Permission::description(Status::notSupported), QStringLiteral("not supported"));
}

TEST(PermissionStatusMapping, PlatformAnswersPerKind) {
    struct Case {
        const char* answer;
        int authorization;
        Status photoLibrary;
        Status camera;
    };
    // The two mappings differ only for the limited answer: the photo library counts it as
    // authorized, the camera as denied. Answers outside the known set, such as 17 and -1, end as
    // denied in both, so an unexpected value never grants access.
    const Case cases[] = {
        {"not determined", PermissionPlatform::notDeterminedState, Status::notDetermined, Status::notDetermined},
        {"restricted", PermissionPlatform::restrictedState, Status::denied, Status::denied},
        {"denied", PermissionPlatform::deniedState, Status::denied, Status::denied},
        {"authorized", PermissionPlatform::authorizedState, Status::authorized, Status::authorized},
        {"limited", PermissionPlatform::limitedState, Status::authorized, Status::denied},
        {"other", 17, Status::denied, Status::denied},
        {"negative", -1, Status::denied, Status::denied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(PermissionStatusMapping::photoLibrary(c.authorization), c.photoLibrary);
        EXPECT_EQ(PermissionStatusMapping::camera(c.authorization), c.camera);
    }
    EXPECT_EQ(PermissionStatusMapping::microphone(PermissionPlatform::recordPermissionUndetermined), Status::notDetermined);
    EXPECT_EQ(PermissionStatusMapping::microphone(PermissionPlatform::recordPermissionGranted), Status::authorized);
    EXPECT_EQ(PermissionStatusMapping::microphone(PermissionPlatform::recordPermissionDenied), Status::denied);
    // The microphone has its own set of answer values. Neither 0 nor 3 is the undetermined or the
    // granted one, so both end as denied.
    EXPECT_EQ(PermissionStatusMapping::microphone(0), Status::denied);
    EXPECT_EQ(PermissionStatusMapping::microphone(3), Status::denied);
}

TEST(Permission, KindsReadTheInstalledPlatform) {
    test::ScopedFakePlatform platform;
    // Raw platform answers are set here, and the checks below read them through the mapping:
    // restricted becomes denied, and limited photo access becomes authorized.
    platform->cameraState = PermissionPlatform::restrictedState;
    platform->photoLibraryState = PermissionPlatform::limitedState;
    platform->recordState = PermissionPlatform::recordPermissionUndetermined;
    EXPECT_TRUE(CameraPermission().denied());
    EXPECT_TRUE(PhotoLibraryPermission().authorized());
    EXPECT_TRUE(MicrophonePermission().notDetermined());
}

TEST(Permission, RequestCompletesOnceOnTheGuiThreadAfterTheAnswer) {
    test::ScopedFakePlatform platform;
    platform->cameraState = PermissionPlatform::deniedState;  // already answered
    int completions = 0;
    bool onGuiThread = false;
    // The permission is a temporary that is destroyed at the end of this statement, before the
    // completion runs. A request must therefore not need its permission object to stay alive.
    CameraPermission().request([&] {
        ++completions;
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    // The completion hops through the event loop, even for a known answer.
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return completions > 0; }));
    // Gives a second, unwanted completion the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(onGuiThread);
    // The state was already denied, but the platform is still asked once; a known answer does not
    // skip the request.
    EXPECT_EQ(platform->cameraRequests, 1);
}

TEST(Permission, OpenSettingPageRunsLaterOnTheGuiThread) {
    test::ScopedFakePlatform platform;
    std::thread worker([] { Permission::openSettingPage(); });
    // Once the worker is joined its call has returned, so a count of 0 shows that the opening was
    // only queued. It happens when this thread runs its event loop.
    worker.join();
    EXPECT_EQ(platform->settingsPageOpenings, 0);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return platform->settingsPageOpenings == 1; }));

    // With no page to open the call is dropped quietly, so the count stays at 1 from before.
    platform->settingsPageAvailable = false;
    Permission::openSettingPage();
    // The first pass runs the queued call, the second anything that call may have queued in turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(platform->settingsPageOpenings, 1);
}

// A permission that breaks the contract by completing twice.
class TwiceCompletingPermission : public Permission {
public:
    Kind kind() const override { return Kind::camera(); }
    Status status() const override { return Status::authorized; }
    std::optional<QString> usageDescriptionKey() const override { return std::nullopt; }
    // Both completions run inside request(), before it returns, so a sequence is called back while
    // it is still making the request.
    void request(std::function<void()> completion) override {
        ++requests;
        completion();
        completion();
    }
    // Counts the calls, which shows whether a surplus completion made the sequence ask again.
    int requests = 0;
};

TEST(PermissionRequestSequence, RequestsInTurnAndFinishesOnce) {
    test::ScopedFakePlatform platform;
    platform->holdRequests = true;
    int finished = 0;
    auto sequence = PermissionRequestSequence::start(
        {Permission::camera(), Permission::microphone(), Permission::photoLibrary()}, [&] { ++finished; });
    // Only the first request is out until it is answered.
    EXPECT_EQ(platform->requestOrder.size(), 1u);
    // Each round answers the single open request and waits until the sequence has counted it. With
    // answered at 1 the camera is done, and the next round finds exactly one request pending, the
    // microphone's, and so on up to 3.
    for (int answered = 1; answered <= 3; ++answered) {
        ASSERT_EQ(platform->answerPending(), 1);
        ASSERT_TRUE(test::QmlScreen::waitFor([&] { return sequence->completedCount() == std::size_t(answered); }));
    }
    EXPECT_EQ(platform->requestOrder, (std::vector<QString>{"camera", "microphone", "photoLibrary"}));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(sequence->isFinished());

    int emptyFinished = 0;
    // An empty list finishes inside start() without any event loop pass, and its callback still
    // runs once.
    EXPECT_TRUE(PermissionRequestSequence::start({}, [&] { ++emptyFinished; })->isFinished());
    EXPECT_EQ(emptyFinished, 1);

    auto twice = std::make_shared<TwiceCompletingPermission>();
    auto other = std::make_shared<TwiceCompletingPermission>();
    int twiceFinished = 0;
    // The returned sequence is not kept, which works here because the permissions complete at
    // once. The second completion of the first permission must be ignored: counted, it would stand
    // in for the answer of the other one or end the run twice. So each is requested once and the
    // end is reported once.
    PermissionRequestSequence::start({twice, other}, [&] { ++twiceFinished; });
    EXPECT_EQ(twice->requests, 1);
    EXPECT_EQ(other->requests, 1);
    EXPECT_EQ(twiceFinished, 1);
}

class LinuxPermissionPlatformTest : public ::testing::Test {
protected:
    LinuxPermissionPlatformTest() : store(QString::fromStdString(folder.file("settings.ini"))) {}

    // The lambdas capture by value, since the queries are called after this function has returned
    // and its arguments are gone.
    LinuxPermissionPlatform::Devices devices(QStringList cameras, bool openable, int audioInputs) {
        LinuxPermissionPlatform::Devices result;
        result.videoInputIds = [cameras] { return cameras; };
        // The device id is ignored: one answer holds for whichever camera is asked about.
        result.canOpenVideoInput = [openable](const QString&) { return openable; };
        result.audioInputCount = [audioInputs] { return audioInputs; };
        return result;
    }

    // The folder comes before the store because the store's path is taken from it during
    // construction; it is also removed only after the store is gone.
    test::TemporaryDirectory folder;
    SettingsStore store;
};

TEST_F(LinuxPermissionPlatformTest, CameraNeedsAnOpenableDeviceOrTheSyntheticCamera) {
    struct Case {
        const char* name;
        QStringList cameras;
        bool openable;
        bool synthetic;
        int state;
    };
    // The camera state is worked out from the devices: none gives restricted, one that cannot be
    // opened gives denied, one that opens gives authorized. The synthetic camera setting gives
    // authorized even with an empty device list.
    const Case cases[] = {
        {"no camera", {}, false, false, PermissionPlatform::restrictedState},
        {"camera opens", {"/dev/video0"}, true, false, PermissionPlatform::authorizedState},
        {"camera refuses", {"/dev/video0"}, false, false, PermissionPlatform::deniedState},
        {"synthetic camera", {}, false, true, PermissionPlatform::authorizedState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written in every round, also when false, because the rounds share one store and an
        // earlier value would otherwise carry over.
        store.setValue(QLatin1String(LinuxPermissionPlatform::kSyntheticCameraKey), c.synthetic);
        LinuxPermissionPlatform platform(&store, devices(c.cameras, c.openable, 0));
        EXPECT_EQ(platform.cameraAuthorizationStatus(), c.state);
        // Starts as the opposite of the expected answer, so a callback that never runs fails the
        // check. For an authorized camera it starts false and must become true. The check follows
        // directly, so the answer has to come within the call.
        bool granted = c.state != PermissionPlatform::authorizedState;
        platform.requestCameraAccess([&](bool answer) { granted = answer; });
        EXPECT_EQ(granted, c.state == PermissionPlatform::authorizedState);
    }
}

TEST_F(LinuxPermissionPlatformTest, MicrophoneNeedsAnAudioInputUnlessTheCamerasBringTheirOwnSound) {
    struct Case {
        const char* name;
        int audioInputs;
        std::optional<bool> captureSuppliesSound;  // none: nobody answers
        int state;
    };
    const Case cases[] = {
        {"no input, nobody answers for the cameras", 0, std::nullopt, PermissionPlatform::recordPermissionDenied},
        {"two inputs, nobody answers", 2, std::nullopt, PermissionPlatform::recordPermissionGranted},
        {"no input, real cameras", 0, false, PermissionPlatform::recordPermissionDenied},
        {"one input, real cameras", 1, false, PermissionPlatform::recordPermissionGranted},
        {"no input, synthetic camera", 0, true, PermissionPlatform::recordPermissionGranted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No cameras in any round, so the outcome rests only on the audio inputs and on what is
        // said about the capture's sound.
        LinuxPermissionPlatform::Devices machine = devices({}, false, c.audioInputs);
        LinuxPermissionPlatform platform(&store, machine);
        // Without a value the callback is left unset, to show that the platform manages without
        // it; then the number of audio inputs alone decides. When it is set, true grants the
        // microphone even with 0 inputs, while false leaves the decision to the inputs.
        if (c.captureSuppliesSound)
            platform.setCaptureSuppliesSound([answer = *c.captureSuppliesSound] { return answer; });
        EXPECT_EQ(platform.recordPermission(), c.state);
        // Again begins with the wrong answer, so the check passes only if the callback has run.
        bool granted = c.state != PermissionPlatform::recordPermissionGranted;
        platform.requestRecordPermission([&](bool answer) { granted = answer; });
        EXPECT_EQ(granted, c.state == PermissionPlatform::recordPermissionGranted);
    }
}

TEST_F(LinuxPermissionPlatformTest, PhotoLibraryIsGrantedByTheRequestAndKept) {
    LinuxPermissionPlatform platform(&store, devices({}, false, 0));
    QSignalSpy changed(&platform, &PermissionPlatform::statusesChanged);
    // Nothing has been stored yet, so the photo library is the one permission here that begins
    // undetermined; camera and microphone follow from the devices.
    EXPECT_EQ(platform.photoLibraryAuthorizationStatus(), PermissionPlatform::notDeterminedState);
    int answered = -1;
    platform.requestPhotoLibraryAuthorization([&](int state) { answered = state; });
    // No device or dialog is involved: the request itself grants the access and answers within the
    // call.
    EXPECT_EQ(answered, PermissionPlatform::authorizedState);
    EXPECT_EQ(changed.count(), 1);
    // A second platform on the same store sees the grant, so it is kept in the settings and not in
    // the platform object.
    EXPECT_EQ(LinuxPermissionPlatform(&store, devices({}, false, 0)).photoLibraryAuthorizationStatus(),
              PermissionPlatform::authorizedState);

    // Revoked in the settings: a request no longer grants it.
    platform.setPhotoLibraryAccess(false);
    platform.requestPhotoLibraryAuthorization([&](int state) { answered = state; });
    EXPECT_EQ(answered, PermissionPlatform::deniedState);
}

TEST_F(LinuxPermissionPlatformTest, SettingsPageNeedsTheApplicationsHandler) {
    LinuxPermissionPlatform platform(&store, devices({}, false, 0));
    EXPECT_FALSE(platform.canOpenSettingsPage());
    // Without a handler this call must simply do nothing. The later count of 1 comes only from the
    // call made after the handler is set.
    platform.openSettingsPage();
    int opened = 0;
    platform.setSettingsPageHandler([&] { ++opened; });
    EXPECT_TRUE(platform.canOpenSettingsPage());
    platform.openSettingsPage();
    EXPECT_EQ(opened, 1);
}

TEST(LinuxPermissionPlatform, SystemDevicesAnswerWithoutFailing) {
    // Whatever the machine has, the real queries answer with a known state.
    test::TemporaryDirectory folder;
    SettingsStore store(QString::fromStdString(folder.file("settings.ini")));
    // With no devices argument the platform uses its real system queries.
    LinuxPermissionPlatform platform(&store);
    const int camera = platform.cameraAuthorizationStatus();
    // The result depends on the machine, so each camera state the platform can work out from
    // devices is accepted. Undetermined is left out, because there is no open question to ask the
    // user.
    EXPECT_TRUE(camera == PermissionPlatform::authorizedState || camera == PermissionPlatform::deniedState ||
                camera == PermissionPlatform::restrictedState);
    const int record = platform.recordPermission();
    // The microphone likewise is either granted or denied here, never undetermined.
    EXPECT_TRUE(record == PermissionPlatform::recordPermissionGranted || record == PermissionPlatform::recordPermissionDenied);
}

}  // namespace
}  // namespace lumo
