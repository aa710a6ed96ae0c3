/*
 * Drives whole conversion batches through TranscodingListViewModel and checks what ends up in a
 * photo library kept in a temporary folder. A test makes a list, imports files or library
 * identifiers, waits for the returned future while events are processed, starts the run, then
 * compares row statuses, the overlay's text and the library's entries. The overlay is one object
 * shared by the tests, so those that expect an import failure dismiss its message afterwards. Some
 * tests hold the pool's threads, move or cover the media folder, or reopen the library with fewer
 * rights to bring a failure about.
 */
#include "batch/ProgressHud.h"
#include "batch/TranscodingListViewModel.h"
#include "saving/PhotoLibraryStorage.h"
#include "photos/MediaFolderDisk.h"
#include "photos/PhotoLibrary.h"
#include "support/QtPrinters.h"
#include "support/library/SmallStereoSources.h"
#include "support/ScopedBindMount.h"
#include "support/TemporaryDirectory.h"
#include "transcoding/support/BatchLibrary.h"
#include "transcoding/support/Patience.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {
namespace {

using Kind = TranscodingInfoProtocol::Kind;

// Waits by processing events instead of blocking, because work that is queued for the GUI thread
// could otherwise not run and the future might never finish. Returns false once the timeout has
// passed, so a hang shows up as a failed assertion.
template <typename T>
bool waitFor(const QFuture<T>& future, int timeoutMs = test::kHangMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // One more pass delivers what was queued just as the future finished, before the caller looks
    // at the results.
    QCoreApplication::processEvents();
    return future.isFinished();
}

using test::BatchLibrary;
QStringList statuses(const TranscodingListViewModel& model) { return BatchLibrary::statuses(model); }

// A library, a pending folder and a temporary directory in one temporary
// folder; the sources are a small half side-by-side movie and a stereo
// photo, made once per suite.
class TranscodingListViewModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_sources = new test::SmallStereoSources(4); }
    // The parameterised suites below derive from this fixture and share the same static pointer.
    // googletest runs one suite after another and calls this pair for each, so the sources are
    // freed here before the next suite makes its own.
    static void TearDownTestSuite() {
        delete s_sources;
        s_sources = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so sources that could not be made
    // are reported as such and not as failed conversions.
    void SetUp() override { ASSERT_EQ(s_sources->error(), ""); }
    // Also called in the middle of a test, to change the library's rights or to have its folder
    // looked at afresh. The helpers below ask m_batch for the library at each call, so they use
    // the reopened one.
    void openLibrary(PhotoAuthorizationStatus status, bool readOnly) { m_batch.openLibrary(status, readOnly); }
    QString temporaryDirectory() const { return m_batch.temporaryDirectory(); }
    // With cleanAfterDeinit the list removes its batch directory when it is destroyed; with false
    // the directory outlives it. CleanRemovesOnlyTheBatchsDirectory checks both.
    std::unique_ptr<TranscodingListViewModel> model(Kind kind, bool cleanAfterDeinit = true) {
        return std::make_unique<TranscodingListViewModel>(kind, cleanAfterDeinit, ConversionServices::shared(),
                                                          temporaryDirectory());
    }
    // A copy of a source, added to the library with a date and a place.
    std::string addToLibrary(bool movie, int64_t creationDateMs, GeoLocation location) {
        return s_sources->addToLibrary(*m_batch.library(), m_batch.folder(), movie, creationDateMs, location);
    }
    QList<QUrl> fileCopies(bool movie, int count) {
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i)
            urls.append(
                QUrl::fromLocalFile(QString::fromStdString(s_sources->copyInto(m_batch.folder(), movie))));
        return urls;
    }
    std::vector<PhotoAssetRecord> assets() { return m_batch.library()->fetchAssets({}).value(); }

    static inline test::SmallStereoSources* s_sources = nullptr;
    // Not static, unlike the sources: googletest builds a new fixture object per test, so entries
    // saved by one test do not count in the next one's assets().
    BatchLibrary m_batch;
};

// Three library movies, dated one second apart and each at its own latitude, go through a whole
// run. The test watches the progress figures and the thread they are written on, then looks at the
// saved copies and at the deletion of the originals.
TEST_F(TranscodingListViewModelTest, LibraryMoviesAreSavedWithTheirSourcesPlaceAndDate) {
    QStringList identifiers;
    for (int i = 0; i < 3; ++i)
        identifiers.append(QString::fromStdString(addToLibrary(true, 1'700'000'000'000 + i * 1000,
                                                               GeoLocation{10.0 + i, 20.0, std::nullopt})));
    auto batch = model(Kind::Video);
    // Only identifiers are given here and no file URLs, so the rows come from the library and
    // carry the originals' identifiers that deleteOriginalFiles() needs at the end.
    ASSERT_TRUE(waitFor(batch->importItems(std::nullopt, identifiers)));
    ASSERT_EQ(batch->rowCount(), 3);
    EXPECT_FALSE(ProgressHud::shared().isVisible());

    // Every overall figure seen during the second movie follows its own fraction.
    std::vector<std::pair<float, float>> secondTask;
    // Every write happens on the GUI thread, seen where it is made.
    int writesElsewhere = 0;
    // Counts instead of asserting, since it runs inside signal handlers in the middle of the
    // conversion; the total is checked once after the run.
    const auto onGuiThread = [&] {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++writesElsewhere;
    };
    // A direct connection runs the handler on the thread that emits. An automatic one would be
    // queued over to the batch's thread when a worker emits, and the check in onGuiThread would
    // then pass for a write made elsewhere.
    QObject::connect(batch.get(), &TranscodingListViewModel::totalProgressChanged, batch.get(), [&] {
        onGuiThread();
        if (batch->currentTranscodingTaskIndex() == 1)
            secondTask.emplace_back(batch->totalProgress(), batch->transcodingTaskModels()[1]->progress());
    }, Qt::DirectConnection);
    QObject::connect(batch.get(), &TranscodingListViewModel::currentTranscodingTaskIndexChanged, batch.get(),
                     onGuiThread, Qt::DirectConnection);
    for (TranscodingTaskModel* task : batch->transcodingTaskModels()) {
        QObject::connect(task, &TranscodingTaskModel::statusChanged, batch.get(), onGuiThread, Qt::DirectConnection);
        QObject::connect(task, &TranscodingTaskModel::progressChanged, batch.get(), onGuiThread, Qt::DirectConnection);
    }
    ASSERT_TRUE(waitFor(batch->startTranscoding()));
    EXPECT_EQ(statuses(*batch), (QStringList{"success", "success", "success"}));
    EXPECT_FLOAT_EQ(batch->totalProgress(), 1.0f);
    // The index stays on the last row after the run: three rows end at 2, neither at 3 nor without
    // a value.
    EXPECT_EQ(batch->currentTranscodingTaskIndex(), 2);
    EXPECT_EQ(writesElsewhere, 0);
    bool sawHalf = false;
    for (const auto& [total, fraction] : secondTask) {
        // The first movie's finished third is the base and the second adds a third of its own
        // fraction: at 0.5 the total is 1/3 + 0.5/3 = 0.5, which is the pair sawHalf looks for.
        EXPECT_NEAR(total, 1.0f / 3 + fraction / 3, 1e-5);
        sawHalf = sawHalf || (fraction == 0.5f && std::abs(total - 0.5f) < 1e-5);
    }
    EXPECT_TRUE(sawHalf) << "four frames report quarters";

    const auto all = assets();
    // The three originals plus one converted movie for each.
    ASSERT_EQ(all.size(), 6u);
    int converted = 0;
    for (const PhotoAssetRecord& asset : all) {
        if (identifiers.contains(QString::fromStdString(asset.localIdentifier)))
            continue;
        ++converted;
        // The sources are dated 1'700'000'000'000 plus 0, 1000 and 2000, which gives the two
        // bounds. A movie stamped with the time of the save would lie beyond the upper one.
        EXPECT_GE(asset.creationDateMs, 1'700'000'000'000);
        EXPECT_LE(asset.creationDateMs, 1'700'000'002'000);
        // Asserted rather than expected, because the next line reads through the optional.
        ASSERT_TRUE(asset.location.has_value());
        EXPECT_EQ(asset.location->longitude, 20.0);
    }
    EXPECT_EQ(converted, 3);
    EXPECT_TRUE(QDir(batch->batchDirectory()).entryList(QDir::Files).isEmpty()) << "saves are moves";

    // Deleting the sources removes exactly the three originals.
    ASSERT_TRUE(waitFor(batch->deleteOriginalFiles()));
    const auto left = assets();
    ASSERT_EQ(left.size(), 3u);
    for (const PhotoAssetRecord& asset : left)
        EXPECT_FALSE(identifiers.contains(QString::fromStdString(asset.localIdentifier)));
}

// Photos picked as files have no library entry to take a date or place from. An identifier handed
// over along with the URLs has no effect: three URLs and one identifier give three rows.
TEST_F(TranscodingListViewModelTest, PhotosFromFilesAreSavedAtTheSaveTimeWithoutPlace) {
    auto batch = model(Kind::Image);
    ASSERT_TRUE(waitFor(batch->importItems(fileCopies(false, 3), QStringList{"ignored-identifier"})));
    ASSERT_EQ(batch->rowCount(), 3);
    // Takes a -1 for each change of the index and the real figure for each change of the total.
    // Real figures are 0 or more, so the filter after the run drops the marks.
    std::vector<float> atStarts;
    QObject::connect(batch.get(), &TranscodingListViewModel::currentTranscodingTaskIndexChanged, batch.get(),
                     [&] { atStarts.push_back(-1); });
    QObject::connect(batch.get(), &TranscodingListViewModel::totalProgressChanged, batch.get(),
                     [&] { atStarts.push_back(batch->totalProgress()); });
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(waitFor(batch->startTranscoding()));
    EXPECT_EQ(statuses(*batch), (QStringList{"success", "success", "success"}));
    // For photos the total is the row's index over the count, 0/3, 1/3 and 2/3 in turn. It does
    // not move when the last photo is done and so ends at 2/3, where a movie batch ends at 1.
    EXPECT_NEAR(batch->totalProgress(), 2.0f / 3, 1e-6);
    std::vector<float> figures;
    for (float value : atStarts)
        if (value >= 0)
            figures.push_back(value);
    ASSERT_EQ(figures.size(), 2u);  // 0 at the start is no change
    EXPECT_NEAR(figures[0], 1.0f / 3, 1e-6);
    EXPECT_NEAR(figures[1], 2.0f / 3, 1e-6);

    const auto all = assets();
    ASSERT_EQ(all.size(), 3u);
    for (const PhotoAssetRecord& asset : all) {
        EXPECT_FALSE(asset.location.has_value());
        EXPECT_GE(asset.creationDateMs, before - 1000);
    }
    // Rows made from files have no library original, so both forms of the call give an empty list
    // even though all three rows succeeded.
    EXPECT_TRUE(batch->localIdentifiers(false).isEmpty());
    EXPECT_TRUE(batch->localIdentifiers(true).isEmpty());
}

TEST_F(TranscodingListViewModelTest, CancelDuringTheSecondMovieStopsTheBatchAndARunAfterwardsConvertsAll) {
    auto batch = model(Kind::Video);
    ASSERT_TRUE(waitFor(batch->importItems(fileCopies(true, 4), std::nullopt)));
    ASSERT_EQ(batch->rowCount(), 4);
    TranscodingTaskModel* second = batch->transcodingTaskModels()[1];
    // Cancels from within the progress signal, and only at a fraction strictly between 0 and 1, so
    // the movie has begun and has not reported its end.
    QObject::connect(second, &TranscodingTaskModel::progressChanged, batch.get(), [&] {
        if (second->progress() > 0 && second->progress() < 1)
            batch->cancelTranscoding();
    });
    // A cancelled run still finishes its future; the cancel shows in the statuses and not in the
    // wait.
    ASSERT_TRUE(waitFor(batch->startTranscoding()));
    // The cancel reaches the second movie while it converts; on a busy
    // machine the short movie may already be written by then and is kept.
    // Either way the batch stops before the third.
    const QStringList stopped = statuses(*batch);
    ASSERT_EQ(stopped.size(), 4);
    EXPECT_EQ(stopped[0], "success");
    EXPECT_TRUE(stopped[1] == "failed" || stopped[1] == "success") << stopped[1].toStdString();
    EXPECT_EQ(stopped.mid(2), (QStringList{"none", "none"}));
    // The index has already moved to the third row when the batch stops, though that row keeps the
    // status none.
    EXPECT_EQ(batch->currentTranscodingTaskIndex(), 2);
    // One or two, depending on whether the second movie was already written when the cancel came.
    // The counts below are built on this figure so that both outcomes pass.
    const size_t savedBeforeTheRerun = static_cast<size_t>(stopped.count(QStringLiteral("success")));
    EXPECT_EQ(assets().size(), savedBeforeTheRerun);
    // The handler would otherwise cancel the rerun at the second movie as well.
    QObject::disconnect(second, nullptr, batch.get(), nullptr);

    ASSERT_TRUE(waitFor(batch->startTranscoding()));
    EXPECT_EQ(statuses(*batch), (QStringList{"success", "success", "success", "success"}));
    // The rerun converts all four rows afresh, including those saved before, and does not replace
    // their entries: one saved earlier gives 5 in the library, two give 6.
    EXPECT_EQ(assets().size(), savedBeforeTheRerun + 4);
}

TEST_F(TranscodingListViewModelTest, AMovieWithoutAnAssetFailsAndTheNextRuns) {
    auto batch = model(Kind::Video);
    ASSERT_TRUE(waitFor(batch->importItems(fileCopies(true, 2), std::nullopt)));
    ASSERT_EQ(batch->rowCount(), 2);
    // Takes the asset away after the import, so the row exists and the failure comes from the run.
    // The second row shows that a failed movie does not stop the batch, as a cancel would.
    batch->transcodingTaskModels()[0]->videoInput()->setAvAsset(AssetRef());
    ASSERT_TRUE(waitFor(batch->startTranscoding()));
    EXPECT_EQ(statuses(*batch), (QStringList{"failed", "success"}));
}

// What an import could not read is named on the overlay, each item with
// why (the first three, then how many more); a list left while it imports
// takes the overlay along, and the import's end brings nothing back.
TEST_F(TranscodingListViewModelTest, TheOverlayNamesUnreadableItemsAndGoesWithAListLeftMidImport) {
    ProgressHud& hud = ProgressHud::shared();
    const QList<QUrl> good = fileCopies(true, 2);
    // Makes a file that exists but holds no movie. Together with the paths below that have no file
    // at all, this gives the import two different reasons to report.
    const auto brokenFile = [&](const char* name) {
        const std::string broken = m_batch.folder().file(name);
        std::ofstream(broken) << "not a movie";
        return QUrl::fromLocalFile(QString::fromStdString(broken));
    };
    const QUrl brokenUrl = brokenFile("BROKEN.MOV");
    const QUrl secondBroken = brokenFile("ALSO_BROKEN.MOV");
    // file() gives a path without making anything there, so the import meets a name with no file
    // behind it.
    const QUrl missing = QUrl::fromLocalFile(QString::fromStdString(m_batch.folder().file("gone.mov")));
    const QUrl secondMissing = QUrl::fromLocalFile(QString::fromStdString(m_batch.folder().file("lost.mov")));
    const QString notAMovie = QStringLiteral("it is not a movie with a video track this application can read");
    const QString noFile = QStringLiteral("no such file or directory");

    struct Case {
        QList<QUrl> urls;
        int rows;
        ProgressHud::Mode mode;
        QString text;
    };
    // The wording depends on how many items failed and why. One item is named with its reason;
    // several with the same reason share it at the end; with different reasons each carries its
    // own in brackets. Names stop after three, so four unreadable items end in "and 1 more".
    // Unreadable movies get no row.
    const Case cases[] = {
        {good, 2, ProgressHud::Mode::hidden, QString()},
        {{good[0], brokenUrl}, 1, ProgressHud::Mode::failure, QStringLiteral("Cannot read BROKEN.MOV: ") + notAMovie},
        {{brokenUrl, missing, good[1]},
         1,
         ProgressHud::Mode::failure,
         QStringLiteral("Cannot read 2 items: BROKEN.MOV (%1), gone.mov (%2)").arg(notAMovie, noFile)},
        {{missing, secondMissing},
         0,
         ProgressHud::Mode::failure,
         QStringLiteral("Cannot read 2 items (gone.mov, lost.mov): ") + noFile},
        {{brokenUrl, missing, secondBroken, secondMissing, good[0]},
         1,
         ProgressHud::Mode::failure,
         QStringLiteral("Cannot read 4 items: BROKEN.MOV (%1), gone.mov (%2), ALSO_BROKEN.MOV (%1) and 1 more")
             .arg(notAMovie, noFile)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto batch = model(Kind::Video);
        ASSERT_TRUE(waitFor(batch->importItems(c.urls, std::nullopt)));
        EXPECT_EQ(batch->rowCount(), c.rows);
        EXPECT_EQ(hud.mode(), c.mode);
        EXPECT_EQ(hud.text(), c.text);
        // The overlay outlives the list, so without this the next case would begin with this
        // case's message still on it.
        hud.dismiss();
    }

    // Every pool thread held, so that the import is still waiting when the
    // list goes (a quick import on a busy machine would end before that).
    QThreadPool* pool = QThreadPool::globalInstance();
    // Starts with nothing to acquire, so each pool task below blocks its thread until
    // release(threads) hands out one unit per task.
    QSemaphore hold;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool->start([&hold] { hold.acquire(); });
    auto left = model(Kind::Video);
    QFuture<void> import = left->importItems(good, std::nullopt);
    // The overlay is already up when importItems() returns, although no pool thread is free to
    // begin the import.
    EXPECT_EQ(hud.mode(), ProgressHud::Mode::busy);
    left.reset();
    EXPECT_FALSE(hud.isVisible()) << "the overlay goes with the list";
    hold.release(threads);
    // The future must finish even though the list that started the import is gone.
    ASSERT_TRUE(waitFor(import));
    // The blocking tasks refer to hold in this scope, so they have to end before it goes. The
    // events processed afterwards give a late report from the import the chance to show itself,
    // which the last check rules out.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(hud.isVisible()) << "the import's end brings nothing back";
}

// A FIFO picked as "picture.heic" before a good photo: the import answers at
// once, the good photo becomes its row (and converts), and the FIFO is named
// on the overlay and fails on its own when converted.
TEST_F(TranscodingListViewModelTest, AFifoAmongPickedPhotosIsNamedAndFailsAloneAtOnce) {
    const std::string fifo = m_batch.folder().file("picture.heic");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const QList<QUrl> urls{QUrl::fromLocalFile(QString::fromStdString(fifo)), fileCopies(false, 1).constFirst()};
    // A writer that closes at once lets a reader stuck on the FIFO go, so a
    // failure here ends the test instead of hanging it.
    const auto releaseFifo = [&] {
        // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody has it open for
        // reading, so this call cannot hang either. If a reader is waiting, the open lets it go on
        // and the close gives it end of file.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    };

    auto batch = model(Kind::Image);
    QFuture<void> import = batch->importItems(urls, std::nullopt);
    // The result is kept and the FIFO released before the assertion, because a failed ASSERT
    // leaves the test at once and would leave a worker stuck on the open.
    const bool answered = waitFor(import);
    if (!answered)
        releaseFifo();
    ASSERT_TRUE(answered) << "the import waits for a writer to the FIFO";
    ASSERT_EQ(batch->rowCount(), 2) << "both picked items are rows, the FIFO's without a size";
    EXPECT_EQ(ProgressHud::shared().mode(), ProgressHud::Mode::failure);
    EXPECT_EQ(ProgressHud::shared().text(), QStringLiteral("Cannot read picture.heic: it is a FIFO, not a file"));
    ProgressHud::shared().dismiss();

    // The FIFO is met a second time here, now by the conversion, so this wait needs the same way
    // out as the import's.
    QFuture<void> run = batch->startTranscoding();
    const bool ran = waitFor(run);
    if (!ran)
        releaseFifo();
    ASSERT_TRUE(ran);
    EXPECT_EQ(statuses(*batch), (QStringList{"failed", "success"}));
    EXPECT_EQ(batch->transcodingTaskModels()[0]->failureReason(),
              QStringLiteral("Cannot read picture.heic: it is a FIFO, not a file"));
    ASSERT_EQ(assets().size(), 1u) << "the good photo is in the library";
    EXPECT_GT(QFileInfo(QString::fromStdString(assets().front().path)).size(), 0);
}

// A picked photo that cannot be read, from the start or since it was
// picked, fails on its own row with its name and why, instead of with what
// the road it would have taken says (the 2D road's missing depth model, the
// engine's "not a stereo photo"); the good photo after it is saved.
TEST_F(TranscodingListViewModelTest, AnUnreadablePhotosRowSaysWhyItFailed) {
    struct Case {
        const char* name;
        const char* file;
        // Makes the picked file.
        std::function<void(const std::string& path)> pick;
        // What becomes of it between the import and the run; nothing: it stays.
        std::function<void(const std::string& path)> afterImport;
        const char* reason;
        // True where the file is bad from the start, so the import already names it on the
        // overlay. A file that goes bad later was readable then, and the overlay's text stays
        // empty until the run fails.
        bool namedAtImport;
    };
    const auto stereoPhoto = [](const std::string& path) {
        std::filesystem::copy_file(s_sources->photo(), path);
    };
    // ASSERT_EQ returns only from this lambda, not from the test, which is why the calls to pick
    // and afterImport are wrapped in ASSERT_NO_FATAL_FAILURE.
    const auto replacedByFifo = [](const std::string& path) {
        std::filesystem::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    };
    const auto removed = [](const std::string& path) { std::filesystem::remove(path); };
    const Case cases[] = {
        {"noPicture", "bad.heic", [](const std::string& path) { std::ofstream(path) << "these bytes are no picture"; },
         {}, "it is not a picture this application can read", true},
        {"empty", "empty.jpg", [](const std::string& path) { std::ofstream{path}; }, {}, "the file is empty", true},
        {"fifoSincePicked", "pair.heic", stereoPhoto, replacedByFifo, "it is a FIFO, not a file", false},
        {"goneSincePicked", "left.heic", stereoPhoto, removed, "no such file or directory", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_batch.folder().file(c.file);
        ASSERT_NO_FATAL_FAILURE(c.pick(path));
        auto batch = model(Kind::Image);
        // The cases share one library and each adds one good photo, so the count is compared with
        // the one before the run (0, 1, 2, then 3) and not with a fixed number.
        const size_t before = assets().size();
        ASSERT_TRUE(waitFor(batch->importItems(
            QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path)), fileCopies(false, 1).constFirst()},
            std::nullopt)));
        // An unreadable photo keeps its row, unlike an unreadable movie, which the import leaves
        // out. The row is what carries the failure reason after the run.
        ASSERT_EQ(batch->rowCount(), 2);
        // The same sentence is expected in both places: on the overlay when the import finds the
        // fault, and as the row's reason after the run in all cases.
        const QString why =
            QStringLiteral("Cannot read %1: %2").arg(QString::fromLatin1(c.file), QString::fromLatin1(c.reason));
        EXPECT_EQ(ProgressHud::shared().text(), c.namedAtImport ? why : QString());
        ProgressHud::shared().dismiss();
        // The change has to come after the import and before the run; an empty function means that
        // the file stays as picked.
        if (c.afterImport) {
            ASSERT_NO_FATAL_FAILURE(c.afterImport(path));
        }

        ASSERT_TRUE(waitFor(batch->startTranscoding()));
        EXPECT_EQ(statuses(*batch), (QStringList{"failed", "success"}));
        EXPECT_EQ(batch->transcodingTaskModels()[0]->failureReason(), why);
        EXPECT_EQ(batch->transcodingTaskModels()[1]->failureReason(), QString());
        EXPECT_EQ(assets().size(), before + 1) << "the good photo is in the library";
        EXPECT_TRUE(QDir(batch->batchDirectory()).entryList(QDir::Files).isEmpty()) << "the failed row leaves no file";
        std::filesystem::remove(path);
    }
}

// A picked library item whose file cannot be read is named on the overlay
// with why: its file gone, or the library's folder away (not there, or
// holding none of its files: a disk not connected). Photos and movies alike.
struct UnreadableLibraryCase {
    const char* name;
    bool movie;
    int items;
    int lost;  // the newest items that lose their files
    enum class Loss { fileRemoved, folderMovedAway, anotherDiskOverIt } loss;
    // The overlay's text from the names of the lost items (newest first) and
    // the library's media folder.
    std::function<QString(const QStringList& names, const QString& mediaFolder)> text;
};
// googletest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the bytes of the struct.
void PrintTo(const UnreadableLibraryCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface rather than TestWithParam.
class UnreadableLibraryItems : public TranscodingListViewModelTest,
                               public ::testing::WithParamInterface<UnreadableLibraryCase> {};

TEST_P(UnreadableLibraryItems, AreNamedWithWhy) {
    const UnreadableLibraryCase& c = GetParam();
    // Added oldest first, one second apart. The distinct dates leave the sort below only one
    // possible order.
    QStringList identifiers;
    for (int i = 0; i < c.items; ++i)
        identifiers.append(QString::fromStdString(addToLibrary(c.movie, 1'700'000'000'000 + i * 1000, {})));
    // The overlay names the newest items first, although the identifiers are passed oldest first,
    // so the expected names come from a sort by date. With four items the one dated 3000 ms after
    // the first becomes names[0].
    std::vector<PhotoAssetRecord> newestFirst = assets();
    std::sort(newestFirst.begin(), newestFirst.end(),
              [](const auto& a, const auto& b) { return a.creationDateMs > b.creationDateMs; });
    QStringList names;
    for (int i = 0; i < c.lost; ++i)
        names.append(QFileInfo(QString::fromStdString(newestFirst[size_t(i)].path)).fileName());
    // The path is noted before the folder is moved or covered, since the expected message names
    // it.
    const std::string media = m_batch.library()->mediaFolder();
    const std::string away = m_batch.folder().file("away");
    // Declared outside the switch so that the mount lasts through the import and the checks and
    // not just to the end of its case.
    std::optional<test::ScopedBindMount> otherDisk;
    switch (c.loss) {
    case UnreadableLibraryCase::Loss::fileRemoved:
        for (int i = 0; i < c.lost; ++i)
            std::filesystem::remove(newestFirst[size_t(i)].path);
        break;
    case UnreadableLibraryCase::Loss::folderMovedAway:
        std::filesystem::rename(media, away);
        break;
    case UnreadableLibraryCase::Loss::anotherDiskOverIt:
        // The library opens again with an empty disk mounted over its
        // folder: the files lie hidden under it.
        std::filesystem::create_directories(away);
        otherDisk.emplace(away, media);
        if (!otherDisk->mounted())
            GTEST_SKIP() << "bind mounts are not allowed here (the case needs root)";
        openLibrary(PhotoAuthorizationStatus::authorized, false);
        // The library reports the folder as present although its earlier files are hidden, so this
        // state alone does not tell whether an item can be read; the import's message has to
        // explain it.
        ASSERT_EQ(m_batch.library()->mediaFolderState(), PhotoLibrary::MediaFolderState::present)
            << "a disk mounted over the folder takes the saves";
        break;
    }

    auto batch = model(c.movie ? Kind::Video : Kind::Image);
    ASSERT_TRUE(waitFor(batch->importItems(std::nullopt, identifiers)));
    // A library item that lost its file gets no row, be it a photo or a movie, whereas an
    // unreadable photo picked as a file keeps one.
    EXPECT_EQ(batch->rowCount(), c.items - c.lost);
    EXPECT_EQ(ProgressHud::shared().mode(), ProgressHud::Mode::failure);
    EXPECT_EQ(ProgressHud::shared().text(), c.text(names, QString::fromStdString(media)));
    ProgressHud::shared().dismiss();
    EXPECT_EQ(assets().size(), size_t(c.items)) << "the library keeps every entry";
}

using Loss = UnreadableLibraryCase::Loss;
// Each text function builds the whole expected sentence at run time, because the file names and
// the media folder are known only once the library has been filled.
const UnreadableLibraryCase unreadableLibraryCases[] = {
    {"aMovieWhoseFileIsGone", true, 2, 1, Loss::fileRemoved,
     [](const QStringList& names, const QString& media) {
         return QStringLiteral("Cannot read %1: its file is gone from %2").arg(names[0], media);
     }},
    {"aPhotoWhoseFileIsGone", false, 2, 1, Loss::fileRemoved,
     [](const QStringList& names, const QString& media) {
         return QStringLiteral("Cannot read %1: its file is gone from %2").arg(names[0], media);
     }},
    {"photosWhoseFolderIsNotThere", false, 4, 4, Loss::folderMovedAway,
     [](const QStringList& names, const QString& media) {
         return QStringLiteral("Cannot read 4 items (%1, %2, %3 and 1 more): the photo library's folder %4 is not "
                               "there")
             .arg(names[0], names[1], names[2], media);
     }},
    {"moviesHiddenUnderADiskMountedOverTheirFolder", true, 2, 2, Loss::anotherDiskOverIt,
     [](const QStringList& names, const QString& media) {
         // The message names the filesystem that holds the media folder's parent, which is where
         // the hidden files lie. Its mount point differs between machines and is looked up here;
         // "?" stands in when there is none to name.
         const auto above = MediaFolderDisk::Filesystem::of(QFileInfo(media).path().toStdString());
         return QStringLiteral("Cannot read 2 items (%1, %2): a disk is mounted over the photo library's folder %3: "
                               "what was saved there before lies hidden under it (on the filesystem at %4)")
             .arg(names[0], names[1], media, QString::fromStdString(above ? above->mountPoint : "?"));
     }},
};
// googletest needs these names to be unique within the suite and made of letters, digits and
// underscores, so a new case's name has to follow that.
INSTANTIATE_TEST_SUITE_P(Library, UnreadableLibraryItems, ::testing::ValuesIn(unreadableLibraryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An import reports its progress from a worker; the list dismisses the HUD on
// the GUI thread when the import ends. A report still on its way must not
// bring the HUD back for good.
TEST(ProgressHudOrder, AReportFromAWorkerArrivingAfterADismissIsDropped) {
    ProgressHud& hud = ProgressHud::shared();
    std::thread worker([&] { hud.showProgress(0.5, QStringLiteral("2/2")); });
    worker.join();  // queued for the GUI thread, not shown yet
    // The dismiss must come before the events are processed: the report for 0.5 is then older than
    // the dismiss but delivered after it, which is the order under test.
    hud.dismiss();
    QCoreApplication::processEvents();
    EXPECT_FALSE(hud.isVisible());

    // Reports made after the dismiss still show.
    std::thread later([&] { hud.showProgress(0.25, QStringLiteral("1/4")); });
    later.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(hud.isVisible());
    EXPECT_EQ(hud.text(), "1/4");
    hud.dismiss();
}

// With no rows the future is already finished when startTranscoding() returns, so nothing is
// waited for. The total stays 0, with no division by the empty count showing through, and the
// index has no value.
TEST_F(TranscodingListViewModelTest, AnEmptyListReturnsAtOnce) {
    auto batch = model(Kind::Video);
    QFuture<void> run = batch->startTranscoding();
    EXPECT_TRUE(run.isFinished());
    EXPECT_EQ(batch->totalProgress(), 0.0f);
    EXPECT_FALSE(batch->currentTranscodingTaskIndex().has_value());
}

// Two ways for the save to fail after the photo has been converted: the library refuses access, or
// it is open for reading only.
struct SaveFailureCase {
    const char* name;
    PhotoAuthorizationStatus status;
    bool readOnly;
};
void PrintTo(const SaveFailureCase& c, std::ostream* os) { *os << c.name; }

class BatchSaveFailure : public TranscodingListViewModelTest,
                         public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(BatchSaveFailure, FailsTheTaskKeepsTheOutputAndTheOriginal) {
    const std::string original = addToLibrary(false, 1'600'000'000'000, GeoLocation{1, 2, std::nullopt});
    auto batch = model(Kind::Image);
    ASSERT_TRUE(waitFor(batch->importItems(std::nullopt, QStringList{QString::fromStdString(original)})));
    ASSERT_EQ(batch->rowCount(), 1);
    // The library changes only after the import, which needs it readable. The row is therefore
    // sound and the failure comes from the save alone.
    openLibrary(GetParam().status, GetParam().readOnly);
    ASSERT_TRUE(waitFor(batch->startTranscoding()));
    EXPECT_EQ(statuses(*batch), QStringList{"failed"});
    EXPECT_EQ(batch->saveFailures().size(), 1);
    // The converted photo is not lost with the failed save: it waits among the pending captures,
    // outside the batch directory, as the check after clean() shows.
    EXPECT_EQ(PhotoLibraryStorage::pendingCaptures().size(), 1);
    // With true the failed row's original is left out, with false it is listed. This goes with
    // deleteOriginalFiles() below, which must leave that original in place.
    EXPECT_TRUE(batch->localIdentifiers(true).isEmpty());
    EXPECT_EQ(batch->localIdentifiers(false), QStringList{QString::fromStdString(original)});

    // Full rights come back before the deletion, so the original survives because its row failed
    // and not because the library refuses to delete.
    openLibrary(PhotoAuthorizationStatus::authorized, false);
    ASSERT_TRUE(waitFor(batch->deleteOriginalFiles()));
    ASSERT_EQ(assets().size(), 1u);
    EXPECT_EQ(assets()[0].localIdentifier, original);
    // Clearing the batch must not reach the pending capture, which is the only converted copy
    // left.
    batch->clean();
    EXPECT_EQ(PhotoLibraryStorage::pendingCaptures().size(), 1);
}

const SaveFailureCase saveFailureCases[] = {
    {"notAuthorised", PhotoAuthorizationStatus::denied, false},
    {"readOnlyIndex", PhotoAuthorizationStatus::authorized, true},
};
INSTANTIATE_TEST_SUITE_P(Saves, BatchSaveFailure, ::testing::ValuesIn(saveFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscodingListViewModelTest, CleanRemovesOnlyTheBatchsDirectory) {
    // Lies beside the batch's directory in the shared temporary directory, so a clean that removed
    // too much would take it along.
    const QString otherJob = QDir(temporaryDirectory()).filePath("capture-waiting.mov");
    std::ofstream(otherJob.toStdString()) << "another job";
    {
        auto batch = model(Kind::Image, true);
        // No run has been started, so the directory and a leftover output are made by hand to give
        // clean() something to remove.
        QDir().mkpath(batch->batchDirectory());
        std::ofstream((batch->batchDirectory() + "/unsaved.heic").toStdString()) << "output";
        batch->clean();
        EXPECT_FALSE(QFileInfo::exists(batch->batchDirectory()));
        EXPECT_TRUE(QFileInfo::exists(otherJob));
        QDir().mkpath(batch->batchDirectory());
        // Going away cleans too.
        const QString directory = batch->batchDirectory();
        batch.reset();
        EXPECT_FALSE(QFileInfo::exists(directory));
    }
    {
        // With false the leftover directory has to survive the list, the opposite of the block
        // above.
        auto throwaway = model(Kind::Image, false);
        QDir().mkpath(throwaway->batchDirectory());
        const QString directory = throwaway->batchDirectory();
        throwaway.reset();
        EXPECT_TRUE(QFileInfo::exists(directory));
    }
    EXPECT_TRUE(QFileInfo::exists(otherJob));
}

TEST(ProgressHud, OnlyTheProgressDisplayBlocksTouchesAndMessagesGoByThemselves) {
    // A separate overlay and not the shared one, so the short message time set below does not
    // carry over to other tests.
    ProgressHud hud(nullptr);
    hud.setMessageDuration(20);
    hud.showBusy("Importing...");
    EXPECT_TRUE(hud.isVisible());
    EXPECT_FALSE(hud.blocksTouches());
    // join() returns once the report has been queued, not shown, so the mode is still busy until
    // events are processed on this thread.
    std::thread([&hud] { hud.showProgress(0.5, "Importing...1/2"); }).join();
    EXPECT_EQ(hud.mode(), ProgressHud::Mode::busy) << "written on the GUI thread only";
    QCoreApplication::processEvents();
    EXPECT_TRUE(hud.blocksTouches());
    EXPECT_EQ(hud.progress(), 0.5);

    hud.showFailure("Failed");
    // Replaces the failure while its timer of 20 is still running. The 100 spent on events lets
    // that timer run out, and the busy display, which has no time limit, must still be there.
    hud.showBusy("Again");  // a later showing is not dismissed by the message's timer
    test::runEventsFor(100);  // the failure's timer has fired
    EXPECT_EQ(hud.mode(), ProgressHud::Mode::busy);
    hud.showSuccess("Done");
    // Polls up to the hang limit instead of waiting a fixed time, since a busy machine may fire
    // the message's timer late.
    QDeadlineTimer gone(test::kHangMs);
    while (hud.isVisible() && !gone.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(hud.isVisible());
}

// The first argument counts from zero, so item 1 of 5 is the second and reads 2/5.
TEST(ImportProgressText, CountsFromOne) {
    EXPECT_EQ(TranscodingListViewModel::importProgressText(1, 5), "Importing...2/5");
}

}  // namespace
}  // namespace lumo
