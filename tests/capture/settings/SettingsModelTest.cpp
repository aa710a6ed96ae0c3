/*
 * Checks how the user's settings travel between memory and a key-value store, where they lie as
 * one JSON object under one key. The tests go from the device's defaults through decoding and
 * encoding of single members to the view model, which loads the record when it is made and saves
 * it on each update. Defaults and decoding fallbacks depend on the machine identifier, so each
 * test forces one before it makes or reads settings. Loading can also change what is in the store
 * or leave it alone, so several tests look at the stored bytes as well as at the loaded record.
 */
#include "capture/support/CaptureTestSupport.h"
#include "location/LocationManager.h"
#include "settings/SettingsStorage.h"
#include "settings/SettingsViewModel.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace lumo {
namespace {

// The view model is given no key in these tests, so this has to be the one it uses by itself;
// otherwise a record put here would not reach it.
const QString kKey = QStringLiteral("StereoShooterSettings");

// A missing or unparsable value gives an empty object, not an error. Reading a member of it then
// yields false or an empty string, so a check for true or for a text fails as it should.
QJsonObject storedObject(SettingsStore& store) {
    return QJsonDocument::fromJson(store.value(kKey).toByteArray()).object();
}

// Counts the store's writes while it lives: the connection ends with it.
struct WriteCounter {
    explicit WriteCounter(SettingsStore& store) {
        // With the context object as receiver, a signal emitted on the test's own thread runs the
        // lambda at once, so writes can be checked without turning the event loop.
        QObject::connect(&store, &SettingsStore::valueChanged, &context, [this](const QString& key) { keys << key; });
    }
    QObject context;
    // One entry a write, duplicates kept, so comparing the list checks the number of writes and
    // their keys together.
    QStringList keys;
};

TEST(SettingsModelTest, AnEmptyStoreGivesTheDefaultsAndWritesNothing) {
    test::ScopedMachineIdentifier device(QStringLiteral("x86_64"));
    test::TemporarySettingsStore store;
    // Attached before the view model is made, so that a write from its constructor would be
    // counted too.
    WriteCounter writes(store.store());
    SettingsViewModel holder(store.store());
    EXPECT_EQ(holder.settings(), SettingsModel::defaultSettings());
    EXPECT_EQ(holder.settings().defaultCameraMode, CameraMode::video);
    EXPECT_FALSE(holder.settings().lastCameraMode);
    EXPECT_FALSE(store.store().contains(kKey));
    EXPECT_TRUE(writes.keys.isEmpty());
}

TEST(SettingsModelTest, DefaultsFollowTheDevice) {
    struct Case {
        const char* identifier;
        ResolutionAndFPSOption resolution;
        CameraCompatibilityMode mode;
        CameraAspectRatio photoRatio;
    };
    // iPhone16,2 and iPhone14,6 differ in the photo ratio alone, so the ratio cannot be derived
    // from the compatibility mode or the resolution.
    const Case cases[] = {
        {"iPhone11,2", ResolutionAndFPSOption::res1080p_30FPS, CameraCompatibilityMode::telescope,
         CameraAspectRatio::ratio_16_9},
        {"iPhone16,2", ResolutionAndFPSOption::res4K_30FPS, CameraCompatibilityMode::perfect,
         CameraAspectRatio::ratio_4_3},
        {"iPhone14,6", ResolutionAndFPSOption::res4K_30FPS, CameraCompatibilityMode::perfect,
         CameraAspectRatio::ratio_16_9},
        {"iPhone15,4", ResolutionAndFPSOption::res4K_30FPS, CameraCompatibilityMode::awkward,
         CameraAspectRatio::ratio_16_9},
        {"x86_64", ResolutionAndFPSOption::res4K_30FPS, CameraCompatibilityMode::perfect,
         CameraAspectRatio::ratio_16_9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        test::ScopedMachineIdentifier device(QString::fromLatin1(c.identifier));
        // An empty object has to fall back to the same device values as the defaults. Three
        // members are compared instead of whole records because the two do differ: the defaults
        // carry the video mode as defaultCameraMode, while a record without that member decodes
        // with none.
        for (const auto& settings : {SettingsModel::defaultSettings(), *SettingsModel::decode("{}")}) {
            EXPECT_EQ(settings.resolutionAndFPS, c.resolution);
            EXPECT_EQ(settings.cameraCompatabilityMode, c.mode);
            EXPECT_EQ(settings.lastCameraPhotoRatio, c.photoRatio);
        }
    }
}

// A member that cannot be read costs only itself: it takes its fallback and is reported, while its
// neighbours keep their stored values. Only bytes that do not hold a JSON object make the whole
// decode fail.
TEST(SettingsModelTest, MembersDecodeOneByOne) {
    test::ScopedMachineIdentifier device(QStringLiteral("iPhone11,2"));  // fallbacks differ from the defaults' 4K
    struct Case {
        const char* name;
        const char* json;
        std::function<void(const SettingsModel&)> check;
        // Counts members that are present but unusable. Absent members, nulls and unknown keys are
        // not problems.
        int problems;
    };
    const Case cases[] = {
        {"one member", R"({"gridOn":true})",
         [](const SettingsModel& s) {
             EXPECT_TRUE(s.gridOn);
             EXPECT_TRUE(s.levelOn);
             EXPECT_TRUE(s.videoStabilization);
             // The two modes are optional and have no fallback; absence is itself a value, which
             // lets the camera choose the mode by other means.
             EXPECT_FALSE(s.defaultCameraMode);
             EXPECT_FALSE(s.lastCameraMode);
             EXPECT_EQ(s.resolutionAndFPS, ResolutionAndFPSOption::res1080p_30FPS);
             EXPECT_EQ(s.cameraCompatabilityMode, CameraCompatibilityMode::telescope);
             EXPECT_EQ(s.compressFormat, ImageCompressFormat::jpg);
             EXPECT_EQ(s.maker, SettingsModel::defaultMaker());
         },
         0},
        {"nulls", R"({"levelOn":null,"codec":null,"defaultCameraMode":null,"maker":null})",
         [](const SettingsModel& s) {
             // A null counts as an absent member: the fallback applies and nothing is reported.
             EXPECT_TRUE(s.levelOn);
             EXPECT_EQ(s.codec, VideoCodec::h265);
             EXPECT_FALSE(s.defaultCameraMode);
             EXPECT_EQ(s.maker, SettingsModel::defaultMaker());
         },
         0},
        {"a resolution without its blank",
         R"({"resolutionAndFPS":"4K,30 FPS","gridOn":true,"codec":"h264","lastCameraMode":"photo"})",
         [](const SettingsModel& s) {
             // The stored spelling is "4K, 30 FPS", with a blank after the comma. On this device
             // the fallback is 1080p, so a lenient parser that accepted the text as 4K would be
             // caught.
             EXPECT_EQ(s.resolutionAndFPS, ResolutionAndFPSOption::res1080p_30FPS);
             EXPECT_TRUE(s.gridOn);
             EXPECT_EQ(s.codec, VideoCodec::h264);
             EXPECT_EQ(s.lastCameraMode, CameraMode::photo);
         },
         1},
        {"wrong JSON types",
         R"({"gridOn":"yes","maker":5,"codec":1,"levelOn":false,"photo3DFormat":"spatialPhoto","videoFileType":"MP4"})",
         [](const SettingsModel& s) {
             EXPECT_FALSE(s.gridOn);
             EXPECT_EQ(s.maker, SettingsModel::defaultMaker());
             EXPECT_EQ(s.codec, VideoCodec::h265);
             EXPECT_FALSE(s.levelOn);
             // This is the fourth problem, after gridOn, maker and codec: the stored spelling is
             // "SpatialPhoto", so the small first letter makes the text unknown, and the value
             // seen here is the fallback.
             EXPECT_EQ(s.photo3DFormat, Image3DFormat::SpatialPhoto);
             EXPECT_EQ(s.videoFileType, VideoFileType::MP4);
         },
         4},
        {"unknown keys", R"({"brightness":3,"gridOn":true,"cameraCompatibilityMode":"awkward"})",
         [](const SettingsModel& s) {
             EXPECT_TRUE(s.gridOn);
             // The record's key is spelled cameraCompatabilityMode. The usual spelling is an
             // unknown key, so "awkward" is ignored and the device's telescope stays. Correcting
             // the key in the code would lose the choice in records already stored.
             EXPECT_EQ(s.cameraCompatabilityMode, CameraCompatibilityMode::telescope);
         },
         0},
        {"every member",
         R"({"directlyLaunchCamera":true,"cameraCompatabilityMode":"awkward","resolutionAndFPS":"1080p, 60 FPS",
             "defaultCameraMode":"timelapse","lastCameraMode":"video","lastCameraVideoRatio":"ratio_1_1",
             "lastCameraPhotoRatio":"ratio_4_3","gridOn":true,"levelOn":false,"videoStabilization":false,
             "videoHDR":true,"video3DFormat":"fou","photo3DFormat":"hsbs","maker":"Lumo","locationOn":false,
             "videoTranscoding3DFormat":"mono","transcodingResolution":"res_720p","bitrateType":"low",
             "codec":"h264","videoFileType":"MP4","compressFormat":"PNG"})",
         [](const SettingsModel& s) {
             EXPECT_TRUE(s.directlyLaunchCamera);
             EXPECT_EQ(s.cameraCompatabilityMode, CameraCompatibilityMode::awkward);
             EXPECT_EQ(s.resolutionAndFPS, ResolutionAndFPSOption::res1080p_60FPS);
             EXPECT_EQ(s.defaultCameraMode, CameraMode::timelapse);
             EXPECT_EQ(s.lastCameraMode, CameraMode::video);
             EXPECT_EQ(s.lastCameraVideoRatio, CameraAspectRatio::ratio_1_1);
             EXPECT_EQ(s.lastCameraPhotoRatio, CameraAspectRatio::ratio_4_3);
             EXPECT_TRUE(s.videoHDR);
             EXPECT_EQ(s.video3DFormat, Video3DFormat::fou);
             EXPECT_EQ(s.photo3DFormat, Image3DFormat::hsbs);
             EXPECT_EQ(s.maker, "Lumo");
             EXPECT_EQ(s.videoTranscoding3DFormat, Video3DFormat::mono);
             EXPECT_EQ(s.transcodingResolution, ResolutionType::res_720p);
             EXPECT_EQ(s.bitrateType, VideoBitrateType::low);
             EXPECT_EQ(s.videoFileType, VideoFileType::MP4);
             // Stored texts need not match the enumerator names: "PNG" stands for png here, as
             // "JPG" does for jpg.
             EXPECT_EQ(s.compressFormat, ImageCompressFormat::png);
             // And back: the same record again.
             EXPECT_EQ(SettingsModel::decode(s.encode()), s);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsModel::DecodeReport report;
        const auto settings = SettingsModel::decode(QByteArray(c.json), &report);
        // Guards the dereference below; a failure here ends the whole test, not just this case.
        ASSERT_TRUE(settings);
        c.check(*settings);
        EXPECT_EQ(report.problems.size(), c.problems) << report.problems.join(QStringLiteral("; ")).toStdString();
    }
    // The array and the bare string are valid JSON but not objects, and the last text fails on its
    // trailing comma. Such input gives no record at all and sets the unreadable flag, unlike an
    // empty object, which decodes to fallbacks.
    for (const char* unreadable : {"", "{", "[]", "\"text\"", "{\"gridOn\":true,}"}) {
        SCOPED_TRACE(unreadable);
        SettingsModel::DecodeReport report;
        EXPECT_FALSE(SettingsModel::decode(QByteArray(unreadable), &report));
        EXPECT_TRUE(report.unreadable);
    }
}

TEST(SettingsModelTest, TheStoredFormNamesEveryFieldAndLeavesAbsentModesOut) {
    test::ScopedMachineIdentifier device(QStringLiteral("x86_64"));
    SettingsModel settings = SettingsModel::defaultSettings();
    // The defaults hold video here, so it must be cleared to be left out; lastCameraMode is absent
    // from the start.
    settings.defaultCameraMode.reset();
    const QJsonObject object = QJsonDocument::fromJson(settings.encode()).object();
    // The record has 21 members; without the two absent modes, 19 are written. A new member that
    // is not optional raises this number.
    EXPECT_EQ(object.size(), 19);
    EXPECT_FALSE(object.contains(QStringLiteral("defaultCameraMode")));
    EXPECT_FALSE(object.contains(QStringLiteral("lastCameraMode")));
    EXPECT_EQ(object.value(QStringLiteral("cameraCompatabilityMode")).toString(), "perfect");
    EXPECT_EQ(object.value(QStringLiteral("resolutionAndFPS")).toString(), "4K, 30 FPS");
    EXPECT_EQ(object.value(QStringLiteral("compressFormat")).toString(), "JPG");
    EXPECT_EQ(object.value(QStringLiteral("photo3DFormat")).toString(), "SpatialPhoto");
    EXPECT_EQ(object.value(QStringLiteral("transcodingResolution")).toString(), "res_original");
    // Absence survives the round trip and does not turn into the default video mode.
    EXPECT_FALSE(SettingsModel::decode(settings.encode())->defaultCameraMode);
}

TEST(SettingsModelTest, ADamagedRecordIsKeptAndTheRestSurvivesTheNextSave) {
    test::ScopedMachineIdentifier device(QStringLiteral("x86_64"));
    test::TemporarySettingsStore store;
    const QByteArray damaged = R"({"resolutionAndFPS":"4K,30 FPS","gridOn":true,"maker":"Mine"})";
    store.store().setValue(kKey, damaged);
    // Loading happens in this constructor, and the copy under the ".unreadable" key is made then,
    // before any save can replace the damaged bytes.
    SettingsViewModel holder(store.store());
    EXPECT_TRUE(holder.settings().gridOn);
    EXPECT_EQ(holder.settings().maker, "Mine");
    EXPECT_EQ(store.store().value(kKey + ".unreadable").toByteArray(), damaged);
    // This save replaces the record with what was decoded, so gridOn and maker survive only
    // because the bad resolution did not discard them.
    holder.update([](SettingsModel& s) { s.levelOn = false; });
    const QJsonObject saved = storedObject(store.store());
    EXPECT_TRUE(saved.value(QStringLiteral("gridOn")).toBool());
    EXPECT_EQ(saved.value(QStringLiteral("maker")).toString(), "Mine");

    // Not JSON at all: the defaults, and the blob is kept beside.
    store.store().setValue(kKey, QByteArray("\x01garbage"));
    // The load returns nothing here, so supplying defaults falls to the caller.
    EXPECT_FALSE(SettingsStorage::loadSettings(store.store(), kKey));
    // The newer blob has taken the place of the earlier copy: the side key holds one damaged
    // record, the latest.
    EXPECT_EQ(store.store().value(kKey + ".unreadable").toByteArray(), QByteArray("\x01garbage"));
}

TEST(SettingsModelTest, LocationIsTurnedOffWhenDeniedWithoutRewriting) {
    test::ScopedMachineIdentifier device(QStringLiteral("x86_64"));
    test::TemporarySettingsStore store;
    SettingsModel settings = SettingsModel::defaultSettings();
    settings.locationOn = true;
    SettingsStorage::saveSettings(store.store(), settings, kKey);
    LocationManager location(&store.store());
    // Denied comes first on purpose of the check: the later states read the same stored record and
    // get true again, which they could not if the denial had been saved. Restricted leaves the
    // setting on, as the undecided state does.
    for (auto [status, expected] : {std::pair{LocationAuthorizationStatus::denied, false},
                                    std::pair{LocationAuthorizationStatus::notDetermined, true},
                                    std::pair{LocationAuthorizationStatus::restricted, true},
                                    std::pair{LocationAuthorizationStatus::authorizedWhenInUse, true}}) {
        SCOPED_TRACE(int(status));
        location.setAuthorizationStatus(status);
        // Made after the status is set, so that it counts writes of the load alone.
        WriteCounter writes(store.store());
        EXPECT_EQ(SettingsStorage::loadSettings(store.store(), kKey)->locationOn, expected);
        EXPECT_TRUE(writes.keys.isEmpty());
        EXPECT_TRUE(storedObject(store.store()).value(QStringLiteral("locationOn")).toBool());
    }
}

TEST(SettingsModelTest, EachAssignmentSavesOnce) {
    test::ScopedMachineIdentifier device(QStringLiteral("x86_64"));
    test::TemporarySettingsStore store;
    SettingsViewModel holder(store.store());
    WriteCounter writes(store.store());
    int notified = 0;
    QObject::connect(&holder, &SettingsViewModel::settingsChanged, [&] { ++notified; });
    holder.update([](SettingsModel& s) { s.lastCameraMode = CameraMode::photo; });
    holder.update([](SettingsModel& s) { s.videoHDR = true; });
    holder.update([](SettingsModel& s) { s.videoStabilization = true; });  // unchanged, saved all the same
    // Three copies of the one key: exactly one write for each update, and none under another key.
    EXPECT_EQ(writes.keys, QStringList(3, kKey));
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(storedObject(store.store()).value(QStringLiteral("lastCameraMode")).toString(), "photo");
    // A second view model on the same store shows that memory and store agree after the updates.
    SettingsViewModel reread(store.store());
    EXPECT_EQ(reread.settings(), holder.settings());
}

}  // namespace
}  // namespace lumo
