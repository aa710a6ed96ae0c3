// The delegate's answers: portrait from launch on, the orientation lock's
// mask at every question, and termination saving the holder's record,
// saying what it waits for (the video, how many photos), and emptying only the application's
// temporary directory (and not even that while another copy of the
// application holds the photo library).

#include "app/support/SettingsHolderFixture.h"
#include "capture/support/FilmedRecording.h"
#include "saving/CaptureRecovery.h"
#include "saving/CaptureSaveTracker.h"
#include "saving/PhotoLibraryStorage.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "photos/PhotoLibrary.h"
#include "recording/MovieBuildQueue.h"
#include "recording/MovieRecorder.h"
#include "recording/RecordingSpool.h"
#include "settings/SettingsStorage.h"
#include "shell/AppDelegate.h"
#include "support/LibraryMediaFixtures.h"
#include "support/MovieProbe.h"
#include "support/SyntheticStereoCamera.h"
#include "system/OrientationLock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// A core application for the events a termination handles, while the object
// lives, unless one runs already.
class ApplicationIfNone {
public:
    ApplicationIfNone() {
        if (!QCoreApplication::instance())
            m_application.emplace(m_argc, m_argv);
    }

private:
    int m_argc = 1;
    char m_name[15] = "app_shell_test";
    char* m_argv[2] = {m_name, nullptr};
    std::optional<QCoreApplication> m_application;
};

TEST(AppDelegate, LocksPortraitAtLaunchAndAnswersTheLocksMask) {
    OrientationLock::setMask(OrientationLock::kAll);
    AppDelegate delegate;
    EXPECT_EQ(delegate.supportedInterfaceOrientations(nullptr), OrientationLock::kAll)
        << "all orientations before launching has finished";

    for (const QVariantMap& options : {QVariantMap{}, QVariantMap{{"url", "lumo://open"}}}) {
        OrientationLock::setMask(OrientationLock::kAll);
        EXPECT_TRUE(delegate.applicationDidFinishLaunching(options));
        EXPECT_EQ(delegate.supportedInterfaceOrientations(nullptr), OrientationLock::kPortrait);
    }
    // A screen that locks landscape for a while is answered as it is.
    OrientationLock::lock(OrientationLock::kLandscape, false);
    EXPECT_EQ(delegate.supportedInterfaceOrientations(nullptr), OrientationLock::kLandscape);
    OrientationLock::restore(false);
    EXPECT_EQ(delegate.supportedInterfaceOrientations(nullptr), OrientationLock::kPortrait);
}

TEST(AppDelegate, TerminationSavesTheRecordAndEmptiesTheTemporaryDirectory) {
    test::SettingsHolderFixture settings(QStringLiteral("iPhone16,2"));
    // The holder's record as it is at termination, never stored so far.
    SettingsModel changed = settings.holder().settings();
    changed.directlyLaunchCamera = true;
    settings.store().remove(QString::fromLatin1(SettingsStorage::kSettingsKey));
    settings.holder().setSettings(changed);
    settings.store().remove(QString::fromLatin1(SettingsStorage::kSettingsKey));

    const fs::path temporary = settings.folder().path() / "app-tmp";
    const fs::path shared = settings.folder().path() / "shared-tmp";
    fs::create_directories(temporary / "batch-1");
    fs::create_directories(shared);
    std::ofstream(temporary / "batch-1" / "out.mov") << "x";
    fs::last_write_time(temporary / "batch-1" / "out.mov", fs::file_time_type::clock::now() - std::chrono::hours(1));
    std::ofstream(shared / "other-program.txt") << "x";
    fs::create_symlink(shared / "other-program.txt", temporary / "link");
    // A capture closed a moment ago, whose move into the library is about to begin.
    std::ofstream(temporary / "20240102030405.MOV") << "x";

    AppDelegate delegate({&settings.holder(), QString::fromStdString(temporary.string())});
    delegate.applicationWillTerminate();
    std::error_code ec;

    ASSERT_TRUE(settings.store().contains(QString::fromLatin1(SettingsStorage::kSettingsKey)));
    EXPECT_EQ(settings.storedRecord(), settings.holder().settings());
    EXPECT_TRUE(settings.storedRecord().directlyLaunchCamera);
    EXPECT_TRUE(fs::is_directory(temporary));
    EXPECT_FALSE(fs::exists(temporary / "batch-1"));
    EXPECT_FALSE(fs::exists(temporary / "link", ec) || fs::is_symlink(temporary / "link"));
    EXPECT_TRUE(fs::exists(temporary / "20240102030405.MOV")) << "a capture about to be saved is not lost";
    EXPECT_TRUE(fs::exists(shared / "other-program.txt"));
    EXPECT_TRUE(delegate.cleaning().ok());

    // Once only: a second call (a second signal, a second quit) does nothing.
    std::ofstream(temporary / "later.mov") << "x";
    fs::last_write_time(temporary / "later.mov", fs::file_time_type::clock::now() - std::chrono::hours(1));
    delegate.applicationWillTerminate();
    EXPECT_TRUE(fs::exists(temporary / "later.mov"));
}

// A capture on its way into the library when the application ends: the
// recording is asked to stop, and its save (which needs the GUI thread for a
// step, as the permission kit's answer does) runs to the end before the
// temporary directory is emptied.
TEST(AppDelegate, TerminationStopsTheRecordingAndWaitsForItsSave) {
    const ApplicationIfNone application;
    test::SettingsHolderFixture settings(QStringLiteral("iPhone16,2"));
    const fs::path temporary = settings.folder().path() / "app-tmp";
    const fs::path library = settings.folder().path() / "library";
    fs::create_directories(temporary);
    fs::create_directories(library);
    const fs::path movie = temporary / "20240102030405.MOV";
    std::ofstream(movie) << "movie";
    fs::last_write_time(movie, fs::file_time_type::clock::now() - std::chrono::hours(1));

    CaptureSaveTracker saves;
    std::thread saver;
    bool stopped = false;
    CaptureSaveTracker::Job recording;
    recording = saves.begin(QStringLiteral("recording"), [&] {
        stopped = true;
        // The movie is finished on a worker, which needs one step on the GUI thread before it moves the file.
        saver = std::thread([&, job = recording] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::promise<void> answered;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { answered.set_value(); },
                                      Qt::QueuedConnection);
            answered.get_future().wait();
            fs::rename(movie, library / movie.filename());
            job.finish();
        });
    });

    AppDelegate::Environment environment{&settings.holder(), QString::fromStdString(temporary.string())};
    environment.saves = &saves;
    environment.saveWaitMs = 60000;
    AppDelegate delegate(environment);
    delegate.applicationWillTerminate();
    saver.join();

    EXPECT_TRUE(stopped);
    EXPECT_EQ(saves.pendingCount(), 0);
    std::ifstream saved(library / movie.filename());
    std::string content;
    saved >> content;
    EXPECT_EQ(content, "movie") << "the capture reached the library";
    EXPECT_TRUE(fs::is_empty(temporary));
}

// A recording whose movie cannot take its capture name (a file of someone
// else's lies there by then): the window says the movie stays under the name
// no capture has and is saved at the next start. The quit keeps it, and the
// next start saves it: one movie, with every frame filmed, in order.
TEST(AppDelegate, TerminationKeepsTheMovieARecordingSaysIsSavedAtTheNextStart) {
    test::SettingsHolderFixture settings(QStringLiteral("iPhone16,2"));
    const fs::path temporary = settings.folder().path() / "app-tmp";
    const fs::path pending = settings.folder().path() / "pending";
    fs::create_directories(temporary);
    PhotoLibrary::Options options;
    options.folder = (settings.folder().path() / "library").string();
    options.authorization = std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
    const auto library = PhotoLibrary::open(options);
    ASSERT_TRUE(library.ok()) << library.error().description;
    PhotoLibraryStorage::setLibrary(library.value());
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString(pending.string()));
    struct Restore {
        ~Restore() {
            PhotoLibraryStorage::setLibrary(nullptr);
            PhotoLibraryStorage::setPendingFolder({});
        }
    } restore;

    const fs::path movie = temporary / "20240102030405.MOV";
    std::ofstream(movie).flush();  // the empty file the camera makes for the name
    const QString moviePath = QString::fromStdString(movie.string());
    const QString unnamed = MovieRecorder::unnamedMoviePath(moviePath);
    test::Filming filming;
    filming.watcher = [&](MovieRecorder::HandOnStep step) {
        if (step == MovieRecorder::HandOnStep::Recorded)
            std::ofstream(movie) << "a file of someone else's";
    };
    const RecordingOutcome outcome = test::filmRecording(moviePath, filming);
    ASSERT_EQ(outcome.result, RecordingOutcome::Result::Failed) << outcome.message().toStdString();
    EXPECT_TRUE(outcome.message().contains(QStringLiteral("the movie stays at ") + unnamed) &&
                outcome.message().contains(QStringLiteral("is saved at the next start")))
        << outcome.message().toStdString();

    // The quit, a while later.
    AppDelegate::Environment environment{&settings.holder(), QString::fromStdString(temporary.string())};
    environment.recentFileMs = 0;
    AppDelegate(environment).applicationWillTerminate();
    EXPECT_TRUE(QFileInfo::exists(unnamed)) << "the quit removed the movie it was told to keep";

    // The next start.
    CaptureRecovery recovery(QString::fromStdString(temporary.string()), nullptr, 0);
    recovery.start();
    recovery.waitForDone();
    EXPECT_TRUE(recovery.unmade().isEmpty()) << recovery.unmade()[0].why.toStdString();
    PhotoFetchOptions videos;
    videos.mediaType = PhotoMediaType::video;
    const auto saved = library.value()->fetchAssets(videos).value();
    ASSERT_EQ(saved.size(), 1u) << "the recording is lost";
    EXPECT_EQ(fs::path(saved[0].path).filename(), "20240102030405.MOV");
    const auto views = test::decodeAllViews(saved[0].path);
    ASSERT_EQ(views.size(), 2u);
    for (const auto& [viewId, frames] : views) {
        ASSERT_EQ(frames.size(), 8u) << "view " << viewId;
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(test::SyntheticStereoCamera::identify(frames[i].bgra.data(), frames[i].width, frames[i].height,
                                                            size_t(frames[i].width) * 4)
                          .frame,
                      int(i));
    }
    EXPECT_FALSE(QFileInfo::exists(unnamed));
    for (const auto& entry : fs::directory_iterator(pending))
        EXPECT_NE(entry.path().extension(), RecordingSpool::kSuffix) << "the frames of a saved movie go";
}

// While termination waits, it says how many photos are still on their way,
// as each one is saved, and none once it waits no more (a recording's save
// is waited for, and not counted).
TEST(AppDelegate, TerminationSaysHowManyPhotosItWaitsFor) {
    const ApplicationIfNone application;
    test::SettingsHolderFixture settings(QStringLiteral("iPhone16,2"));
    CaptureSaveTracker saves;
    std::vector<CaptureSaveTracker::Job> jobs{saves.begin(QStringLiteral("recording")),
                                              saves.begin(QStringLiteral("stereo photo"), {},
                                                          CaptureSaveTracker::Kind::photo),
                                              saves.begin(QStringLiteral("2D photo"), {},
                                                          CaptureSaveTracker::Kind::photo)};

    AppDelegate::Environment environment{&settings.holder(),
                                         QString::fromStdString((settings.folder().path() / "app-tmp").string())};
    environment.saves = &saves;
    environment.saveWaitMs = 60000;
    AppDelegate delegate(environment);
    std::vector<int> said;
    // Each count said lets the next job end: a photo, the other, then the recording.
    QObject::connect(&delegate, &AppDelegate::photosBeforeClosingChanged, [&](int photos) {
        said.push_back(photos);
        if (!jobs.empty()) {
            jobs.back().finish();
            jobs.pop_back();
        }
    });
    delegate.applicationWillTerminate();

    EXPECT_EQ(said, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(saves.pendingCount(), 0);
}

// While termination waits for a recording (its stop, its movie's making
// and save), it says so, with the photos beside it, and that it waits at
// all, from the first capture it waits for until it waits no more: the
// window stays, and its screens take nothing, for exactly that long.
TEST(AppDelegate, TerminationSaysItSavesTheVideoUntilItIsSaved) {
    const ApplicationIfNone application;
    test::SettingsHolderFixture settings(QStringLiteral("iPhone16,2"));
    CaptureSaveTracker saves;
    std::vector<CaptureSaveTracker::Job> jobs{
        saves.begin(QStringLiteral("recording"), {}, CaptureSaveTracker::Kind::recording),
        saves.begin(QStringLiteral("stereo photo"), {}, CaptureSaveTracker::Kind::photo)};
    AppDelegate::Environment environment{&settings.holder(),
                                         QString::fromStdString((settings.folder().path() / "app-tmp").string())};
    environment.saves = &saves;
    environment.saveWaitMs = 60000;
    AppDelegate delegate(environment);
    std::vector<std::string> said;
    const auto finishLast = [&jobs] {
        if (!jobs.empty()) {
            jobs.back().finish();
            jobs.pop_back();
        }
    };
    // Once the waiting is said, the photo is saved; once no photo is left, the video.
    QObject::connect(&delegate, &AppDelegate::photosBeforeClosingChanged, [&](int photos) {
        said.push_back("photos " + std::to_string(photos));
        if (photos == 0)
            finishLast();
    });
    QObject::connect(&delegate, &AppDelegate::videoBeforeClosingChanged,
                     [&](bool saving) { said.push_back(saving ? "video" : "no video"); });
    QObject::connect(&delegate, &AppDelegate::waitingBeforeClosingChanged, [&](bool waiting) {
        said.push_back(waiting ? "waiting" : "done");
        if (waiting)
            finishLast();
    });
    delegate.applicationWillTerminate();

    EXPECT_EQ(said, (std::vector<std::string>{"photos 1", "video", "waiting", "photos 0", "no video", "done"}));
    EXPECT_EQ(saves.pendingCount(), 0);
}

// A movie still being made with no capture left to wait for (its
// recording's save ended): termination waits for it saying that it saves
// the video, and says it waits no more only once the movie is made.
TEST(AppDelegate, TerminationSaysItSavesAMovieBeingMadeUntilItIsMade) {
    const ApplicationIfNone application;
    test::SettingsHolderFixture settings(QStringLiteral("iPhone16,2"));
    CaptureSaveTracker saves;
    AppDelegate::Environment environment{&settings.holder(),
                                         QString::fromStdString((settings.folder().path() / "app-tmp").string())};
    environment.saves = &saves;
    AppDelegate delegate(environment);
    MovieBuildQueue& builds = MovieBuildQueue::shared();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    builds.enqueue([released](const MovieBuildQueue::Progress&) { released.wait(); });
    std::vector<std::string> said;
    QObject::connect(&delegate, &AppDelegate::videoBeforeClosingChanged, [&](bool saving) {
        said.push_back(saving ? "video" : "no video");
        if (saving)
            release.set_value();
    });
    QObject::connect(&delegate, &AppDelegate::waitingBeforeClosingChanged, [&](bool waiting) {
        said.push_back(waiting ? "waiting" : builds.busy() ? "done while the movie is made" : "done");
    });
    delegate.applicationWillTerminate();

    EXPECT_EQ(said, (std::vector<std::string>{"video", "waiting", "no video", "done"}));
    EXPECT_FALSE(builds.busy());
}

TEST(AppDelegate, TerminationStillSavesWhenTheDirectoryCannotBeEmptied) {
    test::SettingsHolderFixture settings(QStringLiteral("iPhone16,2"));
    const fs::path elsewhere = settings.folder().path() / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "keep.txt") << "x";
    const fs::path temporary = settings.folder().path() / "app-tmp";
    fs::create_directory_symlink(elsewhere, temporary);
    settings.store().remove(QString::fromLatin1(SettingsStorage::kSettingsKey));

    AppDelegate delegate({&settings.holder(), QString::fromStdString(temporary.string())});
    delegate.applicationWillTerminate();

    ASSERT_TRUE(settings.store().contains(QString::fromLatin1(SettingsStorage::kSettingsKey)));
    EXPECT_EQ(settings.storedRecord(), settings.holder().settings());
    EXPECT_FALSE(delegate.cleaning().ok());
    EXPECT_TRUE(fs::exists(elsewhere / "keep.txt"));
}

// Quitting does not wait for the library's folder sync, which may take long
// over many new files and would hold the library from the next start: it
// stops at its next file.
TEST(AppDelegate, TerminationStopsTheLibrarysFolderSync) {
    constexpr int64_t kFiles = 300;
    test::SettingsHolderFixture settings(QStringLiteral("iPhone16,2"));
    const fs::path root = settings.folder().path();
    PhotoLibrary::Options options;
    options.folder = (root / "data").string();
    options.mediaFolder = (root / "Pictures").string();
    options.syncInBackground = true;
    fs::create_directories(options.mediaFolder);
    const fs::path first = fs::path(options.mediaFolder) / "photo-0000.JPG";
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, first.string()), "");
    for (int64_t i = 1; i < kFiles; ++i)
        fs::copy_file(first, fs::path(options.mediaFolder) / ("photo-" + std::to_string(10000 + i) + ".JPG"));
    PhotoLibrary::setSharedOptions(options);
    auto library = PhotoLibrary::shared().value();

    AppDelegate delegate({&settings.holder(), QString::fromStdString((root / "app-tmp").string())});
    delegate.applicationWillTerminate();
    auto waited = std::async(std::launch::async, [library] { library->waitForMediaSync(); });
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_LT(library->countAssets({}).value(), kFiles) << "the sync went on to its end";

    library.reset();
    PhotoLibrary::setSharedOptions(PhotoLibrary::Options{});
}

}  // namespace
}  // namespace lumo
