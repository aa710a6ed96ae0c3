// The home screen's taps over permission states, the overlay's completion
// and close, and where picked items and imported files go (real movies and
// photos from a temporary library and from files).

#include "home/HomeScreenModel.h"

#include "photos/PhotoLibrary.h"
#include "app/support/HomeModelParts.h"
#include "support/library/SmallStereoSources.h"
#include "support/TemporaryDirectory.h"
#include "ui/support/FakePermissionPlatform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>


namespace lumo {
namespace {

using P = PermissionPlatform;

// Runs the event loop in slices of at most about 10 ms until the condition holds or the time is
// up. The last pass delivers events queued by the change itself. The condition is then asked
// again, so the result is its state at the end: one that turned true and back to false is reported
// as false.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return done();
}

// List equality compares position by position, so these also fix the order of the needed
// permissions.
const QStringList kCameraList{"camera", "microphone", "photoLibrary"};
const QStringList kLibraryList{"photoLibrary"};

// A home model over its own navigation, opener and temporary library.
class HomeFixture {
public:
    // The temporary library is made the shared one before the model is built. Availability is
    // expressed through the modes: one perfect mode or none, with multi-camera true both times.
    // The flag is captured by value, so the lambda does not depend on the constructor's parameter
    // staying alive.
    explicit HomeFixture(bool captureAvailable = true) {
        PhotoLibrary::setShared(m_parts.library());
        m_parts.makeModel([captureAvailable] {
            return HomeCaptureSupport(captureAvailable ? std::vector{CameraCompatibilityMode::perfect}
                                                       : std::vector<CameraCompatibilityMode>{},
                                      true);
        });
    }
    // Runs before the members are destroyed, so the shared pointer is cleared while the temporary
    // folder still exists.
    ~HomeFixture() { PhotoLibrary::setShared(nullptr); }

    HomeScreenModel& model() { return m_parts.model(); }
    NavigationModel& navigation() { return m_parts.navigation(); }
    test::FakePermissionPlatform& platform() { return *m_platform; }
    test::TemporaryDirectory& folder() { return m_parts.folder(); }
    const std::shared_ptr<PhotoLibrary>& library() const { return m_parts.library(); }
    QStringList pageNames() const { return m_parts.pageNames(); }
    // The condition is never true, so this runs the event loop for the whole 50 ms. Tests use it
    // before checking that something did not happen, as there is no event to wait for.
    void settle() { waitFor([] { return false; }, 50); }

private:
    // Declared before m_parts, so the fake platform is in place while the model is built and is
    // removed after the model is gone.
    test::ScopedFakePlatform m_platform;
    test::HomeModelParts m_parts;
};

enum class Tap { capture, videoLibrary, imageSpatialAlbum, videoFiles };

// The permission states are plain integers because the platform reports them so, and the
// microphone uses its own set of constants.
struct TapCase {
    const char* name;
    bool captureAvailable;
    int camera;
    int microphone;
    int library;
    Tap tap;
    // What shows afterwards.
    bool notSupportAlert;
    bool permissionAlert;
    bool gotoSettingsAlert;
    bool photosPicker;
    bool filePicker;
    const char* page;  // pushed page, empty for none
    QStringList needPermissions;
};
void PrintTo(const TapCase& c, std::ostream* os) { *os << c.name; }

class HomeTaps : public ::testing::TestWithParam<TapCase> {};

// The states are set after the model exists and before the tap, so the expected flags depend on
// the permissions at that moment, not on those at construction.
TEST_P(HomeTaps, RaiseWhatThePermissionsCallFor) {
    const TapCase& c = GetParam();
    HomeFixture home(c.captureAvailable);
    home.platform().cameraState = c.camera;
    home.platform().recordState = c.microphone;
    home.platform().photoLibraryState = c.library;
    switch (c.tap) {
    case Tap::capture: home.model().captureTapped(); break;
    // The first argument chooses video over images, the second the spatial album over the whole
    // library.
    case Tap::videoLibrary: home.model().libraryPick(true, false); break;
    case Tap::imageSpatialAlbum: home.model().libraryPick(false, true); break;
    case Tap::videoFiles: home.model().filePick(true); break;
    }
    // Gives queued work time to run, so that an unwanted page or alert would show up below.
    home.settle();

    EXPECT_EQ(home.model().showNotSupportAlert(), c.notSupportAlert);
    EXPECT_EQ(home.model().showPermissionAlert(), c.permissionAlert);
    EXPECT_EQ(home.model().showGotoSettingsAlert(), c.gotoSettingsAlert);
    EXPECT_EQ(home.model().showPhotosPicker(), c.photosPicker);
    EXPECT_EQ(home.model().showFilePicker(), c.filePicker);
    EXPECT_EQ(home.pageNames(), std::string(c.page).empty() ? QStringList() : QStringList{c.page});
    EXPECT_EQ(home.model().needPermissionCodes(), c.needPermissions);
    // A tap never asks the system for anything itself.
    EXPECT_TRUE(home.platform().requestOrder.empty());

    // The picker is checked in the rows that expect it. It uses fetch options for the spatial
    // album, while a pick from the whole library goes without them.
    if (c.photosPicker) {
        LumoPhotoPicker* picker = home.model().photoPicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->isPresenting());
        EXPECT_EQ(picker->usesFetchOptions(), c.tap == Tap::imageSpatialAlbum);
        EXPECT_EQ(home.model().isVideoTranscoding(), c.tap == Tap::videoLibrary);
    }
    if (c.tap == Tap::videoFiles) {
        // The tap's argument sets the kind of media, and the file filters follow from it.
        EXPECT_TRUE(home.model().isVideoTranscoding());
        EXPECT_EQ(home.model().fileNameFilters(), QStringList{"Movies (*.mov *.mp4 *.m4v)"});
    }
}

constexpr int kGranted = P::authorizedState;
constexpr int kDenied = P::deniedState;
constexpr int kUndecided = P::notDeterminedState;
constexpr int kMicGranted = P::recordPermissionGranted;
constexpr int kMicDenied = P::recordPermissionDenied;
constexpr int kMicUndecided = P::recordPermissionUndetermined;

// Among the rows, a denied camera with an undecided microphone raises the request form, not the
// settings form, and a limited library opens the picker like a full grant. An unavailable capture
// still leaves the capture list behind. The last argument names the tests, and GoogleTest accepts
// letters, digits and underscores there, which is why the names have no spaces.
INSTANTIATE_TEST_SUITE_P(
    States, HomeTaps,
    ::testing::Values(
        TapCase{"captureUnavailable", false, kGranted, kMicGranted, kGranted, Tap::capture, true, false, false, false,
                false, "", kCameraList},
        TapCase{"microphoneUndecided", true, kGranted, kMicUndecided, kGranted, Tap::capture, false, true, false,
                false, false, "", kCameraList},
        TapCase{"cameraDeniedMicrophoneUndecided", true, kDenied, kMicUndecided, kGranted, Tap::capture, false, true,
                false, false, false, "", kCameraList},
        TapCase{"cameraDenied", true, kDenied, kMicGranted, kGranted, Tap::capture, false, false, true, false, false,
                "", kCameraList},
        TapCase{"microphoneDenied", true, kGranted, kMicDenied, kGranted, Tap::capture, false, false, true, false,
                false, "", kCameraList},
        TapCase{"allGranted", true, kGranted, kMicGranted, kGranted, Tap::capture, false, false, false, false, false,
                "camera", kCameraList},
        TapCase{"limitedLibrary", true, kUndecided, kMicUndecided, P::limitedState, Tap::videoLibrary, false, false,
                false, true, false, "", kLibraryList},
        TapCase{"libraryGrantedSpatialAlbum", true, kUndecided, kMicUndecided, kGranted, Tap::imageSpatialAlbum,
                false, false, false, true, false, "", kLibraryList},
        TapCase{"libraryUndecided", true, kGranted, kMicGranted, kUndecided, Tap::videoLibrary, false, true, false,
                false, false, "", kLibraryList},
        TapCase{"libraryDenied", true, kGranted, kMicGranted, kDenied, Tap::videoLibrary, false, false, true, false,
                false, "", kLibraryList},
        // Files ask for no permission and leave the overlay's list alone.
        TapCase{"filesWithEverythingDenied", true, kDenied, kMicDenied, kDenied, Tap::videoFiles, false, false, false,
                false, true, "", kCameraList}),
    [](const ::testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

// The camera and library states are those before the tap. The granted flag then decides all three
// states after it.
struct CompletionCase {
    const char* name;
    Tap tap;
    int camera;
    int library;
    bool granted;
    const char* page;
    bool photosPicker;
    bool pickerPresenting;  // the grid (true) or its access alert
};
void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.name; }

class OverlayCompletion : public ::testing::TestWithParam<CompletionCase> {};

// Raises the overlay with a real tap, changes the states as a request run would, and reports the
// completion. The model has to remember which action raised the overlay, since the completion
// carries no more than the grant.
TEST_P(OverlayCompletion, GoesOnWithTheActionThatRaisedIt) {
    const CompletionCase& c = GetParam();
    HomeFixture home;
    home.platform().cameraState = c.camera;
    // Undecided in each row, so a capture tap raises the request form even when the camera is
    // already denied. The library rows get there through their own undecided state.
    home.platform().recordState = kMicUndecided;
    home.platform().photoLibraryState = c.library;
    if (c.tap == Tap::capture)
        home.model().captureTapped();
    else
        home.model().libraryPick(true, false);
    // A completion without a raised overlay would have no action to continue, and the checks below
    // would prove nothing.
    ASSERT_TRUE(home.model().showsOverlay());

    // What the request run left behind, then its completion.
    home.platform().cameraState = c.granted ? kGranted : kDenied;
    home.platform().recordState = c.granted ? kMicGranted : kMicDenied;
    home.platform().photoLibraryState = c.granted ? kGranted : kDenied;
    home.model().overlayCompleted(c.granted);
    home.settle();

    EXPECT_FALSE(home.model().showPermissionAlert());
    EXPECT_FALSE(home.model().showGotoSettingsAlert());
    EXPECT_EQ(home.pageNames(), std::string(c.page).empty() ? QStringList() : QStringList{c.page});
    EXPECT_EQ(home.model().showPhotosPicker(), c.photosPicker);
    if (c.photosPicker) {
        ASSERT_NE(home.model().photoPicker(), nullptr);
        // After a refused library pick the picker still comes up, but with its access alert in
        // place of the grid.
        EXPECT_EQ(home.model().photoPicker()->isPresenting(), c.pickerPresenting);
        EXPECT_EQ(home.model().photoPicker()->showAlert(), !c.pickerPresenting);
    }

    // A second completion finds no action waiting.
    home.model().overlayCompleted(true);
    home.settle();
    // The count must not grow. If the requester were kept, "captureGranted" would now have two
    // camera pages and the refused capture rows would gain one.
    EXPECT_EQ(home.pageNames().size(), std::string(c.page).empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Results, OverlayCompletion,
    ::testing::Values(
        CompletionCase{"captureGranted", Tap::capture, kGranted, kGranted, true, "camera", false, false},
        CompletionCase{"captureRefused", Tap::capture, kGranted, kGranted, false, "", false, false},
        CompletionCase{"captureRefusedWithCameraDenied", Tap::capture, kDenied, kGranted, false, "", false, false},
        CompletionCase{"libraryGranted", Tap::videoLibrary, kGranted, kUndecided, true, "", true, true},
        CompletionCase{"libraryRefused", Tap::videoLibrary, kGranted, kUndecided, false, "", true, false}),
    [](const ::testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.name); });

// The camera alone picks the form, as the other two permissions are granted: undecided gives the
// request form, denied the settings form.
TEST(HomeOverlay, CloseControlClearsBothFormsAndOpensNothing) {
    for (const int camera : {kUndecided, kDenied}) {
        HomeFixture home;
        home.platform().cameraState = camera;
        home.platform().recordState = kMicGranted;
        home.platform().photoLibraryState = kGranted;
        home.model().captureTapped();
        ASSERT_TRUE(home.model().showsOverlay());
        EXPECT_EQ(home.model().showGotoSettingsAlert(), camera == kDenied);
        // Created after the tap, so it counts just the signals of the dismissal. One is expected,
        // whichever form was up.
        QSignalSpy flags(&home.model(), &HomeScreenModel::flagsChanged);
        home.model().dismissOverlay();
        EXPECT_FALSE(home.model().showsOverlay());
        EXPECT_EQ(flags.count(), 1);
        // Even a granted completion must open nothing now, because dismissing also forgets the
        // waiting action.
        home.model().overlayCompleted(true);
        home.settle();
        EXPECT_TRUE(home.pageNames().isEmpty());
        EXPECT_FALSE(home.model().showPhotosPicker());
    }
}

TEST(HomeHeader, GearPushesSettingsOnTopAndAlertButtonShowsDevices) {
    HomeFixture home(false);
    // Settings is already on top before the gear is used, so the two equal pages below show that
    // the gear pushes without looking at what is there.
    home.navigation().push(ViewPage::settings());
    home.model().openSettings();
    home.settle();
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma would split the macro's arguments.
    EXPECT_EQ(home.pageNames(), (QStringList{"settings", "settings"}));
    EXPECT_TRUE(home.model().showsNotSupportedButton());
    EXPECT_FALSE(home.model().showsCompatibilityMode());
    home.model().notSupportedTapped();
    EXPECT_TRUE(home.model().showNotSupportAlert());
    EXPECT_TRUE(home.model().supportedDevicesMessage().startsWith("Spatial Video Devices Desc\niPhone 15 Pro,"));
}

// Picked library items and imported files.
class HomeRouting : public ::testing::Test {
protected:
    // The sources are made once and shared by the tests of this suite, while each test has its own
    // home model, library and folder.
    static void SetUpTestSuite() { s_sources = new test::SmallStereoSources(); }
    static void TearDownTestSuite() {
        delete s_sources;
        s_sources = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so broken sources are reported
    // once and not as a chain of routing failures.
    void SetUp() override { ASSERT_EQ(s_sources->error(), ""); }

    // The counter goes up before use, so the first asset of a test gets 1001 and the second 1002.
    QString addToLibrary(bool movie) {
        return QString::fromStdString(
            s_sources->addToLibrary(*m_home.library(), m_home.folder(), movie, 1000 + ++m_assets));
    }
    QUrl file(bool movie) {
        return QUrl::fromLocalFile(QString::fromStdString(s_sources->copyInto(m_home.folder(), movie)));
    }
    // This looks for a non-empty path, so a page left from an earlier step would satisfy it at
    // once.
    bool waitForPage() {
        return waitFor([&] { return !m_home.navigation().path().isEmpty(); });
    }

    static inline test::SmallStereoSources* s_sources = nullptr;
    HomeFixture m_home;
    int m_assets = 0;
};

// A single item goes to the single page with an input model built from the library asset.
TEST_F(HomeRouting, OneLibraryMovieOpensTheSinglePageAndEmptiesTheSelection) {
    m_home.platform().photoLibraryState = kGranted;
    m_home.model().libraryPick(true, false);
    // Set up before the selection, so the signal can't be missed.
    QSignalSpy handled(&m_home.model(), &HomeScreenModel::selectionHandled);
    m_home.model().selectIdentifiers({addToLibrary(true)});
    // Straight after the call the identifier is still held: the selection is worked off through
    // the event loop and emptied once handled.
    EXPECT_EQ(m_home.model().selectedIdentifiers().size(), 1);
    ASSERT_TRUE(waitFor([&] { return handled.count() == 1; }));
    ASSERT_EQ(m_home.navigation().path().size(), 1);
    const ViewPage& page = m_home.navigation().path().first();
    EXPECT_EQ(page.pageCase(), ViewPage::Case::videoTranscoding);
    EXPECT_TRUE(page.isSingle());
    ASSERT_TRUE(page.videoInputModel());
    EXPECT_TRUE(page.videoInputModel()->phAsset().has_value());
    EXPECT_TRUE(m_home.model().selectedIdentifiers().isEmpty());
}

// Several items go to the batch page, which carries identifiers and no file URLs. The comparison
// also covers their order.
TEST_F(HomeRouting, SeveralLibraryPhotosOpenTheBatchPageWithTheirIdentifiers) {
    m_home.platform().photoLibraryState = kGranted;
    m_home.model().libraryPick(false, true);
    const QStringList identifiers{addToLibrary(false), addToLibrary(false)};
    m_home.model().selectIdentifiers(identifiers);
    ASSERT_TRUE(waitForPage());
    const ViewPage& page = m_home.navigation().path().first();
    EXPECT_EQ(page.pageCase(), ViewPage::Case::batchImageTranscoding);
    EXPECT_EQ(page.itemIdentifiers(), std::optional<QStringList>(identifiers));
    EXPECT_FALSE(page.fileURLs().has_value());
    // The selection may be emptied after the page is pushed, so this waits and does not check at
    // once.
    EXPECT_TRUE(waitFor([&] { return m_home.model().selectedIdentifiers().isEmpty(); }));
}

// Both entry points get an empty list, and neither may push a page.
TEST_F(HomeRouting, EmptySelectionOpensNothing) {
    m_home.model().selectIdentifiers({});
    m_home.model().filesImported({});
    m_home.settle();
    EXPECT_TRUE(m_home.navigation().path().isEmpty());
}

// One file gives a single page whose input model holds the URL, three give a batch page with URLs
// and no identifiers. The kind of page follows the preceding filePick call, false for images and
// true for videos.
TEST_F(HomeRouting, FilesOpenTheSinglePageForOneAndTheBatchPageForSeveral) {
    m_home.model().filePick(false);
    const QUrl photo = file(false);
    m_home.model().filesImported({photo});
    // The flag drops within the call, before the page has been waited for.
    EXPECT_FALSE(m_home.model().showFilePicker());
    ASSERT_TRUE(waitForPage());
    {
        const ViewPage& page = m_home.navigation().path().first();
        EXPECT_EQ(page.pageCase(), ViewPage::Case::imageTranscoding);
        EXPECT_TRUE(page.isSingle());
        ASSERT_TRUE(page.imageInputModel());
        EXPECT_EQ(page.imageInputModel()->fileURL(), photo);
    }
    // Without emptying the path the next wait would end at once and first() would still be the
    // image page.
    m_home.navigation().setPath({});

    m_home.model().filePick(true);
    const QList<QUrl> movies{file(true), file(true), file(true)};
    m_home.model().filesImported(movies);
    ASSERT_TRUE(waitForPage());
    const ViewPage& page = m_home.navigation().path().first();
    EXPECT_EQ(page.pageCase(), ViewPage::Case::batchVideoTranscoding);
    EXPECT_EQ(page.fileURLs(), std::optional<QList<QUrl>>(movies));
    EXPECT_FALSE(page.itemIdentifiers().has_value());
}

// A failed import closes the picker like a successful one, but no page follows.
TEST_F(HomeRouting, ImportFailureChangesNothing) {
    m_home.model().filePick(true);
    m_home.model().importFailed(QStringLiteral("The folder could not be read."));
    m_home.settle();
    EXPECT_FALSE(m_home.model().showFilePicker());
    EXPECT_TRUE(m_home.navigation().path().isEmpty());
}

}  // namespace
}  // namespace lumo
