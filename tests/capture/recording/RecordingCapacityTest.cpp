// Which capture sizes the machine records in full: measured once per size and
// processor count, kept in the settings store, and the camera state falls
// back from a size that is not kept to the largest one that is.

#include "dispatch/ProcessorCount.h"
#include "files/StandardPaths.h"
#include "recording/RecordingCapacity.h"
#include "recording/RecordingSpool.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace lumo {
namespace {

using Option = ResolutionAndFPSOption;

// A measure that answers from a table of pairs a second by picture width and counts its calls.
struct FakeMeasure {
    std::map<int, double> rates;
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    RecordingCapacity::Measure operator()() const {
        return [rates = rates, calls = calls](int width, int) {
            ++*calls;
            return rates.at(width);
        };
    }
};

class CapacityFixture : public testing::Test {
protected:
    void TearDown() override { RecordingCapacity::install(nullptr); }
    test::TemporaryDirectory m_folder;
    SettingsStore m_store{QString::fromStdString(m_folder.file("settings.ini"))};
};

TEST_F(CapacityFixture, EachSizeIsKeptWithRoomToSpareOrGivesWayToTheLargestKeptOne) {
    struct Case {
        const char* name;
        double rate4K;
        double rate1080;
        Option wanted;
        Option recorded;
        const char* reason;  // empty: kept
    };
    const Case cases[] = {
        {"a fast machine keeps 4K", 80, 200, Option::res4K_30FPS, Option::res4K_30FPS, ""},
        {"4K is not kept", 14.5, 90, Option::res4K_30FPS, Option::res1080p_30FPS,
         "This computer keeps about 14 of the 30 frames a second of 4K, 30 FPS on %1 processors, not all of them, so "
         "the camera records 1080p, 30 FPS instead."},
        {"no room to spare at 4K", 33, 90, Option::res4K_30FPS, Option::res1080p_30FPS, "x"},
        {"60 FPS is not kept", 10, 50, Option::res1080p_60FPS, Option::res1080p_30FPS, "x"},
        {"60 FPS is kept", 10, 80, Option::res1080p_60FPS, Option::res1080p_60FPS, ""},
        {"nothing is kept", 3, 20, Option::res4K_30FPS, Option::res1080p_30FPS, "x"},
        {"even 1080p is not kept", 3, 20, Option::res1080p_30FPS, Option::res1080p_30FPS,
         "This computer keeps about 20 of the 30 frames a second of 1080p, 30 FPS on %1 processors, not all of "
         "them: a recording may lose frames."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        SettingsStore store(QString::fromStdString(folder.file("settings.ini")));
        RecordingCapacity capacity(store, FakeMeasure{{{3840, c.rate4K}, {1920, c.rate1080}}}());
        EXPECT_EQ(capacity.keptOption(c.wanted), c.recorded);
        const QString reason = capacity.reason(c.wanted);
        if (std::string(c.reason).empty())
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
        else if (std::string(c.reason) == "x")
            EXPECT_FALSE(reason.isEmpty());
        else
            EXPECT_EQ(reason, QString::fromUtf8(c.reason).arg(availableProcessorCount()));
    }
}

TEST_F(CapacityFixture, EachSizeIsMeasuredOnceAndAgainOnlyForAnotherProcessorCount) {
    FakeMeasure measure{{{3840, 12}, {1920, 90}}};
    {
        RecordingCapacity capacity(m_store, measure());
        EXPECT_FALSE(capacity.keeps(Option::res4K_30FPS));
        EXPECT_TRUE(capacity.keeps(Option::res1080p_30FPS));
        EXPECT_TRUE(capacity.keeps(Option::res1080p_60FPS));
        EXPECT_EQ(*measure.calls, 2) << "one measure for each picture size";
    }
    {
        RecordingCapacity later(m_store, measure());
        EXPECT_FALSE(later.keeps(Option::res4K_30FPS));
        EXPECT_EQ(*measure.calls, 2) << "a later start reads the kept figures";
    }
    m_store.setValue(QStringLiteral("recording/measuredProcessors"), availableProcessorCount() + 1);
    RecordingCapacity elsewhere(m_store, FakeMeasure{{{3840, 70}, {1920, 90}}}());
    EXPECT_TRUE(elsewhere.keeps(Option::res4K_30FPS)) << "other processors: measured again";
}

TEST_F(CapacityFixture, AMeasureStartedEarlyIsWhatTheFirstUseReads) {
    FakeMeasure measure{{{3840, 12}, {1920, 90}}};
    RecordingCapacity capacity(m_store, measure());
    capacity.measureInBackground();
    EXPECT_EQ(capacity.keptOption(Option::res4K_30FPS), Option::res1080p_30FPS);
    EXPECT_EQ(*measure.calls, 2);
    capacity.measureInBackground();  // nothing left to measure
    EXPECT_TRUE(capacity.keeps(Option::res1080p_60FPS));
    EXPECT_EQ(*measure.calls, 2);
    RecordingCapacity later(m_store, measure());
    EXPECT_FALSE(later.keeps(Option::res4K_30FPS));
    EXPECT_EQ(*measure.calls, 2) << "the figures were kept in the store";
}

TEST_F(CapacityFixture, TheCameraStateRecordsTheFallbackInVideoAndTimeLapseButPhotosKeepTheirSize) {
    RecordingCapacity::install(
        std::make_shared<RecordingCapacity>(m_store, FakeMeasure{{{3840, 10}, {1920, 90}}}()));
    for (const CameraMode mode : {CameraMode::video, CameraMode::timelapse, CameraMode::photo}) {
        SettingsModel settings = SettingsModel::defaultSettings();
        settings.resolutionAndFPS = Option::res4K_30FPS;
        settings.defaultCameraMode = mode;
        CameraInfoModel model(settings);
        const CameraResolution expected =
            mode == CameraMode::photo ? CameraResolution::res_4K : CameraResolution::res_1080;
        EXPECT_EQ(model.recordResolution(), expected) << int(mode);
        EXPECT_EQ(model.previewResolution(), expected) << int(mode);
        EXPECT_EQ(model.fps(), CameraFPS::fps_30);
        if (mode == CameraMode::photo) {
            // Switching to video gives way as well.
            model.setMode(CameraMode::video);
            model.normalizeCaptureSettings();
            EXPECT_EQ(model.recordResolution(), CameraResolution::res_1080);
        }
    }
}

TEST(RecordingCapacitySpool, TheSpoolMeasureCountsKeptPairsAndLeavesNoFile) {
    // Other processes share the temporary folder: only this one's names count.
    const auto leftovers = [] {
        const QString stem = RecordingCapacity::spoolMeasureStem();
        return QDir(temporaryPath())
            .entryList({stem + QLatin1String(RecordingSpool::kSuffix), stem + QStringLiteral("-*")}, QDir::Files);
    };
    EXPECT_GT(RecordingCapacity::measureSpool(320, 240), 0.0);
    // Neither the exit's clean-up nor the next start's recovery may take a
    // measure for a recording.
    EXPECT_EQ(leftovers(), QStringList());
    if (const char* size = std::getenv("LUMO_PRINT_CAPACITY"); size && *size)
        for (const auto& [w, h] : {std::pair{3840, 2160}, std::pair{1920, 1080}})
            std::printf("%dx%d: %.1f pairs/s\n", w, h, RecordingCapacity::measureSpool(w, h));
}

}  // namespace
}  // namespace lumo
