// What the window says at the start of what earlier runs left: what
// happened, how many, and the one folder where they are, in a line or two
// however many files and however long their paths; closed, it comes back
// only with something new; and of photos an earlier run was still saving
// when it was ended. And what it says while the quit waits for captures.

#include "navigation/NavigationModel.h"
#include "recording/MovieBuildQueue.h"
#include "shell/AppShell.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <future>

namespace lumo {
namespace {

struct StartCase {
    const char* name;
    QStringList stranded;      // the captures' paths
    QStringList unmadeFolders;  // where each recording's frames wait
    QStringList unsavedFolders;  // where each recording's movie, made and saved nowhere, stays
    const char* said;
    int lostPhotos = 0;  // photos being saved when their run was ended
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

const QString kCache = QStringLiteral("/home/someone/.cache/Lumo/Lumo Stereo Shooter/tmp");
const QString kPending = QStringLiteral("/home/someone/.local/share/Lumo/Lumo Stereo Shooter/pending");

class StartBannerText : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartBannerText, SaysWhatHowManyAndWhere) {
    const StartCase& c = GetParam();
    NavigationModel navigation(false);
    AppShell shell(navigation);
    shell.setStrandedCaptures(c.stranded);
    shell.setUnmadeRecordings(c.unmadeFolders);
    shell.setUnsavedMovies(c.unsavedFolders);
    shell.setLostPhotos(c.lostPhotos);
    EXPECT_EQ(shell.libraryProblem().toStdString(), c.said);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartBannerText,
    ::testing::Values(
        StartCase{"OneCaptureInAShortFolder",
                  {QStringLiteral("/tmp/lumo/20240102030405.JPEG")},
                  {},
                  {},
                  "A capture left by an earlier run could not be saved; it stays in /tmp/lumo"},
        StartCase{"ThreeCapturesInALongFolder",
                  {kCache + "/20240102030405.JPEG", kCache + "/20240102030406.HEIC",
                   kCache + "/.20240102030407.MOV.a1b2c3.part"},
                  {},
                  {},
                  "3 captures left by an earlier run could not be saved; they stay in "
                  "/home/…/Lumo/Lumo Stereo Shooter/tmp"},
        StartCase{"TwoRecordingsInOneFolder",
                  {},
                  {kPending, kPending},
                  {},
                  "2 recordings left by an earlier run could not be made into movies; their frames wait in "
                  "/home/…/Lumo/Lumo Stereo Shooter/pending"},
        StartCase{"ACaptureAndRecordingsInTwoFolders",
                  {kCache + "/20240102030405.JPEG"},
                  {kPending, kCache},
                  {},
                  "A capture and 2 recordings left by an earlier run could not be saved; they stay in /home/someone"},
        StartCase{"CapturesAndARecordingInOneFolder",
                  {kCache + "/20240102030405.JPEG", kCache + "/20240102030406.JPEG"},
                  {kCache},
                  {},
                  "2 captures and a recording left by an earlier run could not be saved; they stay in "
                  "/home/…/Lumo/Lumo Stereo Shooter/tmp"},
        StartCase{"AFolderWhoseNameIsLongerThanALine",
                  {QStringLiteral("/media/a-disk-whose-name-is-far-longer-than-a-line-of-the-window/"
                                  "20240102030405.JPEG")},
                  {},
                  {},
                  "A capture left by an earlier run could not be saved; it stays in "
                  "/media/a-disk-whose…a-line-of-the-window"},
        StartCase{"ARecordingWhoseMovieStays",
                  {},
                  {},
                  {kCache},
                  "A recording left by an earlier run could not be saved; its movie stays in "
                  "/home/…/Lumo/Lumo Stereo Shooter/tmp"},
        StartCase{"TwoRecordingsWhoseMoviesStay",
                  {},
                  {},
                  {kCache, kCache},
                  "2 recordings left by an earlier run could not be saved; their movies stay in "
                  "/home/…/Lumo/Lumo Stereo Shooter/tmp"},
        StartCase{"ARecordingWhoseMovieStaysAndOneWhoseFramesWait",
                  {},
                  {kPending},
                  {kCache},
                  "2 recordings left by an earlier run could not be saved; they stay in /home/someone"},
        StartCase{"ACaptureAndARecordingWhoseMovieStays",
                  {kCache + "/20240102030405.JPEG"},
                  {},
                  {kCache},
                  "A capture and a recording left by an earlier run could not be saved; they stay in "
                  "/home/…/Lumo/Lumo Stereo Shooter/tmp"},
        StartCase{"APhotoBeingSavedAtTheEnd",
                  {},
                  {},
                  {},
                  "A photo being saved when the program was ended could not be recovered",
                  1},
        StartCase{"ACaptureAndPhotosBeingSavedAtTheEnd",
                  {QStringLiteral("/tmp/lumo/20240102030405.JPEG")},
                  {},
                  {},
                  "A capture left by an earlier run could not be saved; it stays in /tmp/lumo\n"
                  "2 photos being saved when the program was ended could not be recovered",
                  2}),
    [](const auto& info) { return std::string(info.param.name); });

// Closed by the user, the banner stays closed while what it says stays or
// goes, and comes back with a sentence it did not hold when it was closed
// (a recovery that ends after the close), saying all of it again.
TEST(StartBanner, ClosedComesBackOnlyWithASentenceItDidNotHold) {
    NavigationModel navigation(false);
    AppShell shell(navigation);
    const QStringList capture{QStringLiteral("/tmp/lumo/20240102030405.JPEG")};
    shell.setStrandedCaptures(capture);
    shell.closeLibraryProblem();
    ASSERT_TRUE(shell.libraryProblemClosed());

    shell.setStrandedCaptures(capture);
    EXPECT_TRUE(shell.libraryProblemClosed()) << "said again as it was";
    shell.setStrandedCaptures({});
    EXPECT_TRUE(shell.libraryProblemClosed()) << "what it said went";
    shell.setStrandedCaptures(capture);
    EXPECT_TRUE(shell.libraryProblemClosed()) << "what it said when it was closed, back";

    shell.setUnsavedMovies({QStringLiteral("/tmp/lumo")});
    EXPECT_FALSE(shell.libraryProblemClosed()) << "a sentence that came after the close is not shown";
    EXPECT_EQ(shell.libraryProblem().toStdString(),
              "A capture and a recording left by an earlier run could not be saved; they stay in /tmp/lumo");
}

TEST(ClosingNotice, SaysHowManyPhotosTheQuitWaitsFor) {
    const std::pair<int, const char*> rows[] = {
        {0, ""},
        {1, "Saving 1 photo before closing…"},
        {3, "Saving 3 photos before closing…"},
        {0, ""},
    };
    NavigationModel navigation(false);
    AppShell shell(navigation);
    for (const auto& [photos, said] : rows) {
        SCOPED_TRACE(photos);
        shell.setPhotosBeforeClosing(photos);
        EXPECT_EQ(shell.closingNotice().toStdString(), said);
    }
}

// What the status strip says while the quit waits: the video and how far
// its movie is (a percent only while the movie is made), the photos' count
// with it, and captures of an earlier run being recovered when nothing else
// is waited for.
TEST(ClosingNotice, SaysWhatTheQuitSavesAndHowFar) {
    struct Row {
        int photos;
        bool video;
        bool waiting;
        const char* said;
    };
    const Row stopping[] = {
        {0, false, false, ""},
        {0, false, true, "Saving captures before closing…"},
        {0, true, true, "Saving video… before closing…"},
        {1, true, true, "Saving video… and 1 photo before closing…"},
        {2, true, true, "Saving video… and 2 photos before closing…"},
        {2, false, true, "Saving 2 photos before closing…"},
        {1, false, true, "Saving 1 photo before closing…"},
    };
    const Row making[] = {
        {0, true, true, "Saving video… 40% before closing…"},
        {1, true, true, "Saving video… 40% and 1 photo before closing…"},
        {3, true, true, "Saving video… 40% and 3 photos before closing…"},
        {3, false, true, "Saving 3 photos before closing…"},
        {0, false, false, ""},
    };
    NavigationModel navigation(false);
    AppShell shell(navigation);
    int changes = 0;
    QObject::connect(&shell, &AppShell::closingNoticeChanged, [&changes] { ++changes; });
    const auto check = [&shell](const Row& row) {
        SCOPED_TRACE(row.said);
        shell.setPhotosBeforeClosing(row.photos);
        shell.setVideoBeforeClosing(row.video);
        shell.setWaitingToClose(row.waiting);
        EXPECT_EQ(shell.closingNotice().toStdString(), row.said);
    };
    for (const Row& row : stopping)
        check(row);

    // A movie being made, held at 40%.
    MovieBuildQueue& builds = MovieBuildQueue::shared();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> reached;
    builds.enqueue([released, &reached](const MovieBuildQueue::Progress& progress) {
        progress(0.4);
        reached.set_value();
        released.wait();
    });
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::milliseconds(test::kHangMs)), std::future_status::ready);
    for (const Row& row : making)
        check(row);

    // The movie's progress changes what is said while the quit waits for it.
    shell.setVideoBeforeClosing(true);
    QCoreApplication::processEvents();  // what the build said so far
    const int before = changes;
    release.set_value();
    // Heard on this thread's event loop, as the window hears it.
    const auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < test::kHangMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    ASSERT_TRUE(waitFor([&builds] { return !builds.busy(); }));
    EXPECT_TRUE(waitFor([&changes, before] { return changes > before; }));
    EXPECT_EQ(shell.closingNotice().toStdString(), "Saving video… before closing…");
}

}  // namespace
}  // namespace lumo
