// Which capture sizes the machine records in full: measured per size and
// processor count, kept in the settings store (a size not kept is measured
// again at a later start, at most once a day, and the best figure stays),
// and the camera state falls back from a size that is not kept to the
// largest one that is.

#include "capture/support/HeldCapacityMeasure.h"
#include "capture/support/SessionTestSupport.h"
#include "dispatch/ProcessorCount.h"
#include "files/StandardPaths.h"
#include "recording/MovieRecorder.h"
#include "recording/RecordingCapacity.h"
#include "recording/RecordingSpool.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"
#include "support/BusyMachine.h"
#include "support/TemporaryDirectory.h"
#include "support/ThreadNiceness.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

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

// A measure on a machine that is busier or quieter from one start to the
// next: each picture width answers its figures in turn, the last one from
// then on, and its calls are counted by width.
struct ChangingMeasure {
    std::map<int, std::vector<double>> rates;
    std::shared_ptr<std::map<int, int>> calls = std::make_shared<std::map<int, int>>();
    RecordingCapacity::Measure operator()() const {
        return [rates = rates, calls = calls](int width, int) {
            const std::vector<double>& figures = rates.at(width);
            const int call = (*calls)[width]++;
            return figures[std::min<size_t>(size_t(call), figures.size() - 1)];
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
        {"60 FPS is not kept", 10, 50, Option::res1080p_60FPS, Option::res1080p_30FPS,
         "This computer keeps about 50 of the 60 frames a second of 1080p, 60 FPS on %1 processors, not all of them, "
         "so the camera records 1080p, 30 FPS instead."},
        {"60 FPS is kept", 10, 80, Option::res1080p_60FPS, Option::res1080p_60FPS, ""},
        // The size given way to is not kept either: the sentence says so.
        {"nothing is kept", 3, 20, Option::res4K_30FPS, Option::res1080p_30FPS,
         "This computer keeps about 3.0 of the 30 frames a second of 4K, 30 FPS on %1 processors, not all of them, so "
         "the camera records 1080p, 30 FPS instead, which it does not keep with room to spare either (about 20 frames "
         "a second): a recording may lose frames."},
        {"no room to spare at 1080p either", 14.5, 36, Option::res4K_30FPS, Option::res1080p_30FPS,
         "This computer keeps about 14 of the 30 frames a second of 4K, 30 FPS on %1 processors, not all of them, so "
         "the camera records 1080p, 30 FPS instead, which it does not keep with room to spare either (about 36 frames "
         "a second): a recording may lose frames."},
        {"neither 60 nor 30 FPS is kept", 3, 9.25, Option::res1080p_60FPS, Option::res1080p_30FPS,
         "This computer keeps about 9.2 of the 60 frames a second of 1080p, 60 FPS on %1 processors, not all of them, "
         "so the camera records 1080p, 30 FPS instead, which it does not keep with room to spare either (about 9.2 "
         "frames a second): a recording may lose frames."},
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
            EXPECT_EQ(reason.toStdString(),
                      QString::fromUtf8(c.reason).arg(availableProcessorCount()).toStdString());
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

// Starts of the application, each a given time after the one before: the
// start measures in the background as the application does, then the camera
// asks for 4K and the camera settings for their sentence.
TEST_F(CapacityFixture, ASizeNotKeptIsMeasuredAgainADayLaterAndTheBestFigureStays) {
    struct Start {
        int hoursAfterThePrevious;
        Option recorded;   // when 4K is asked for
        double sentence;   // the figure the sentence names; 0: no sentence
        int measures4K;    // 4K measures so far
    };
    struct Case {
        const char* name;
        std::vector<double> figures4K;  // one each measure, the last one from then on
        std::optional<double> storedWithoutTime;  // a 4K figure kept before measures were dated
        std::vector<Start> starts;
    };
    const Case cases[] = {
        {"busy at first, quiet a day later: 4K comes back",
         {22, 80},
         std::nullopt,
         {{0, Option::res1080p_30FPS, 22, 1}, {25, Option::res4K_30FPS, 0, 2}, {72, Option::res4K_30FPS, 0, 2}}},
        {"quiet at first: 4K is kept and not measured again",
         {80, 22},
         std::nullopt,
         {{0, Option::res4K_30FPS, 0, 1}, {25, Option::res4K_30FPS, 0, 1}, {72, Option::res4K_30FPS, 0, 1}}},
        {"a second start within a day does not measure again",
         {22, 80},
         std::nullopt,
         {{0, Option::res1080p_30FPS, 22, 1}, {23, Option::res1080p_30FPS, 22, 1}, {1, Option::res4K_30FPS, 0, 2}}},
        {"busier a day later: the best figure stays, and is tried again the next day",
         {22, 12, 15},
         std::nullopt,
         {{0, Option::res1080p_30FPS, 22, 1}, {25, Option::res1080p_30FPS, 22, 2}, {25, Option::res1080p_30FPS, 22, 3}}},
        {"less busy a day later, not yet enough: the sentence follows the better figure",
         {12, 30},
         std::nullopt,
         {{0, Option::res1080p_30FPS, 12, 1}, {25, Option::res1080p_30FPS, 30, 2}}},
        {"a figure kept before measures were dated is measured again",
         {80},
         22,
         {{0, Option::res4K_30FPS, 0, 1}, {25, Option::res4K_30FPS, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        SettingsStore store(QString::fromStdString(folder.file("settings.ini")));
        if (c.storedWithoutTime) {
            store.setValue(QStringLiteral("recording/measuredProcessors"), availableProcessorCount());
            store.setValue(QStringLiteral("recording/keptPairsPerSecond/3840x2160"), *c.storedWithoutTime);
            store.setValue(QStringLiteral("recording/keptPairsPerSecond/1920x1080"), 90.0);
        }
        ChangingMeasure measure{{{3840, c.figures4K}, {1920, {90}}}};
        QDateTime now(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
        for (size_t i = 0; i < c.starts.size(); ++i) {
            const Start& start = c.starts[i];
            SCOPED_TRACE("start " + std::to_string(i + 1));
            now = now.addSecs(start.hoursAfterThePrevious * 3600);
            RecordingCapacity capacity(store, measure(), [&now] { return now; });
            capacity.measureInBackground();
            EXPECT_EQ(resolutionAndFPSOption::rawValue(capacity.keptOption(Option::res4K_30FPS)).toStdString(),
                      resolutionAndFPSOption::rawValue(start.recorded).toStdString());
            const QString reason = capacity.reason(Option::res4K_30FPS);
            if (start.sentence == 0)
                EXPECT_EQ(reason.toStdString(), "");
            else
                EXPECT_TRUE(reason.startsWith(
                    QStringLiteral("This computer keeps about %1 of the 30 frames a second of 4K").arg(start.sentence)))
                    << reason.toStdString();
            EXPECT_EQ((*measure.calls)[3840], start.measures4K);
            EXPECT_EQ((*measure.calls)[1920], c.storedWithoutTime ? 0 : 1) << "1080p was kept at once";
        }
    }
}

// Runs the GUI thread's events until the capacity's background measure has
// ended by itself.
bool waitUntilMeasured(RecordingCapacity& capacity) {
    QObject context;
    bool measured = false;
    capacity.whenMeasured(&context, [&measured] { measured = true; });
    return QTest::qWaitFor([&] { return measured; }, test::kHangMs);
}

TEST_F(CapacityFixture, AMeasureNobodyAskedForIsStillKept) {
    // The camera was not opened in the run that measured again.
    ChangingMeasure measure{{{3840, {22, 80}}, {1920, {90}}}};
    QDateTime now(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
    {
        RecordingCapacity capacity(m_store, measure(), [&now] { return now; });
        capacity.measureInBackground();
        ASSERT_TRUE(waitUntilMeasured(capacity));
    }
    now = now.addDays(2);
    {
        RecordingCapacity capacity(m_store, measure(), [&now] { return now; });
        capacity.measureInBackground();
        ASSERT_TRUE(waitUntilMeasured(capacity));
    }
    EXPECT_EQ((*measure.calls)[3840], 2);
    RecordingCapacity later(m_store, measure(), [&now] { return now; });
    later.measureInBackground();
    EXPECT_EQ(resolutionAndFPSOption::rawValue(later.keptOption(Option::res4K_30FPS)).toStdString(), "4K, 30 FPS");
    EXPECT_EQ((*measure.calls)[3840], 2);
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

// The camera state is made, and settled again, without ever waiting for the
// start's measure (held here, as a busy machine holds it for seconds): until
// the figures are in, the camera films at 1080p (a recording's start ends the
// measure and settles the size from the figures in); then the size asked for
// is kept, or gives way, and the state says whether the camera's size
// changed.
TEST_F(CapacityFixture, TheCameraStateNeverWaitsForTheMeasure) {
    struct Case {
        const char* name;
        double pairs4K;
        CameraResolution settled;
        bool sizeChanged;
    };
    const Case cases[] = {{"4K kept", 80, CameraResolution::res_4K, true},
                          {"4K not kept", 10, CameraResolution::res_1080, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        test::HeldCapacityMeasure measure(QString::fromStdString(folder.file("settings.ini")), c.pairs4K, 90.0,
                                          test::HeldCapacityMeasure::Start::inBackground);
        test::HeldGate& gate = measure.gate();
        ASSERT_TRUE(gate.waitUntilEntered());

        SettingsModel settings = SettingsModel::defaultSettings();
        settings.resolutionAndFPS = Option::res4K_30FPS;
        settings.defaultCameraMode = CameraMode::video;
        CameraInfoModel model(settings);
        EXPECT_TRUE(gate.holding()) << "the camera state waited for the measure";
        EXPECT_EQ(model.recordResolution(), CameraResolution::res_1080) << "not at 1080p while the figures are out";
        EXPECT_EQ(model.previewResolution(), CameraResolution::res_1080);
        // Asked again meanwhile (a mode switch), it still does not wait, and
        // the size asked for stays asked for.
        model.normalizeCaptureSettings();
        EXPECT_TRUE(gate.holding());
        QSignalSpy settled(&model, SIGNAL(recordingSizeSettled(bool)));
        ASSERT_TRUE(settled.isValid());

        gate.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled.count() == 1; }, test::kHangMs));
        EXPECT_EQ(model.recordResolution(), c.settled);
        EXPECT_EQ(model.previewResolution(), c.settled);
        EXPECT_EQ(settled[0][0].toBool(), c.sizeChanged);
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

// The measure times what a recording keeps once it runs: at the recording's
// own bound, after a few bounds have warmed the pools and the compression
// workers, over a window of seconds that holds several bounds, with no
// buffer made while it counts.
TEST(RecordingCapacitySpool, TheMeasureCountsAWarmRecordingAtItsOwnBoundOverSeveralBounds) {
    const RecordingCapacity::SpoolMeasure measure = RecordingCapacity::measureSpoolInDetail(320, 240);
    const RecordingCapacity::SpoolWindow window;
    EXPECT_EQ(measure.bound, MovieRecorder::defaultMaxFramesInFlight(320, 240)) << "the recording's own bound";
    EXPECT_GE(measure.warmPairs, 2 * measure.bound) << "bounds through the pools and workers before the counting";
    EXPECT_GE(measure.countedSeconds, window.minimumSeconds);
    EXPECT_TRUE(measure.countedPairs >= window.bounds * measure.bound ||
                measure.countedSeconds >= window.maximumSeconds)
        << measure.countedPairs << " pairs in " << measure.countedSeconds << " s";
    EXPECT_EQ(measure.buffersMadeWhileCounting, 0) << "the pools were grown before, and not shrunk meanwhile";
    EXPECT_GT(measure.pairsPerSecond, 0.0);
    EXPECT_DOUBLE_EQ(measure.pairsPerSecond, measure.countedPairs / measure.countedSeconds);
    EXPECT_EQ(MovieRecorder::defaultMaxFramesInFlight(3840, 2160), MovieRecorder::kDefaultMaxFramesInFlight4K);
    EXPECT_EQ(MovieRecorder::defaultMaxFramesInFlight(1920, 1080), MovieRecorder::kDefaultMaxFramesInFlight);
}

// The measure paints its pairs as the stereo camera films them for a
// recording (3D video without stabilisation or HDR, the camera's costliest
// format, four bytes a pixel), and the spool keeps them as it keeps theirs.
// Guards against a measure that timed a cheaper format than the camera
// films, and so found sizes kept that a recording drops frames of.
using CapacityAndCamera = test::SessionFixture;

TEST_F(CapacityAndCamera, TheMeasurePaintsItsPairsInTheFormatTheStereoCameraFilms) {
    auto manager = makeManager();
    ASSERT_TRUE(setup(*manager).ok());
    const PixelFormat filmed = manager->sessionGraph().videoPixelFormat;
    EXPECT_EQ(filmed, PixelFormat::BGRA32);
    const RecordingCapacity::SpoolMeasure measure = RecordingCapacity::measureSpoolInDetail(320, 240);
    ASSERT_GT(measure.pairsPerSecond, 0.0);
    EXPECT_EQ(measure.keptFormat, filmed);
}

// Where the measure puts its spool is given to it before its thread starts,
// and an end asked for before it opens the spool opens nothing: the quit
// lets the measure's thread go, and that thread, once ended, must neither
// read the process's statics (the temporary directory's path) nor make a
// file after the process's end. What the folder saw is read from the
// kernel's own record of it (a spool's name goes the moment it is made).
TEST(RecordingCapacitySpool, AnEndedMeasureOpensNoFileAndARunningOneOnlyItsGivenSpool) {
    struct Case {
        const char* name;
        bool ended;
    };
    for (const Case& c : {Case{"ended before it began", true}, Case{"running", false}}) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, folder.path().c_str(), IN_CREATE | IN_OPEN), 0);
        const QString spool = QString::fromStdString(folder.file("measure.spool"));
        std::atomic<bool> ended{c.ended};
        const RecordingCapacity::SpoolMeasure measure =
            RecordingCapacity::measureSpoolInDetail(320, 240, {}, RecordingCapacity::SpoolPlace{spool, &ended});
        QStringList seen;
        alignas(inotify_event) char events[16384];
        for (ssize_t count; (count = ::read(watch, events, sizeof events)) > 0;) {
            for (char* at = events; at < events + count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                seen << QString::fromUtf8(event->len > 0 ? event->name : "");
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watch);
        if (c.ended) {
            EXPECT_LT(measure.pairsPerSecond, 0.0);
            EXPECT_EQ(seen, QStringList()) << "the ended measure made or opened a file";
        } else {
            EXPECT_GT(measure.pairsPerSecond, 0.0);
            EXPECT_TRUE(seen.contains(QStringLiteral("measure.spool"))) << seen.join(QLatin1Char(' ')).toStdString();
            EXPECT_FALSE(QFile::exists(spool)) << "the spool's name stayed";
        }
    }
}

// The background measure ended off the GUI thread, as the signal's listener
// ends it while the window's thread is held: what it measured is kept
// (through a store of the ending thread's own over the same file) with its
// date, the size it was timing keeps neither figure nor date (due at the
// next start), and its thread, let go afterwards, keeps nothing more; the
// GUI thread's own end afterwards takes no date away.
TEST_F(CapacityFixture, AMeasureEndedOffTheGuiThreadKeepsWhatItMeasuredAndDatesNothingElse) {
    const QString path = m_store.filePath();
    auto entered = std::make_shared<std::promise<void>>();
    auto release = std::make_shared<std::promise<void>>();
    const std::shared_future<void> released = release->get_future().share();
    auto capacity = std::make_unique<RecordingCapacity>(m_store, [entered, released](int width, int) {
        if (width == 3840)
            return 80.0;
        entered->set_value();
        released.wait();
        return 90.0;
    });
    capacity->measureInBackground();
    ASSERT_EQ(entered->get_future().wait_for(test::kHang), std::future_status::ready);
    std::thread([ender = capacity->measureEnder(), path] {
        SettingsStore store(path);
        ender(store);
    }).join();
    release->set_value();
    capacity.reset();

    const SettingsStore store(path);
    EXPECT_EQ(store.value(QStringLiteral("recording/keptPairsPerSecond/3840x2160")).toDouble(), 80.0);
    EXPECT_TRUE(store.contains(QStringLiteral("recording/measuredAt/3840x2160")));
    EXPECT_FALSE(store.contains(QStringLiteral("recording/keptPairsPerSecond/1920x1080")));
    EXPECT_FALSE(store.contains(QStringLiteral("recording/measuredAt/1920x1080"))) << "not due at the next start";
}

// A recording started while the measure runs would be measured with it: the
// measure ends without a figure, none is kept, and the size is measured again
// at the next start (rather than measured anew under the recording).
TEST(RecordingCapacitySpool, ARecordingStartedDuringTheMeasureEndsItWithoutAFigure) {
    auto running = std::async(std::launch::async, [] { return RecordingCapacity::measureSpoolInDetail(320, 240); });
    // Recordings start until the measure has ended: at least one starts while it runs.
    while (running.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        RecordingCapacity::recordingStarted();
    EXPECT_LT(running.get().pairsPerSecond, 0.0);
}

// The sizes after one a recording cut short wait for the next start as well;
// until then the run gives way from them as from sizes not kept, and says so.
TEST_F(CapacityFixture, AMeasureARecordingCutShortKeepsNoFigureAndIsTakenAgainAtTheNextStart) {
    // The 4K measure is cut short once, then measures 80.
    ChangingMeasure measure{{{3840, {-1, 80}}, {1920, {90}}}};
    {
        RecordingCapacity capacity(m_store, measure());
        capacity.measureInBackground();
        EXPECT_EQ(capacity.keptOption(Option::res4K_30FPS), Option::res1080p_30FPS) << "no figure for the run";
        EXPECT_EQ(capacity.reason(Option::res4K_30FPS).toStdString(),
                  "This computer has not measured 4K, 30 FPS yet, as a recording started first, so the camera records "
                  "1080p, 30 FPS until a later start measures it.");
        EXPECT_EQ(capacity.keptOption(Option::res1080p_30FPS), Option::res1080p_30FPS);
        EXPECT_TRUE(capacity.reason(Option::res1080p_30FPS).isEmpty());
        for (const char* size : {"3840x2160", "1920x1080"}) {
            EXPECT_FALSE(m_store.contains(QStringLiteral("recording/keptPairsPerSecond/%1").arg(size))) << size;
            EXPECT_FALSE(m_store.contains(QStringLiteral("recording/measuredAt/%1").arg(size))) << size;
        }
        EXPECT_EQ((*measure.calls)[3840], 1) << "not measured again under the recording";
        EXPECT_EQ((*measure.calls)[1920], 0) << "the next size measured after the cut";
    }
    RecordingCapacity later(m_store, measure());
    later.measureInBackground();
    EXPECT_TRUE(later.keeps(Option::res4K_30FPS));
    EXPECT_EQ((*measure.calls)[3840], 2) << "measured again at the next start";
    EXPECT_EQ((*measure.calls)[1920], 1);
}

// A recording's start (or the quit) ends the background measure, held here
// as a busy machine holds it: the end never waits for it, the camera's size
// is then settled at once from the figures in (1080p where there are none),
// those waiting are told, and every size the measure had not finished is
// left to the next start: the one being timed keeps no figure, nor its date,
// and the one after it is not measured in this run.
TEST_F(CapacityFixture, TheEndOfTheMeasureNeverWaitsAndLeavesWhatItHadNotMeasuredToTheNextStart) {
    struct Case {
        const char* name;
        std::optional<double> stored4K;  // kept by an earlier start: only 1080p is measured
        Option kept;                     // when 4K is asked for
    };
    const Case cases[] = {{"nothing measured yet", std::nullopt, Option::res1080p_30FPS},
                          {"4K measured before", 80.0, Option::res4K_30FPS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        const QString path = QString::fromStdString(folder.file("capacity.ini"));
        const QString measuredAt4K = QStringLiteral("recording/measuredAt/3840x2160");
        if (c.stored4K) {
            SettingsStore store(path);
            store.setValue(QStringLiteral("recording/measuredProcessors"), availableProcessorCount());
            store.setValue(QStringLiteral("recording/keptPairsPerSecond/3840x2160"), *c.stored4K);
            store.setValue(measuredAt4K, QStringLiteral("2026-03-02T09:30:00Z"));
        }
        test::HeldCapacityMeasure held(path, 10.0, 90.0, test::HeldCapacityMeasure::Start::inBackground);
        RecordingCapacity& capacity = *RecordingCapacity::installed();
        ASSERT_TRUE(held.gate().waitUntilEntered());
        EXPECT_EQ(capacity.keptOptionAtOnce(Option::res4K_30FPS), std::nullopt) << "answered while measuring";
        QObject context;
        bool told = false;
        capacity.whenMeasured(&context, [&told] { told = true; });

        capacity.endMeasure();
        EXPECT_TRUE(held.gate().holding()) << "the end waited for the measure";
        EXPECT_EQ(capacity.keptOptionAtOnce(Option::res4K_30FPS), c.kept);
        EXPECT_TRUE(QTest::qWaitFor([&] { return told; }, test::kHangMs)) << "those waiting were not told";
        capacity.measureInBackground();
        EXPECT_EQ(capacity.keptOptionAtOnce(Option::res1080p_60FPS), Option::res1080p_30FPS)
            << "a size without a figure is not taken as kept";

        held.end();
        EXPECT_EQ(held.measuresBegun(), 1) << "the measure went on to the next size";
        SettingsStore store(path);
        EXPECT_FALSE(store.contains(QStringLiteral("recording/keptPairsPerSecond/1920x1080")));
        EXPECT_FALSE(store.contains(QStringLiteral("recording/measuredAt/1920x1080"))) << "not due at the next start";
        EXPECT_EQ(store.contains(QStringLiteral("recording/keptPairsPerSecond/3840x2160")), c.stored4K.has_value());
        EXPECT_EQ(store.contains(measuredAt4K), c.stored4K.has_value());

        FakeMeasure next{{{3840, 80}, {1920, 90}}};
        RecordingCapacity later(store, next());
        later.measureInBackground();
        ASSERT_TRUE(waitUntilMeasured(later));
        EXPECT_EQ(later.keptOption(Option::res4K_30FPS), Option::res4K_30FPS);
        EXPECT_EQ(*next.calls, c.stored4K ? 1 : 2) << "the sizes left were measured at the next start";
    }
}

// The quit, or a recording's start, on a machine as busy as a build makes
// it: the real measure of 4K (growing its pools, painting whole pictures and
// compressing them, at its low priority) leaves within half a second of its
// end wherever it stood, drops what its spool still held, and keeps no
// figure for 4K. Guards against a measure that heard its end only between
// two whole views, after touching all of its pools' memory, and then waited
// for every picture its spool was compressing.
TEST_F(CapacityFixture, OnABusyMachineTheRealMeasureLeavesWithinHalfASecondOfItsEnd) {
    constexpr auto kBound = std::chrono::milliseconds(500);
    struct Case {
        const char* name;
        int quietMs;  // the measure runs alone first
        int busyMs;   // then beside a build's load, until its end
    };
    const Case cases[] = {{"growing its pools", 0, 300},
                          {"warming", 1000, 800},
                          {"counting", 2500, 1000}};
    const QDir temporary(temporaryPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        SettingsStore store(QString::fromStdString(folder.file("capacity.ini")));
        auto capacity = std::make_unique<RecordingCapacity>(store);
        capacity->measureInBackground();
        std::this_thread::sleep_for(std::chrono::milliseconds(c.quietMs));
        test::BusyMachine busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(c.busyMs));
        const auto ended = std::chrono::steady_clock::now();
        capacity.reset();  // ends the measure, and waits for its thread
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ended);
        EXPECT_LE(took, kBound) << "the measure ran on " << took.count() << " ms beside " << busy.threads()
                                << " busy threads";
        EXPECT_FALSE(store.contains(QStringLiteral("recording/keptPairsPerSecond/3840x2160")));
        EXPECT_FALSE(store.contains(QStringLiteral("recording/measuredAt/3840x2160")));
        EXPECT_TRUE(temporary.entryList({RecordingCapacity::spoolMeasureStem() + QStringLiteral("*")}).isEmpty());
        // What its threads still do is give back their memory, at their low
        // priority: they are gone within moments, not a measure later.
        // (The measure runs at niceness 10.)
        EXPECT_TRUE(QTest::qWaitFor([] { return test::threadsAtNiceness(10) == 0; }, 5000))
            << test::threadsAtNiceness(10) << " threads of the measure still run";
    }
}

}  // namespace
}  // namespace lumo
