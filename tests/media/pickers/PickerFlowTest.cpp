// What the callers of the pickers see: the identifiers written and emptied
// again, the newest-first order of grid picks, the extraction's callbacks,
// the access tap, and the file picker's outcomes.

#include "PermissionsKit/PermissionPlatform.h"
#include "pickers/LumoFilePicker.h"
#include "pickers/LumoPhotoPicker.h"
#include "support/HangBound.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"
#include "ui/support/FakePermissionPlatform.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace lumo {
namespace {

// This is 365.25 days of 86,400,000 ms. Years built from it are only close to calendar years,
// which is enough because the tests compare dates only with each other.
constexpr int64_t kYearMs = 31'557'600'000;

// Every record gets a date: 2020 becomes 50 * kYearMs, and year 0 a large negative number, not a
// missing date. Tests that need undated assets must say so through their own date function.
PhotoAssetRecord asset(const std::string& identifier, int year) {
    PhotoAssetRecord record;
    record.localIdentifier = identifier;
    record.mediaType = PhotoMediaType::video;
    record.creationDateMs = (year - 1970) * kYearMs;
    return record;
}

std::vector<std::string> identifiersOf(const std::vector<PhotoAssetRecord>& assets) {
    std::vector<std::string> identifiers;
    for (const PhotoAssetRecord& record : assets)
        identifiers.push_back(record.localIdentifier);
    return identifiers;
}

// Every list the picker writes, in order.
struct Writes {
    // The connection holds the address of this object, so a Writes must not be copied or moved
    // once built, and the picker must not report a change after it is gone. The list is read
    // inside the slot, so a pick's list and the empty one that follows are kept as separate
    // entries.
    explicit Writes(LumoPhotoPicker& picker) {
        QObject::connect(&picker, &LumoPhotoPicker::selectedIdentifiersChanged, &picker,
                         [this, &picker] { lists.push_back(picker.selectedIdentifiers()); });
    }
    std::vector<QStringList> lists;
};

TEST(LumoPhotoPickerTest, LibraryPickOfThreeWritesThemInPickingOrderThenAnEmptyList) {
    // Without an extraction both writes have happened by the time pickerConfirmed() returns, so
    // this test needs no event loop.
    LumoPhotoPicker picker({});
    Writes writes(picker);
    picker.setPresenting(true);
    picker.pickerConfirmed({asset("c", 2020), asset("a", 2024), asset("b", 2022)});
    EXPECT_FALSE(picker.isPresenting());
    ASSERT_EQ(writes.lists.size(), 2u);
    // No fetch options are set, so the dates 2020, 2024 and 2022 do not matter and the picking
    // order stands.
    EXPECT_EQ(writes.lists[0], (QStringList{"c", "a", "b"}));
    EXPECT_EQ(writes.lists[1], QStringList());
    // The selection emptied: the same pick is reported again.
    picker.pickerConfirmed({asset("c", 2020)});
    EXPECT_EQ(writes.lists.size(), 4u);
}

TEST(LumoPhotoPickerTest, GridPickIsReportedNewestFirstWithTiesInGridOrder) {
    LumoPhotoPicker::Options options;
    // Setting fetch options is what makes the picker sort the confirmed assets by date.
    options.fetchOptions = PickerQuery::makeFetchOptions(PickerFilter::videos);
    LumoPhotoPicker picker(options);
    Writes writes(picker);
    // The two 2022 assets have exactly the same date, so only a sort that keeps equal items in
    // place leaves y2022a before y2022b.
    picker.pickerConfirmed({asset("y2021", 2021), asset("y2023", 2023), asset("y2022a", 2022), asset("y2022b", 2022)});
    ASSERT_EQ(writes.lists.size(), 2u);
    EXPECT_EQ(writes.lists[0], (QStringList{"y2023", "y2022a", "y2022b", "y2021"}));
    EXPECT_EQ(writes.lists[1], QStringList());
}

TEST(LumoPhotoPickerTest, UndatedAssetsFollowTheDatedOnesInTheirOrder) {
    // asset() cannot leave the date out, so this set decides which records count as undated and
    // dateOf returns nullopt for them.
    const std::set<std::string> undated = {"u1", "u2", "u3"};
    auto dateOf = [&](const PhotoAssetRecord& record) -> std::optional<int64_t> {
        if (undated.count(record.localIdentifier))
            return std::nullopt;
        return record.creationDateMs;
    };
    // The dated assets come first: 2023, the two from 2022 in input order, then 2021. The undated
    // ones follow as u1, u2, u3, although they were spread among the others.
    EXPECT_EQ(identifiersOf(LumoPhotoPicker::newestFirst(
                  {asset("u1", 0), asset("d2021", 2021), asset("u2", 0), asset("d2023", 2023), asset("d2022", 2022),
                   asset("u3", 0), asset("e2022", 2022)},
                  dateOf)),
              (std::vector<std::string>{"d2023", "d2022", "e2022", "d2021", "u1", "u2", "u3"}));
    EXPECT_EQ(identifiersOf(LumoPhotoPicker::newestFirst({asset("u3", 0), asset("u1", 0), asset("u2", 0)}, dateOf)),
              (std::vector<std::string>{"u3", "u1", "u2"}));

    // A long mix: the order is a strict weak one, so the result is sorted
    // and holds every asset once.
    std::vector<PhotoAssetRecord> many;
    // Every third asset is undated, 167 of the 500. The rest share the 25 years from 2000 to 2024,
    // so the input has many equal dates as well as a mix of both kinds.
    for (int i = 0; i < 500; ++i)
        many.push_back(i % 3 == 0 ? asset("u" + std::to_string(i), 0) : asset("d" + std::to_string(i), 2000 + (i * 7) % 25));
    std::set<std::string> undatedMany;
    for (const auto& record : many)
        if (record.localIdentifier[0] == 'u')
            undatedMany.insert(record.localIdentifier);
    auto sorted = LumoPhotoPicker::newestFirst(many, [&](const PhotoAssetRecord& r) -> std::optional<int64_t> {
        return undatedMany.count(r.localIdentifier) ? std::nullopt : std::optional<int64_t>(r.creationDateMs);
    });
    ASSERT_EQ(sorted.size(), many.size());
    bool seenUndated = false;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const bool isUndated = undatedMany.count(sorted[i].localIdentifier) > 0;
        // Once an undated asset has been seen, each later one must be undated too.
        EXPECT_FALSE(seenUndated && !isUndated) << "dated asset after an undated one at " << i;
        seenUndated = seenUndated || isUndated;
        if (i > 0 && !isUndated) {
            // If the check above holds, the asset before a dated one is dated as well, so the two
            // dates can be compared directly.
            EXPECT_GE(sorted[i - 1].creationDateMs, sorted[i].creationDateMs);
        }
    }
}

TEST(LumoPhotoPickerTest, FetchOptionsGiveTheGridNoLimit) {
    LumoPhotoPicker::Options options;
    // The limit of 3 is set for both pickers below. With fetch options the grid ignores it and
    // reports 0, which stands for no limit; without them it applies.
    options.maxSelectionCount = 3;
    options.fetchOptions = PickerQuery::makeFetchOptions(PickerFilter::images);
    LumoPhotoPicker withOptions(options);
    EXPECT_EQ(withOptions.gridSelectionLimit(), 0);
    // Presenting comes before the grid is asked for, and the limit is then read from the grid's
    // own selection model to show that the value really arrives there.
    withOptions.setPresenting(true);
    ASSERT_NE(withOptions.grid(), nullptr);
    EXPECT_EQ(withOptions.grid()->selection()->selectionLimit(), 0);

    options.fetchOptions.reset();
    LumoPhotoPicker withoutOptions(options);
    EXPECT_EQ(withoutOptions.gridSelectionLimit(), 3);
    EXPECT_EQ(withoutOptions.gridFetchOptions().mediaSubtypes, std::nullopt);
}

TEST(LumoPhotoPickerTest, ExtractionGetsTheNewestFirstIdentifiersAndReportsOffTheMainThread) {
    std::mutex mutex;
    QStringList extracted;
    std::vector<std::tuple<int, int, double>> progress;
    std::atomic<int> selectedCalls{0};
    // Starts as true, so the check for false below passes only if onSelected has really run and
    // stored its answer.
    std::atomic<bool> onMainThread{true};
    LumoPhotoPicker::Options options;
    options.fetchOptions = PickerQuery::makeFetchOptions(PickerFilter::videos);
    options.extraction = [&](const QStringList& identifiers, const LumoPhotoPicker::ProgressBlock& report) {
        {
            // The lock must be given up before report() is called. The progress block takes the
            // same mutex, which is not recursive, so holding it here could block this thread on
            // itself.
            std::lock_guard lock(mutex);
            extracted = identifiers;
        }
        report(0, 2, 0.5);
        report(1, 2, 1.0);
        // The two models are empty placeholders, as only their number is counted. An optional that
        // holds a value marks the extraction as successful.
        return std::optional<LumoPhotoPicker::Models>(LumoPhotoPicker::Models(2));
    };
    options.downloadProgressBlock = [&](int index, int count, double fraction) {
        std::lock_guard lock(mutex);
        progress.emplace_back(index, count, fraction);
    };
    options.onSelected = [&](const LumoPhotoPicker::Models& models) {
        onMainThread = QThread::currentThread() == qApp->thread();
        selectedCalls += int(models.size());
    };
    LumoPhotoPicker picker(options);
    Writes writes(picker);
    picker.pickerConfirmed({asset("old", 2019), asset("new", 2024)});
    // The second write, which empties the selection, marks the end of the run. The checks below
    // rely on the callbacks having finished by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes.lists.size() == 2; }, test::kHangMs));
    // Sorting takes place before the extraction: the list written and the list handed to the
    // extraction are both newest first, though "old" was picked first.
    EXPECT_EQ(writes.lists[0], (QStringList{"new", "old"}));
    EXPECT_EQ(writes.lists[1], QStringList());
    std::lock_guard lock(mutex);
    EXPECT_EQ(extracted, (QStringList{"new", "old"}));
    EXPECT_EQ(selectedCalls.load(), 2);
    EXPECT_FALSE(onMainThread.load());
    EXPECT_EQ(progress, (std::vector<std::tuple<int, int, double>>{{0, 2, 0.5}, {1, 2, 1.0}}));
}

TEST(LumoPhotoPickerTest, FailingExtractionCallsNothingAndEmptiesTheSelection) {
    std::atomic<int> selectedCalls{0};
    std::atomic<int> progressCalls{0};
    LumoPhotoPicker::Options options;
    options.extraction = [](const QStringList&, const LumoPhotoPicker::ProgressBlock& report) {
        report(0, 3, 0.25);  // reported before the failure: it stands
        // An empty optional means failure, which is not the same as success with an empty list of
        // models.
        return std::optional<LumoPhotoPicker::Models>();
    };
    options.downloadProgressBlock = [&](int, int, double) { ++progressCalls; };
    options.onSelected = [&](const LumoPhotoPicker::Models&) { ++selectedCalls; };
    LumoPhotoPicker picker(options);
    Writes writes(picker);
    picker.pickerConfirmed({asset("a", 2020), asset("b", 2021), asset("c", 2022)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes.lists.size() == 2; }, test::kHangMs));
    EXPECT_EQ(writes.lists[0], (QStringList{"a", "b", "c"}));
    EXPECT_EQ(writes.lists[1], QStringList());
    // Leaves time for a late onSelected call to show up before the counters are read.
    QTest::qWait(20);
    EXPECT_EQ(selectedCalls.load(), 0);
    EXPECT_EQ(progressCalls.load(), 1);
}

struct TapCase {
    // The raw state that the fake platform reports. It is kept as an int so that the table can
    // also hold a value the picker does not handle.
    int status;
    bool opens;
    bool alert;
};

class PhotoPickerTapTest : public ::testing::TestWithParam<TapCase> {};

TEST_P(PhotoPickerTapTest, AuthorisationOpensOrAlerts) {
    // The fake must be in place before tap() asks for the authorisation, since the request is
    // counted on it.
    test::ScopedFakePlatform platform;
    platform->photoLibraryState = GetParam().status;
    LumoPhotoPicker::Options options;
    options.needTapGesture = true;
    LumoPhotoPicker picker(options);
    picker.tap();
    EXPECT_FALSE(picker.isPresenting());  // the answer comes through the main queue
    QTest::qWait(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(platform->photoLibraryRequests, 1);
    EXPECT_EQ(picker.isPresenting(), GetParam().opens);
    EXPECT_EQ(picker.showAlert(), GetParam().alert);
}

// States 3 and 4 open the picker, while 0, 1 and 2 show the alert. With 7 neither happens, so an
// unknown state must not be treated as a refusal.
INSTANTIATE_TEST_SUITE_P(Statuses, PhotoPickerTapTest,
                         ::testing::Values(TapCase{0, false, true}, TapCase{1, false, true}, TapCase{2, false, true},
                                           TapCase{3, true, false}, TapCase{4, true, false}, TapCase{7, false, false}));

TEST(LumoPhotoPickerTest, TapWithoutTheGestureAsksNothing) {
    test::ScopedFakePlatform platform;
    // Access is granted here, so if the picker stays closed it is because needTapGesture was left
    // unset and not because of the authorisation.
    platform->photoLibraryState = PermissionPlatform::authorizedState;
    LumoPhotoPicker picker({});
    picker.tap();
    QCoreApplication::processEvents();
    EXPECT_EQ(platform->photoLibraryRequests, 0);
    EXPECT_FALSE(picker.isPresenting());
}

TEST(LumoPhotoPickerTest, GoToSettingsOpensTheSettingsPageWhenThereIsOne) {
    test::ScopedFakePlatform platform;
    LumoPhotoPicker picker({});
    EXPECT_EQ(picker.alertTitle(), QStringLiteral("Photo Library Access Denied"));
    EXPECT_EQ(picker.alertSettingsText(), QStringLiteral("Go to Settings"));
    EXPECT_EQ(picker.alertMessage(),
              QStringLiteral("Please enable photo library access in Settings to continue using this feature."));
    picker.openSettings();
    EXPECT_EQ(platform->settingsPageOpenings, 1);
    // The count stays at 1 after the second call, so without a settings page the request ends
    // quietly.
    platform->settingsPageAvailable = false;
    picker.openSettings();
    EXPECT_EQ(platform->settingsPageOpenings, 1);
}

// --- File picker --------------------------------------------------------------

struct FileOutcome {
    // The picker may call back from another thread, so each callback locks this before it adds to
    // calls, and count() locks it to read. The tests index calls directly only once count() has
    // shown that the result is there.
    std::mutex mutex;
    std::vector<LumoFilePicker::Models> calls;
    int count() {
        std::lock_guard lock(mutex);
        return int(calls.size());
    }
};

TEST(LumoFilePickerTest, NameFiltersFollowTheTypeTable) {
    LumoFilePicker picker({PickerContentType::movie, PickerContentType::image}, {}, {});
    // The filters keep the order in which the types were given, movies before images, and use the
    // "Name (*.ext)" form that Qt's file dialogs read.
    EXPECT_EQ(picker.nameFilters(), (QStringList{QStringLiteral("Movies (*.mov *.mp4 *.m4v)"),
                                                 QStringLiteral("Images (*.heic *.jpg *.jpeg *.png)")}));
}

TEST(LumoFilePickerTest, DialogErrorLogsAndReportsAnEmptyListOnce) {
    FileOutcome outcome;
    LumoFilePicker picker({PickerContentType::movie}, {}, [&](const LumoFilePicker::Models& models) {
        std::lock_guard lock(outcome.mutex);
        outcome.calls.push_back(models);
    });
    testing::internal::CaptureStderr();
    // The report is made before pickFailed() returns, so the count can be checked without waiting.
    picker.pickFailed(QStringLiteral("no access"));
    const std::string log = testing::internal::GetCapturedStderr();
    // The fixed text in front of the message is part of what is tested. Changing the wording in
    // the picker means changing it here and in the failed extraction test.
    EXPECT_NE(log.find("文件选择错误：no access"), std::string::npos) << log;
    ASSERT_EQ(outcome.count(), 1);
    EXPECT_TRUE(outcome.calls[0].empty());
}

TEST(LumoFilePickerTest, ThreeChosenMoviesGiveThreeModelsInOrderWithoutProgress) {
    test::TemporaryDirectory directory;
    QList<QUrl> urls;
    // The names are not in alphabetical order, so a result sorted by name would fail the order
    // check.
    for (const char* name : {"second.mov", "first.mov", "third.mov"}) {
        const std::string path = directory.file(name);
        // The fixture writer returns an empty string on success and otherwise a text that says
        // what went wrong, which the assertion then prints.
        ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::FlatMovie, path), "");
        urls << QUrl::fromLocalFile(QString::fromStdString(path));
    }
    FileOutcome outcome;
    std::atomic<int> progressCalls{0};
    LumoFilePicker picker(
        {PickerContentType::movie}, [&](int, int, double) { ++progressCalls; },
        [&](const LumoFilePicker::Models& models) {
            std::lock_guard lock(outcome.mutex);
            outcome.calls.push_back(models);
        });
    picker.filesChosen(urls);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.count() == 1; }, test::kHangMs));
    // The first report has arrived by now. The extra wait lets a second one show itself, and the
    // count is then checked again.
    QTest::qWait(20);
    ASSERT_EQ(outcome.count(), 1);
    // This must stop the test on a wrong size, because the loop below indexes three entries.
    ASSERT_EQ(outcome.calls[0].size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(outcome.calls[0][size_t(i)]->fileURL(), urls[i]) << i;
    EXPECT_EQ(progressCalls.load(), 0);
}

TEST(LumoFilePickerTest, EmptyPickStillReportsAnEmptyList) {
    FileOutcome outcome;
    LumoFilePicker picker({PickerContentType::image}, {}, [&](const LumoFilePicker::Models& models) {
        std::lock_guard lock(outcome.mutex);
        outcome.calls.push_back(models);
    });
    picker.filesChosen({});
    // Even with no files the report may arrive after filesChosen() has returned, so the test waits
    // for it as it does for a real pick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.count() == 1; }, test::kHangMs));
    EXPECT_TRUE(outcome.calls[0].empty());
}

TEST(LumoFilePickerTest, FailedExtractionLogsAndReportsNothing) {
    FileOutcome outcome;
    LumoFilePicker picker({PickerContentType::movie}, {}, [&](const LumoFilePicker::Models& models) {
        std::lock_guard lock(outcome.mutex);
        outcome.calls.push_back(models);
    });
    // Replaces the real extraction, so the path chosen below is never opened. A result with an
    // error text counts as a failure.
    picker.setExtraction([](const QList<QUrl>&, const LumoFilePicker::ProgressBlock&) {
        return LumoFilePicker::ExtractionResult{{}, QStringLiteral("unreadable movie")};
    });
    testing::internal::CaptureStderr();
    picker.filesChosen({QUrl::fromLocalFile(QStringLiteral("/nowhere.mov"))});
    // The extraction runs on the thread pool; its failure is said through the event loop.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(test::kHangMs));
    // The order matters: the worker has to finish first so that its message is queued, then the
    // message is delivered, and only then is the captured log read.
    QCoreApplication::processEvents();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("文件选择错误：unreadable movie"), std::string::npos) << log;
    // A failed extraction calls nobody, unlike a dialog error, which reports an empty list.
    EXPECT_EQ(outcome.count(), 0);
}

}  // namespace
}  // namespace lumo
