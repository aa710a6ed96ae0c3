// What a crash left behind comes back: captures in the temporary directory
// go into the library when whole, else into the pending folder under their
// capture names; pending captures are tried again at start-up and when
// access to the library is granted, never by asking for it.

#include "PermissionsKit/PermissionPlatform.h"
#include "capture/support/FilmedRecording.h"
#include "capture/support/HostileSpool.h"
#include "capture/support/ManualClock.h"
#include "saving/CaptureFolder.h"
#include "saving/CaptureRecovery.h"
#include "saving/CaptureSaveTracker.h"
#include "saving/PhotoLibraryStorage.h"
#include "photos/FileMover.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "files/StandardPaths.h"
#include "image/ImageDestination.h"
#include "image/ImageSource.h"
#include "saving/TemporaryOutputNames.h"
#include "orientation/VideoTransform.h"
#include "photos/PhotoLibrary.h"
#include "recording/MovieRecorder.h"
#include "recording/RecordingSpool.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"
#include "support/ConsoleCapture.h"
#include "support/HangBound.h"
#include "support/HeldGate.h"
#include "support/LibraryHeldElsewhere.h"
#include "support/LibraryMediaFixtures.h"
#include "support/MovieProbe.h"
#include "support/PrivateMount.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::ConsoleCapture;
using test::LibraryFixture;

// Open to the process, yet refuses the save it is asked for: `atSave` runs
// first, the moment a save begins.
class RefusingAuthorization final : public PhotoLibraryAuthorization {
public:
    explicit RefusingAuthorization(std::function<void()> atSave) : m_atSave(std::move(atSave)) {}
    PhotoAuthorizationStatus status(PhotoAccessLevel) const override { return PhotoAuthorizationStatus::authorized; }
    void request(PhotoAccessLevel, std::function<void(PhotoAuthorizationStatus)> handler) override {
        m_atSave();
        handler(PhotoAuthorizationStatus::denied);
    }

private:
    std::function<void()> m_atSave;
};

class RecoveryFixture : public testing::Test {
protected:
    void SetUp() override {
        PhotoLibrary::Options options;
        options.folder = m_folder.file("library");
        options.authorization = m_authorization;
        m_library = PhotoLibrary::open(options).value();
        PhotoLibraryStorage::setLibrary(m_library);
        PhotoLibraryStorage::setPendingFolder(pendingFolder());
        fs::create_directories(temporary());
    }
    void TearDown() override {
        PhotoLibraryStorage::setLibrary(nullptr);
        PhotoLibraryStorage::setPendingFolder({});
    }

    fs::path temporary() const { return m_folder.path() / "tmp"; }
    QString temporaryDirectory() const { return QString::fromStdString(temporary().string()); }
    QString pendingFolder() const { return QString::fromStdString(m_folder.file("pending")); }
    QStringList pendingNames() const { return QDir(pendingFolder()).entryList(QDir::Files, QDir::Name); }
    int64_t rows() const { return m_library->countAssets({}).value(); }
    // A clean slate for a table's next case: nothing in the library, nothing left or pending.
    void startAfresh() {
        const auto records = m_library->fetchAssets({}).value();
        for (const auto& record : records)
            ASSERT_TRUE(m_library->deleteAssets({record.localIdentifier}).ok());
        fs::remove_all(temporary());
        fs::remove_all(m_folder.file("pending"));
        fs::create_directories(temporary());
    }

    // Recovery as the application starts it, through its first round.
    void startAndWait(CaptureRecovery& recovery) const {
        waitUntilKeptFramesAreLetGo();
        recovery.start();
        recovery.waitForDone();
    }
    // A start is a process of its own: by then this one's recordings and
    // rounds have let go of the kept frames they held open (a movie's build
    // lets go of them once its encoder is gone, after telling its outcome).
    void waitUntilKeptFramesAreLetGo() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (const QString& folder : {temporaryDirectory(), pendingFolder()}) {
            for (const QFileInfo& spool : QDir(folder).entryInfoList({QStringLiteral("*.frames")}, QDir::Files)) {
                const int fd = ::open(QFile::encodeName(spool.absoluteFilePath()).constData(), O_RDONLY | O_CLOEXEC);
                while (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (fd >= 0)
                    ::close(fd);
            }
        }
    }
    // The user grants access to the library: the permission kit tells, and recovery runs again.
    void grantAndWait(CaptureRecovery& recovery) {
        m_authorization->setStatus(PhotoAuthorizationStatus::authorized);
        emit PermissionPlatform::shared().statusesChanged();
        recovery.waitForDone();
    }

    // A file as an earlier run left it, an hour old unless `recent`.
    fs::path leave(const std::string& name, const std::string& content, bool recent = false) {
        const fs::path path = temporary() / name;
        std::ofstream(path, std::ios::binary) << content;
        if (!recent)
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return path;
    }
    std::string bytesOf(LibraryFixture fixture) {
        const std::string scratch = m_folder.file(std::string("fixture-") + test::fixtureName(fixture));
        EXPECT_EQ(test::writeLibraryFixture(fixture, scratch), "");
        return test::readFileBytes(scratch);
    }
    fs::path leave(const std::string& name, LibraryFixture fixture) { return leave(name, bytesOf(fixture)); }

    // The library opened again, failing as `faults` say.
    void reopenLibrary(FileMover::Faults faults = {}) {
        PhotoLibraryStorage::setLibrary(nullptr);
        m_library.reset();
        PhotoLibrary::Options options;
        options.folder = m_folder.file("library");
        options.authorization = m_authorization;
        options.faults = faults;
        auto opened = PhotoLibrary::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        m_library = opened.value();
        PhotoLibraryStorage::setLibrary(m_library);
    }

    test::TemporaryDirectory m_folder;
    std::shared_ptr<FixedPhotoLibraryAuthorization> m_authorization =
        std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
    std::shared_ptr<PhotoLibrary> m_library;
};

TEST(CaptureRecovery, KnowsTheCaptureNamesOfTheTemporaryDirectory) {
    const std::pair<const char*, const char*> rows[] = {
        {"20240102030405.MOV", "20240102030405.MOV"},
        {"20240102030405-3.HEIC", "20240102030405-3.HEIC"},
        {".20240102030405.MOV.a1b2c3d4.part", "20240102030405.MOV"},
        {".20240102030405-1.MP4.zz9.part", "20240102030405-1.MP4"},
        {"20240102030405.mov", ""},           // not a name we give
        {"2024010203040.MOV", ""},            // one digit short
        {"batch-1.MOV", ""},
        {"20240102030405.MOV.part", ""},      // not the writer's form
        {".20240102030405.MOV.part", ""},
        {"thumbnail-20240102030405.HEIC", ""},
    };
    for (const auto& [name, capture] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CaptureRecovery::captureName(QString::fromLatin1(name)), QString::fromLatin1(capture));
    }
}

TEST_F(RecoveryFixture, WholeLeftoversGoInAndTheOthersWaitInThePendingFolder) {
    struct Case {
        const char* access;
        PhotoAuthorizationStatus status;
        int saved;
        QStringList pending;
    };
    const Case cases[] = {
        {"granted", PhotoAuthorizationStatus::authorized, 2,
         {"20240102030406.MOV", "20240102030407.HEIC", "20240102030408.MOV"}},
        {"not yet granted", PhotoAuthorizationStatus::notDetermined, 0,
         {"20240102030404.HEIC", "20240102030405.MOV", "20240102030406.MOV", "20240102030407.HEIC",
          "20240102030408.MOV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        leave("20240102030404.HEIC", LibraryFixture::StereoHeic);
        leave("20240102030405.MOV", LibraryFixture::TwoViewMovie);
        // A movie the writer never finished: its header comes last and is missing.
        const std::string cut = bytesOf(LibraryFixture::TwoViewMovie).substr(0, 4000);
        leave(".20240102030406.MOV.k2j4h5g6.part", cut);
        leave("20240102030406.MOV", "");  // the name it was to take, still empty
        leave("20240102030407.HEIC", "not a picture");
        leave("20240102030408.MOV", std::string(100, '\0'));
        leave("20240102030409.MOV", LibraryFixture::FlatMovie);
        fs::last_write_time(temporary() / "20240102030409.MOV", fs::file_time_type::clock::now());  // still written
        leave("export.MOV", LibraryFixture::FlatMovie);
        leave("notes.txt", "x");

        // Recent for far longer than any step of a busy machine takes.
        constexpr int kRecentMs = 10 * 60 * 1000;
        const auto outcome = CaptureRecovery::recoverLeftovers(temporaryDirectory(), c.status, kRecentMs);
        EXPECT_EQ(outcome.saved, c.saved);
        EXPECT_EQ(rows(), c.saved);
        EXPECT_EQ(pendingNames(), c.pending);
        EXPECT_EQ(test::readFileBytes(m_folder.file("pending/20240102030406.MOV")), cut)
            << "the cut recording is kept whole, under its capture name";
        for (const char* untouched : {"20240102030406.MOV", "20240102030409.MOV", "export.MOV", "notes.txt"})
            EXPECT_TRUE(fs::exists(temporary() / untouched)) << untouched;

        startAfresh();
    }
}

TEST_F(RecoveryFixture, PendingCapturesAreRetriedAtStartAndWhenAccessIsGranted) {
    fs::create_directories(m_folder.file("pending"));
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, m_folder.file("pending/20240102030405.JPEG")), "");
    leave("20240102030406.MOV", LibraryFixture::TwoViewMovie);

    // Not yet granted: nothing goes in.
    m_authorization->setStatus(PhotoAuthorizationStatus::notDetermined);
    CaptureRecovery recovery(temporaryDirectory());
    QSignalSpy finished(&recovery, &CaptureRecovery::finished);
    startAndWait(recovery);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toInt(), 0);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(pendingNames(), (QStringList{"20240102030405.JPEG", "20240102030406.MOV"}));

    // A change that grants nothing retries nothing; the grant retries all.
    emit PermissionPlatform::shared().statusesChanged();
    EXPECT_EQ(finished.count(), 1);
    grantAndWait(recovery);
    ASSERT_EQ(finished.count(), 2);
    EXPECT_EQ(finished[1][0].toInt(), 2);
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(pendingNames().isEmpty());
    EXPECT_EQ(CaptureSaveTracker::shared().pendingCount(), 0);
}

// A grant (access taken away and given again) while a round over the
// pending folder saves its captures (the media folder back) waits for that
// round to end: no capture is saved by two rounds at once. The grant's
// round runs after it.
TEST_F(RecoveryFixture, AGrantWhileARetrySavesWaitsForItsEnd) {
    CaptureRecovery recovery(temporaryDirectory());
    QSignalSpy finished(&recovery, &CaptureRecovery::finished);
    startAndWait(recovery);
    ASSERT_EQ(finished.count(), 1);
    fs::create_directories(m_folder.file("pending"));
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, m_folder.file("pending/20240102030405.JPEG")), "");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, m_folder.file("pending/20240102030406.HEIC")),
              "");

    // The retry's first save is held once it is in.
    std::promise<void> saving;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> saves{0};
    const uint64_t observer = m_library->addChangeObserver([&](const PhotoLibraryChange& change) {
        if (!change.inserted.empty() && saves++ == 0) {
            saving.set_value();
            released.wait_for(test::kHang);
        }
    });
    recovery.retryPending();
    ASSERT_EQ(saving.get_future().wait_for(test::kHang), std::future_status::ready) << "the retry saves nothing";
    m_authorization->setStatus(PhotoAuthorizationStatus::denied);
    emit PermissionPlatform::shared().statusesChanged();
    m_authorization->setStatus(PhotoAuthorizationStatus::authorized);
    emit PermissionPlatform::shared().statusesChanged();
    EXPECT_EQ(CaptureSaveTracker::shared().pending().join(QStringLiteral(", ")).toStdString(), "recovering captures")
        << "the grant's round runs beside the retry";
    release.set_value();
    recovery.waitForDone();
    m_library->removeChangeObserver(observer);

    ASSERT_EQ(finished.count(), 3) << "the grant's round ran after the retry";
    EXPECT_EQ(finished[1][0].toInt(), 2);
    EXPECT_EQ(finished[2][0].toInt(), 0);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(saves.load(), 2);
    EXPECT_TRUE(pendingNames().isEmpty());
    EXPECT_EQ(CaptureSaveTracker::shared().pendingCount(), 0);
}

// A photo is held in its process's memory until its file is written: one
// whose process was ended before left only its empty name and the file its
// encoder began (empty, or cut short). The start counts each such photo
// lost, once, and what it left goes; a photo written whole is recovered, and
// a movie's empty name is left to the exit's clean-up as before.
TEST_F(RecoveryFixture, APhotoEndedBeforeItWasWrittenIsCountedLostOnce) {
    leave("20240102030405.HEIC", "");
    leave(".20240102030405.HEIC.Ab12Cd", "");
    leave("20240102030406.HEIC", "");  // its encoder had not begun
    leave("20240102030407.HEIC", "");
    leave(".20240102030407.HEIC.x9Y8z7", bytesOf(LibraryFixture::StereoHeic).substr(0, 300));
    leave("20240102030408.HEIC", LibraryFixture::StereoHeic);
    leave("20240102030409.MOV", "");

    CaptureRecovery recovery(temporaryDirectory());
    QSignalSpy lost(&recovery, &CaptureRecovery::lostPhotosChanged);
    startAndWait(recovery);
    EXPECT_EQ(recovery.lostPhotos(), 3);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(QDir(temporaryDirectory()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList{"20240102030409.MOV"});

    CaptureRecovery next(temporaryDirectory());
    startAndWait(next);
    EXPECT_EQ(next.lostPhotos(), 0) << "a lost photo is said at one start only";
}

// A photo left whole by its encoder when its process ended between the
// file's close and its rename (so still under the encoder's name) is the
// photo: it is saved under its capture name, not deleted and said lost.
TEST_F(RecoveryFixture, APhotoWrittenWholeButNotYetNamedIsSaved) {
    leave("20240102030405.HEIC", "");
    leave(".20240102030405.HEIC.Ab12Cd", LibraryFixture::StereoHeic);
    leave(".20240102030406.JPEG.Cd34Ef", LibraryFixture::Jpeg);  // its name already went

    CaptureRecovery recovery(temporaryDirectory());
    startAndWait(recovery);
    EXPECT_EQ(recovery.lostPhotos(), 0);
    const auto saved = m_library->fetchAssets({}).value();
    std::set<std::string> names;
    for (const auto& record : saved)
        names.insert(fs::path(record.path).filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"20240102030405.HEIC", "20240102030406.JPEG"}));
    EXPECT_TRUE(fs::is_empty(temporary()));
}

// A picture of `width` x `height` for a photo to encode.
PixelBufferRef picture(int width = 64, int height = 48) {
    auto buffer = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = buffer->row(0, y) + size_t(x) * 4;
            pixel[0] = uint8_t(40 + 170 * y / (height - 1));
            pixel[1] = 90;
            pixel[2] = uint8_t(40 + 170 * x / (width - 1));
            pixel[3] = 255;
        }
    return buffer;
}

// The encoder's rename held between the close of the whole file and the
// rename onto its name, as a slow disk holds it, until it is let go.
class HeldRename {
public:
    HeldRename() {
        ImageDestination::setRenameHook(
            [wait = m_gate.waiter()](const std::string&, const std::string&) { wait(); });
    }
    ~HeldRename() {
        m_gate.release();
        ImageDestination::setRenameHook({});
    }
    test::HeldGate& gate() { return m_gate; }

private:
    test::HeldGate m_gate;
};

// What this run is saving is its own, however long the start's round takes
// to get to it (a library whose opening is held, a slow encoder): a photo
// still being encoded, one whose encoder's rename is held, one written and
// waiting for its save. The round leaves each where it is: the encoder
// names it, and its own save takes it into the library, once.
TEST_F(RecoveryFixture, TheStartLeavesThePhotosThisRunIsSaving) {
    enum class Stage { encoding, renameHeld, written };
    for (const Stage stage : {Stage::encoding, Stage::renameHeld, Stage::written}) {
        SCOPED_TRACE(int(stage));
        const QString url = TemporaryOutputNames::temporaryPhotoFileURL(QStringLiteral("public.heic"));
        ASSERT_FALSE(url.isEmpty());
        auto destination = ImageDestination::create(url.toStdString(), "public.heic", 1);
        ASSERT_TRUE(destination.ok()) << destination.error().description;
        destination.value()->addImage(Image(picture()), ImageProperties{});
        std::optional<HeldRename> held;
        std::future<Status> finalized;
        if (stage == Stage::renameHeld) {
            held.emplace();
            finalized = std::async(std::launch::async, [&] { return destination.value()->finalize(); });
            ASSERT_TRUE(held->gate().waitUntilEntered()) << "the rename is never reached";
        } else if (stage == Stage::written) {
            ASSERT_TRUE(destination.value()->finalize().ok());
        }
        // Older than any line of age: only whose they are keeps them.
        for (const QFileInfo& info : QDir(QFileInfo(url).absolutePath()).entryInfoList(QDir::Files | QDir::Hidden))
            fs::last_write_time(info.absoluteFilePath().toStdString(),
                                fs::file_time_type::clock::now() - std::chrono::hours(1));

        CaptureRecovery recovery(temporaryPath());
        startAndWait(recovery);
        EXPECT_EQ(recovery.lostPhotos(), 0) << "this run's photo was said lost";
        EXPECT_EQ(rows(), 0) << "the start's round took this run's photo";

        Status written;
        if (stage == Stage::renameHeld) {
            held->gate().release();
            written = finalized.get();
        } else if (stage == Stage::encoding) {
            written = destination.value()->finalize();
        }
        EXPECT_TRUE(written.ok()) << written.error().description;
        const auto read = ImageSource::open(url.toStdString());
        ASSERT_TRUE(read.ok() && read.value()->imageAtIndex(0).ok()) << "the photo is not whole under its name";
        EXPECT_TRUE(PhotoLibraryStorage::addFile(*m_library, url).ok());
        EXPECT_EQ(rows(), 1) << "the photo is in the library once";
        startAfresh();
    }
}

// What ended processes left in their folders (no process holds their lock)
// is taken at the start, at once, whatever its age: a photo written just
// before the kill is saved, a photo never written is said lost once though
// its two files lie either side of any line of age, a cut movie waits in
// the pending folder, and the emptied folder goes. The folder a running
// process holds is left as it is.
TEST_F(RecoveryFixture, WhatAnEndedProcessLeftInItsFolderIsTakenAtOnce) {
    const fs::path left = temporary() / "process-4242-Ab12Cd";
    fs::create_directories(left);
    test::writeLibraryFixture(LibraryFixture::Jpeg, (left / "20240102030405.JPEG").string());
    std::ofstream(left / "20240102030406.HEIC", std::ios::binary);
    std::ofstream(left / ".20240102030406.HEIC.Q1w2E3", std::ios::binary) << "half a photo";
    fs::last_write_time(left / ".20240102030406.HEIC.Q1w2E3", fs::file_time_type::clock::now() - std::chrono::hours(1));
    std::ofstream(left / ".20240102030407.MOV.k2j4h5g6.part", std::ios::binary) << "half a movie";
    const fs::path held = temporary() / "process-4243-Hd5Xq2";
    fs::create_directories(held);
    test::writeLibraryFixture(LibraryFixture::Jpeg, (held / "20240102030408.JPEG").string());
    std::ofstream(held / "20240102030409.HEIC", std::ios::binary);
    for (const auto& entry : fs::directory_iterator(held))
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    const int lock = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    CaptureRecovery recovery(temporaryDirectory());
    QSignalSpy finished(&recovery, &CaptureRecovery::finished);
    startAndWait(recovery);
    ::close(lock);

    EXPECT_EQ(finished.count(), 1) << "a round waited to look again";
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(recovery.lostPhotos(), 1);
    EXPECT_EQ(pendingNames(), QStringList{"20240102030407.MOV"});
    EXPECT_FALSE(fs::exists(left)) << "the emptied folder stays";
    std::set<std::string> stayed;
    for (const auto& entry : fs::directory_iterator(held))
        stayed.insert(entry.path().filename().string());
    EXPECT_EQ(stayed, (std::set<std::string>{"20240102030408.JPEG", "20240102030409.HEIC"}));
}

// A process killed between the close of its photo's whole file and the
// rename onto its name (a real process, the rename held as a slow disk
// holds it): the next start saves that photo, at once, under its name.
TEST_F(RecoveryFixture, APhotoKilledBeforeItsRenameIsSavedAtTheNextStart) {
    const pid_t child = ::fork();
    if (child == 0) {
        ImageDestination::setRenameHook([](const std::string&, const std::string&) { ::raise(SIGKILL); });
        const QString url = TemporaryOutputNames::temporaryPhotoFileURL(QStringLiteral("public.heic"));
        auto destination = ImageDestination::create(url.toStdString(), "public.heic", 1);
        if (destination.ok()) {
            destination.value()->addImage(Image(picture()), ImageProperties{});
            (void)destination.value()->finalize();
        }
        ::_exit(1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + test::kHang;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the photo's process never reached its rename";
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the photo's process was not killed at its rename";

    CaptureRecovery recovery(temporaryPath());
    QSignalSpy finished(&recovery, &CaptureRecovery::finished);
    startAndWait(recovery);
    EXPECT_EQ(recovery.lostPhotos(), 0) << "the whole photo was said lost";
    EXPECT_EQ(finished.count(), 1) << "a round waited to look again";
    const auto saved = m_library->fetchAssets({}).value();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{14}\.HEIC$)"))
                    .match(QString::fromStdString(fs::path(saved[0].path).filename().string()))
                    .hasMatch())
        << saved[0].path;
    const auto read = ImageSource::open(saved[0].path);
    ASSERT_TRUE(read.ok());
    const auto image = read.value()->imageAtIndex(0);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.value().pixelBuffer()->width(), 64);
    EXPECT_EQ(image.value().pixelBuffer()->height(), 48);
}

// A capture is kept in the pending folder once. Its name there taken by a
// file of the same bytes (another process set it aside and has not removed
// the original yet, or was killed before it could): that file is where it
// is kept, the original goes, and no second copy takes the next name. A
// name taken by another capture gives the next name.
TEST_F(RecoveryFixture, ACaptureIsKeptPendingOnceWhoeverSetItAsideFirst) {
    struct Case {
        const char* name;
        bool sameBytes;  // what takes its name there
        QStringList pending;
        const char* keptAs;
    };
    const Case cases[] = {
        {"its copy, set aside by another process", true, {"20240102030405.JPEG"}, "20240102030405.JPEG"},
        {"another capture under its name", false, {"20240102030405-1.JPEG", "20240102030405.JPEG"},
         "20240102030405-1.JPEG"},
    };
    const std::string bytes = bytesOf(LibraryFixture::Jpeg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = leave("20240102030405.JPEG", bytes);
        fs::create_directories(m_folder.file("pending"));
        std::ofstream(m_folder.file("pending/20240102030405.JPEG"), std::ios::binary)
            << (c.sameBytes ? bytes : bytes.substr(0, bytes.size() - 1) + "x");

        const QString kept = CaptureRecovery::keepPending(QString::fromStdString(source.string()),
                                                          QStringLiteral("20240102030405.JPEG"));
        EXPECT_EQ(kept, QDir(pendingFolder()).filePath(QString::fromLatin1(c.keptAs)));
        EXPECT_EQ(pendingNames(), c.pending);
        EXPECT_EQ(test::readFileBytes(kept.toStdString()), bytes);
        EXPECT_FALSE(fs::exists(source)) << "the original stays beside its kept copy";
        startAfresh();
    }
}

// Another process holds the library (a copy of the application started
// before this one, still running): what lies in the temporary directory and
// the pending folder is its own, and this start recovers, sets aside and
// retries none of it.
TEST_F(RecoveryFixture, NothingIsRecoveredWhileAnotherProcessHoldsTheLibrary) {
    const fs::path data = m_folder.path() / "held";
    fs::create_directories(data);
    test::LibraryHeldElsewhere first(data);
    ASSERT_TRUE(first.holding());
    PhotoLibraryStorage::setLibrary(nullptr);
    PhotoLibrary::Options options;
    options.folder = data.string();
    options.mediaFolder = m_folder.file("media");
    PhotoLibrary::setSharedOptions(options);
    fs::create_directories(m_folder.file("pending"));
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, m_folder.file("pending/20240102030400.JPEG")), "");
    leave("20240102030405.JPEG", LibraryFixture::Jpeg);
    leave(".20240102030406.MOV.k2j4h5g6.part", bytesOf(LibraryFixture::TwoViewMovie).substr(0, 4000));
    leave("20240102030407.MOV.frames", "frames being kept");
    leave("20240102030408.MOV", "");

    CaptureRecovery recovery(temporaryDirectory());
    QSignalSpy finished(&recovery, &CaptureRecovery::finished);
    recovery.start();
    ASSERT_TRUE(finished.wait(60000));
    recovery.waitForDone();
    PhotoLibrary::setSharedOptions({});
    EXPECT_TRUE(recovery.libraryHeldElsewhere());
    EXPECT_EQ(pendingNames(), QStringList{"20240102030400.JPEG"});
    EXPECT_EQ(QDir(temporaryDirectory()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{".20240102030406.MOV.k2j4h5g6.part", "20240102030405.JPEG", "20240102030407.MOV.frames",
                           "20240102030408.MOV"}));
    EXPECT_TRUE(recovery.stranded().isEmpty());
    EXPECT_TRUE(recovery.unmade().isEmpty());
}

// A recording cut by a kill: what its process left on disk is its spool as
// the recorder wrote it up to that moment (the last record possibly cut
// short), beside the unfinished file of the movie writer. The next start
// makes the movie from it into the library.
class CutRecordingFixture : public RecoveryFixture {
protected:
    static void pump() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Films `frames` frames (pairs, or the left views in 2D) into `movie`
    // with the real recorder, runs `beforeStop` once they are all kept, then
    // stops and waits for the outcome (the movie made and saved, or not).
    // `watcher` is told each step of handing the movie on; the kept frames
    // fail as `faults` say.
    RecordingOutcome film(bool flat, const QString& movie, int frames, const std::function<void()>& beforeStop,
                          std::function<void(MovieRecorder::HandOnStep)> watcher = {},
                          RecordingSpool::Faults faults = {}) {
        return test::filmRecording(movie, {flat, frames, beforeStop, std::move(watcher), faults});
    }
    // Where kept frames wait for the next start: where their process left
    // them, or in the pending folder, where a movie that could not be made
    // leaves them.
    struct FramesPlace {
        const char* where;
        bool pending;
    };
    static constexpr FramesPlace kFramesPlaces[] = {{"in the temporary directory", false},
                                                    {"waiting in the pending folder", true}};
    // Moves the kept frames `spool` left in the temporary directory to
    // `place`; where they are then.
    fs::path putFrames(const fs::path& spool, const FramesPlace& place) {
        if (!place.pending)
            return spool;
        const fs::path moved = m_folder.file("pending/" + spool.filename().string());
        fs::create_directories(moved.parent_path());
        fs::rename(spool, moved);
        return moved;
    }
    // The library holds one movie, `name`, of `frames` frames a view (of
    // `viewCount` views), and neither its frames nor another movie are left
    // anywhere.
    void expectOneMovie(const QString& name, size_t frames, size_t viewCount = 2) {
        const auto videos = m_library->fetchAssets({}).value();
        ASSERT_EQ(videos.size(), 1u) << "one recording, one movie";
        EXPECT_EQ(fs::path(videos[0].path).filename(), name.toStdString());
        const auto views = test::decodeAllViews(videos[0].path);
        ASSERT_EQ(views.size(), viewCount);
        for (const auto& [viewId, decoded] : views)
            EXPECT_EQ(decoded.size(), frames) << "view " << viewId;
        EXPECT_TRUE(pendingNames().isEmpty()) << pendingNames().join(u' ').toStdString();
        EXPECT_TRUE(fs::is_empty(temporary())) << "neither the frames nor another movie are left";
    }
    // The recorder keeps the frames of a recording into `movie` here.
    static QString spoolOf(const QString& movie) {
        return QDir(CaptureFolder::of()).filePath(QFileInfo(movie).fileName() + RecordingSpool::kSuffix);
    }
    // Copies the spool at `spool` into the temporary directory under
    // recovery, as it stands once it holds `frames` whole frames, dated a
    // minute ago.
    void copySpool(const QString& spool, int frames) {
        const QString copy =
            QString::fromStdString((temporary() / QFileInfo(spool).fileName().toStdString()).string());
        for (;;) {
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(spool, copy));
            auto opened = RecordingSpool::open(copy);
            ASSERT_TRUE(opened.ok()) << opened.error().description;
            if (opened.value()->frameCount() == size_t(frames))
                break;
            pump();
        }
        fs::last_write_time(copy.toStdString(), fs::file_time_type::clock::now() - std::chrono::minutes(1));
    }
    // Records `frames` frames with the real recorder and copies its spool, as
    // it stands once they are all written, into the temporary directory under
    // recovery; the recording itself is then finished and its movie put aside
    // (or, with `keepSaved`, left in the library, as when the kill came after
    // its save).
    void leaveCutRecording(bool flat, const QString& name, int frames, bool keepSaved = false) {
        const QString movie = QDir(QString::fromStdString(m_folder.file("recording"))).filePath(name);
        const QString spool = spoolOf(movie);
        const RecordingOutcome outcome = film(flat, movie, frames, [&] { copySpool(spool, frames); });
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(outcome.result, RecordingOutcome::Result::Saved);
        EXPECT_FALSE(QFile::exists(spool)) << "the kept frames of a saved movie go";
        if (keepSaved)
            return;
        const auto records = m_library->fetchAssets({}).value();
        for (const auto& record : records)
            ASSERT_TRUE(m_library->deleteAssets({record.localIdentifier}).ok());
    }
};

TEST_F(CutRecordingFixture, AtTheNextStartTheMovieIsMadeFromTheFramesFilmedUpToTheKill) {
    struct Case {
        const char* what;
        bool flat;
        int cut;  // bytes of the last record lost with the process
        int frames;
    };
    const Case cases[] = {
        {"stereo, killed between two records", false, 0, 8},
        {"stereo, killed inside the last record", false, 500, 7},
        {"2D, killed inside the last record", true, 500, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("20240102030405.MOV");
        leaveCutRecording(c.flat, name, 8);
        if (HasFatalFailure())
            return;
        const fs::path spool = temporary() / "20240102030405.MOV.frames";
        fs::resize_file(spool, fs::file_size(spool) - uintmax_t(c.cut));
        // What the movie writer had of it, and the empty file of its name.
        leave(".20240102030405.MOV.q1w2e3.part", std::string(2000, 'x'));
        leave("20240102030405.MOV", "");
        ASSERT_EQ(rows(), 0);

        CaptureRecovery recovery(temporaryDirectory());
        QSignalSpy finished(&recovery, &CaptureRecovery::finished);
        startAndWait(recovery);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished[0][0].toInt(), 1);
        EXPECT_TRUE(pendingNames().isEmpty()) << pendingNames().join(u' ').toStdString();
        EXPECT_FALSE(fs::exists(spool)) << "the kept frames go once their movie is saved";
        EXPECT_FALSE(fs::exists(temporary() / ".20240102030405.MOV.q1w2e3.part"));

        PhotoFetchOptions options;
        options.mediaType = PhotoMediaType::video;
        const auto videos = m_library->fetchAssets(options).value();
        ASSERT_EQ(videos.size(), 1u);
        EXPECT_EQ(fs::path(videos[0].path).filename(), "20240102030405.MOV") << "under the capture's own name";
        const test::MovieProbe probe = test::probeMovie(videos[0].path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        EXPECT_NE(probe.firstStream("audio"), nullptr) << "the sound filmed is kept";
        const auto views = test::decodeAllViews(videos[0].path);
        ASSERT_EQ(views.size(), c.flat ? 1u : 2u);
        std::set<StereoView> eyes;
        for (const auto& [viewId, frames] : views) {
            ASSERT_EQ(frames.size(), size_t(c.frames)) << "view " << viewId;
            int previous = -1;
            for (const auto& frame : frames) {
                const auto identity = test::SyntheticStereoCamera::identify(frame.bgra.data(), frame.width,
                                                                            frame.height, size_t(frame.width) * 4);
                EXPECT_GT(identity.frame, previous) << "the frames filmed, in order";
                EXPECT_LT(identity.frame, 8);
                previous = identity.frame;
                eyes.insert(identity.eye);
            }
        }
        if (!c.flat) {
            EXPECT_EQ(eyes, (std::set<StereoView>{StereoView::Left, StereoView::Right}));
        }

        const auto records = m_library->fetchAssets({}).value();
        for (const auto& record : records)
            ASSERT_TRUE(m_library->deleteAssets({record.localIdentifier}).ok());
        fs::remove_all(temporary());
        fs::create_directories(temporary());
    }
}

TEST_F(CutRecordingFixture, KeptFramesWaitingInThePendingFolderAreMadeIntoTheirMovieAtTheGrant) {
    // What a movie that could not be made (a full disk) left pending, and
    // frames that can never be made into one. Names of their own: the
    // recorder's temporary directory is shared with the other cases.
    leaveCutRecording(false, QStringLiteral("20240102030417.MOV"), 8);
    if (HasFatalFailure())
        return;
    fs::create_directories(m_folder.file("pending"));
    fs::rename(temporary() / "20240102030417.MOV.frames", m_folder.file("pending/20240102030417.MOV.frames"));
    std::ofstream(m_folder.file("pending/20240102030418.MOV.frames"), std::ios::binary) << "not what a recording keeps";

    m_authorization->setStatus(PhotoAuthorizationStatus::notDetermined);
    CaptureRecovery recovery(temporaryDirectory());
    QSignalSpy finished(&recovery, &CaptureRecovery::finished);
    startAndWait(recovery);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(pendingNames(), (QStringList{"20240102030417.MOV.frames", "20240102030418.MOV.frames"}));

    grantAndWait(recovery);
    ASSERT_EQ(finished.count(), 2);
    EXPECT_EQ(finished[1][0].toInt(), 1);
    EXPECT_EQ(pendingNames(), QStringList{"20240102030418.MOV.frames"}) << "the unusable frames keep their name";
    const auto videos = m_library->fetchAssets({}).value();
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(fs::path(videos[0].path).filename(), "20240102030417.MOV");
    const auto views = test::decodeAllViews(videos[0].path);
    ASSERT_EQ(views.size(), 2u);
    for (const auto& [viewId, frames] : views)
        EXPECT_EQ(frames.size(), 8u) << "view " << viewId;
}

// Kept frames whose file says what no recorder writes (sizes of gigabytes
// over holes, records of no kind a spool writes, not a spool at all, or
// nothing) end without a crash and with bounded memory: the frames before
// the first bad record make the movie; a file that holds no frame waits in
// the pending folder as it was, said once, and is not tried again; an empty
// one is left where it is.
TEST_F(CutRecordingFixture, KeptFramesWhoseFileLiesMakeTheirMovieUpToTheLieOrWaitAsTheyWere) {
    const QString name = QStringLiteral("20240102030405.MOV");
    leaveCutRecording(false, name, 8);
    if (HasFatalFailure())
        return;
    const fs::path spool = temporary() / "20240102030405.MOV.frames";
    const fs::path pristine = m_folder.path() / "pristine.frames";
    fs::rename(spool, pristine);

    enum class Ending { Movie, Pending, Stays };
    struct Case {
        const char* what;
        std::function<void()> leave;
        Ending ending;
    };
    const auto hostile = [&](test::HostileRecord kind, bool framesBefore) {
        return [&, kind, framesBefore] {
            fs::copy_file(pristine, spool);
            if (!framesBefore)
                test::keepDescriptionOnly(spool.string());
            test::appendHostileRecord(spool.string(), kind, pristine.string());
        };
    };
    const Case cases[] = {
        {"three sparse sound buffers of 4 GiB after the frames", hostile(test::HostileRecord::ThreeSoundsOf4GiB, true),
         Ending::Movie},
        {"a frame of 4 GiB views after the frames", hostile(test::HostileRecord::FrameOf4GiB, true), Ending::Movie},
        {"a record over the limit and no frame", hostile(test::HostileRecord::OverTheLimit, false), Ending::Pending},
        {"a frame of 4 GiB views and no other", hostile(test::HostileRecord::FrameOf4GiB, false), Ending::Pending},
        {"foreign bytes", [&] { std::ofstream(spool, std::ios::binary) << "GIF89a, not what a recording keeps"; },
         Ending::Pending},
        {"nothing", [&] { std::ofstream(spool, std::ios::binary).flush(); }, Ending::Stays},
    };
    // The first bytes only: the files claim gigabytes over holes.
    const auto headOf = [](const fs::path& path) {
        std::string head(4096, '\0');
        std::ifstream file(path, std::ios::binary);
        file.read(head.data(), std::streamsize(head.size()));
        head.resize(size_t(file.gcount()));
        return head;
    };
    ConsoleCapture console;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.leave();
        if (HasFatalFailure())
            return;
        const uintmax_t size = fs::file_size(spool);
        const std::string head = headOf(spool);
        const long peakBefore = test::peakMemoryKilobytes();
        console.clear();

        CaptureRecovery recovery(temporaryDirectory());
        QSignalSpy finished(&recovery, &CaptureRecovery::finished);
        QSignalSpy unmadeChanged(&recovery, &CaptureRecovery::unmadeChanged);
        startAndWait(recovery);
        ASSERT_EQ(finished.count(), 1);
        // What could not be made is said for the window, with where it waits.
        if (c.ending == Ending::Pending) {
            EXPECT_EQ(unmadeChanged.count(), 1);
            ASSERT_EQ(recovery.unmade().size(), 1);
            EXPECT_TRUE(recovery.unmade()[0].why.contains(
                QString::fromStdString(m_folder.file("pending/20240102030405.MOV.frames"))))
                << recovery.unmade()[0].why.toStdString();
            EXPECT_EQ(recovery.unmade()[0].folder, QString::fromStdString(m_folder.file("pending")));
        } else {
            EXPECT_TRUE(recovery.unmade().isEmpty()) << recovery.unmade()[0].why.toStdString();
        }
        EXPECT_LT(test::peakMemoryKilobytes() - peakBefore, 400 * 1024) << "kilobytes more at the peak";
        EXPECT_EQ(finished[0][0].toInt(), c.ending == Ending::Movie ? 1 : 0);
        EXPECT_EQ(rows(), c.ending == Ending::Movie ? 1 : 0);
        if (c.ending == Ending::Movie) {
            EXPECT_FALSE(fs::exists(spool));
            EXPECT_TRUE(pendingNames().isEmpty()) << pendingNames().join(u' ').toStdString();
            const auto videos = m_library->fetchAssets({}).value();
            ASSERT_EQ(videos.size(), 1u);
            const auto views = test::decodeAllViews(videos[0].path);
            ASSERT_EQ(views.size(), 2u);
            for (const auto& [viewId, frames] : views) {
                ASSERT_EQ(frames.size(), 8u) << "view " << viewId;
                for (size_t i = 0; i < frames.size(); ++i)
                    EXPECT_EQ(test::SyntheticStereoCamera::identify(frames[i].bgra.data(), frames[i].width,
                                                                    frames[i].height, size_t(frames[i].width) * 4)
                                  .frame,
                              int(i));
            }
            EXPECT_NE(test::probeMovie(videos[0].path).firstStream("audio"), nullptr) << "the sound kept goes in";
        } else if (c.ending == Ending::Pending) {
            EXPECT_FALSE(fs::exists(spool));
            ASSERT_EQ(pendingNames(), QStringList{"20240102030405.MOV.frames"});
            const std::string kept = m_folder.file("pending/20240102030405.MOV.frames");
            EXPECT_EQ(fs::file_size(kept), size) << "as it was";
            EXPECT_EQ(headOf(kept), head);
            EXPECT_TRUE(console.lines().join(u'\n').contains(QStringLiteral("20240102030405.MOV.frames")))
                << "what cannot be made is said";

            // The next start neither tries it again nor says it again.
            console.clear();
            CaptureRecovery again(temporaryDirectory());
            startAndWait(again);
            EXPECT_TRUE(again.unmade().isEmpty()) << "said once";
            EXPECT_EQ(pendingNames(), QStringList{"20240102030405.MOV.frames"});
            EXPECT_EQ(fs::file_size(kept), size);
            EXPECT_FALSE(console.lines().join(u'\n').contains(QStringLiteral("20240102030405.MOV.frames")))
                << console.lines().join(u'\n').toStdString();
        } else {
            EXPECT_TRUE(fs::exists(spool)) << "an empty file is left to the exit's clean-up";
            EXPECT_TRUE(pendingNames().isEmpty());
        }

        startAfresh();
    }
}

// Killed after the movie went into the library and before its kept frames
// went: the next start finds the frames, knows their movie is saved, and
// lets them go; the recording is in the library once.
TEST_F(CutRecordingFixture, FramesWhoseMovieWasSavedBeforeTheKillAreNotMadeAgain) {
    int number = 20;
    for (const FramesPlace& c : kFramesPlaces) {
        SCOPED_TRACE(c.where);
        const QString name = QStringLiteral("202401020304%1.MOV").arg(number++);
        leaveCutRecording(false, name, 8, true);
        if (HasFatalFailure())
            return;
        const fs::path left = putFrames(temporary() / (name + ".frames").toStdString(), c);
        const auto saved = m_library->fetchAssets({}).value();
        ASSERT_EQ(saved.size(), 1u);

        CaptureRecovery recovery(temporaryDirectory());
        QSignalSpy finished(&recovery, &CaptureRecovery::finished);
        startAndWait(recovery);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished[0][0].toInt(), 0) << "nothing new went in";
        const auto videos = m_library->fetchAssets({}).value();
        ASSERT_EQ(videos.size(), 1u) << "the recording is in the library once";
        EXPECT_EQ(videos[0].localIdentifier, saved[0].localIdentifier);
        EXPECT_FALSE(fs::exists(left)) << "the kept frames of a saved movie go";
        EXPECT_TRUE(pendingNames().isEmpty()) << pendingNames().join(u' ').toStdString();
        const auto views = test::decodeAllViews(videos[0].path);
        ASSERT_EQ(views.size(), 2u);
        for (const auto& [viewId, frames] : views)
            EXPECT_GE(frames.size(), 8u) << "view " << viewId;

        for (const auto& record : videos)
            ASSERT_TRUE(m_library->deleteAssets({record.localIdentifier}).ok());
    }
}

// A process killed around a recording's save leaves its kept frames and the
// movie made from them: as the save began (the movie beside them, the next
// start coming a minute or two seconds later), or once the movie went
// pending and before the frames went. The next start takes that movie, once.
TEST_F(CutRecordingFixture, ARecordingKilledAroundItsSaveIsInTheLibraryOnce) {
    struct Case {
        const char* what;
        bool moviePending;
        bool recent;
    };
    const Case cases[] = {
        {"killed as its save began", false, false},
        {"killed as its save began, started again at once", false, true},
        {"killed once its movie went pending, before its frames went", true, false},
    };
    int number = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("202401020304%1.MOV").arg(number++);
        const fs::path movie = temporary() / name.toStdString();
        const QString moviePath = QString::fromStdString(movie.string());
        // The frames as the disk holds them when the save begins; the save is
        // refused, so the movie goes pending as it would have.
        m_library->setAuthorization(
            std::make_shared<RefusingAuthorization>([&] { copySpool(spoolOf(moviePath), 8); }));
        const RecordingOutcome outcome = film(false, moviePath, 8, {});
        m_library->setAuthorization(m_authorization);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(outcome.result, RecordingOutcome::Result::Failed);
        const fs::path pendingMovie = m_folder.file("pending/" + name.toStdString());
        ASSERT_TRUE(fs::exists(pendingMovie));
        ASSERT_TRUE(fs::exists(temporary() / (name + RecordingSpool::kSuffix).toStdString()));
        if (!c.moviePending)
            fs::rename(pendingMovie, movie);
        if (!c.recent && !c.moviePending)
            fs::last_write_time(movie, fs::file_time_type::clock::now() - std::chrono::minutes(1));
        ASSERT_EQ(rows(), 0);

        CaptureRecovery recovery(temporaryDirectory());
        startAndWait(recovery);
        expectOneMovie(name, 8);

        startAfresh();
    }
}

// A process killed at any moment between keeping a recording's frames and
// letting them go leaves what the next start makes one movie of, whatever
// step of handing the movie on it reached: the frames alone, the movie made
// beside them before they say so (under a name no capture has), the frames
// naming it before or after it has its own name, or the movie saved and the
// frames still there. Each kill is what the disk holds at that step: the
// files of the temporary directory and the kept frames, as they are then.
// Frames that cannot say which movie they made (their file refuses the
// record) leave a movie that never takes a capture's name: no kill comes
// where it would have it, and the run ends with the frames waiting to be
// made into it again.
TEST_F(CutRecordingFixture, ARecordingKilledAtAnyStepOfItsMovieGivesOneMovie) {
    using Step = MovieRecorder::HandOnStep;
    struct Case {
        const char* what;
        bool flat;
        Step killedAt;  // Unset: once the frames are kept, before the stop
        bool grantedLater = false;  // the next start has no access to the library until a grant
        bool recordRefused = false;  // the frames' file refuses the record of the movie made
    };
    const Case cases[] = {
        {"killed once the frames are kept", false, Step::Unset},
        {"killed once the movie is made, before the frames say so", false, Step::Made},
        {"2D, killed once the movie is made, before the frames say so", true, Step::Made},
        {"killed once the frames say so, before the movie has its name", false, Step::Recorded},
        {"killed once the frames say so, before the movie has its name; access granted later", false,
         Step::Recorded, true},
        {"2D, killed once the frames say so, before the movie has its name", true, Step::Recorded},
        {"killed once the movie has its name, before its save", false, Step::Named},
        {"killed once the movie is saved, before the frames go", false, Step::Saved},
        {"the frames cannot say so; killed once the movie would have its name", false, Step::Named, false, true},
        {"2D, the frames cannot say so; killed once the movie would have its name", true, Step::Named, false, true},
    };
    const fs::path killed = m_folder.path() / "killed";
    int number = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("202401020304%1.MOV").arg(number++);
        const QString movie = QString::fromStdString((temporary() / name.toStdString()).string());
        const std::string spoolName = (name + RecordingSpool::kSuffix).toStdString();
        leave(name.toStdString(), "");  // the empty file the camera makes for the name
        int kills = 0;
        const auto kill = [&] {
            ++kills;
            fs::remove_all(killed);
            fs::create_directories(killed);
            for (const auto& entry : fs::directory_iterator(temporary()))
                fs::copy_file(entry.path(), killed / entry.path().filename());
            // Once every frame filmed is in the file.
            for (;;) {
                fs::remove(killed / spoolName);
                fs::copy_file(spoolOf(movie).toStdString(), killed / spoolName);
                auto opened = RecordingSpool::open(QString::fromStdString((killed / spoolName).string()));
                if (opened.ok() && opened.value()->frameCount() == 8u)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        RecordingSpool::Faults faults;
        faults.refuseMadeRecord = c.recordRefused;
        const RecordingOutcome outcome =
            film(c.flat, movie, 8, c.killedAt == Step::Unset ? std::function<void()>(kill) : nullptr,
                 [&](Step step) {
                     if (step == c.killedAt)
                         kill();
                 },
                 faults);
        ASSERT_FALSE(HasFatalFailure());
        if (c.recordRefused) {
            EXPECT_EQ(kills, 0) << "a movie its frames do not name took a capture's name";
            EXPECT_EQ(outcome.result, RecordingOutcome::Result::Failed) << outcome.message().toStdString();
            EXPECT_TRUE(outcome.message().contains(QStringLiteral("where its movie was made could not be written")) &&
                        outcome.message().contains(QStringLiteral("made into the movie again at the next start")))
                << outcome.message().toStdString();
        } else {
            ASSERT_EQ(outcome.result, RecordingOutcome::Result::Saved) << outcome.message().toStdString();
            ASSERT_EQ(kills, 1);
        }
        // The disk as the kill left it: saved only when killed after the save.
        if (c.killedAt != Step::Saved) {
            const auto records = m_library->fetchAssets({}).value();
            for (const auto& record : records)
                ASSERT_TRUE(m_library->deleteAssets({record.localIdentifier}).ok());
        }
        if (kills > 0) {
            fs::remove_all(temporary());
            fs::copy(killed, temporary());
        } else {
            // No kill came: the run ended, and its quit removes the empty file of the name.
            fs::remove(temporary() / name.toStdString());
        }

        CaptureRecovery recovery(temporaryDirectory(), nullptr, 0);
        if (c.grantedLater) {
            m_authorization->setStatus(PhotoAuthorizationStatus::notDetermined);
            startAndWait(recovery);
            EXPECT_EQ(rows(), 0);
            // Under a name no capture has, the exit's clean-up would remove it.
            EXPECT_FALSE(fs::exists(MovieRecorder::unnamedMoviePath(movie).toStdString()))
                << "the movie has its name before the exit";
            grantAndWait(recovery);
        } else {
            startAndWait(recovery);
        }
        expectOneMovie(name, 8, c.flat ? 1 : 2);
        EXPECT_TRUE(recovery.unmade().isEmpty());
        EXPECT_TRUE(recovery.stranded().isEmpty());

        startAfresh();
    }
}

// The movie the frames say they made is found nowhere: not where it was
// made, not pending, not in the library (a clean-up removed it). The frames
// are all that is left of the recording: the next start makes the movie
// from them again rather than letting them go.
TEST_F(CutRecordingFixture, FramesWhoseMovieIsFoundNowhereAreMadeIntoItAgain) {
    int number = 70;
    for (const FramesPlace& c : kFramesPlaces) {
        SCOPED_TRACE(c.where);
        const QString name = QStringLiteral("202401020304%1.MOV").arg(number++);
        const QString movie = QDir(QString::fromStdString(m_folder.file("recording"))).filePath(name);
        // The frames as they are once they name their movie.
        const RecordingOutcome outcome = film(false, movie, 8, {}, [&](MovieRecorder::HandOnStep step) {
            if (step == MovieRecorder::HandOnStep::Recorded)
                copySpool(spoolOf(movie), 8);
        });
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(outcome.result, RecordingOutcome::Result::Saved) << outcome.message().toStdString();
        const auto records = m_library->fetchAssets({}).value();
        for (const auto& record : records)
            ASSERT_TRUE(m_library->deleteAssets({record.localIdentifier}).ok());
        const fs::path left = temporary() / (name + RecordingSpool::kSuffix).toStdString();
        {
            const auto opened = RecordingSpool::open(QString::fromStdString(left.string()));
            ASSERT_TRUE(opened.ok() && opened.value()->madeMovie());
            EXPECT_EQ(opened.value()->madeMovie()->path, movie);
            ASSERT_TRUE(MovieRecorder::madeMovieLeft(*opened.value()->madeMovie()).isEmpty());
        }
        const fs::path spool = putFrames(left, c);

        CaptureRecovery recovery(temporaryDirectory(), nullptr, 0);
        startAndWait(recovery);
        expectOneMovie(name, 8);
        EXPECT_FALSE(fs::exists(spool)) << "the frames go once their movie is saved";
        EXPECT_TRUE(recovery.unmade().isEmpty());

        startAfresh();
    }
}

// A recording killed while filming, at a start where its movie is made but
// can be saved nowhere (the library refuses it, no pending folder can be
// made): it is said once, as a movie that stays where it was made, neither
// as frames to make again nor, later in the start, as a capture of its own.
// The next start saves that movie, once.
TEST_F(CutRecordingFixture, AMovieMadeAtTheStartAndSavedNowhereIsSaidOnceAsTheRecordings) {
    const QString name = QStringLiteral("20240102030460.MOV");
    leaveCutRecording(false, name, 8);
    if (HasFatalFailure())
        return;
    leave(name.toStdString(), "");
    const QString movie = QString::fromStdString((temporary() / name.toStdString()).string());
    m_library->setAuthorization(std::make_shared<RefusingAuthorization>([] {}));
    std::ofstream(m_folder.file("blocked")) << "a file where the pending folder's parent should be";
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString(m_folder.file("blocked/pending")));
    {
        // As the application starts it: what is too recent is looked at again later in the run.
        CaptureRecovery recovery(temporaryDirectory());
        QSignalSpy finished(&recovery, &CaptureRecovery::finished);
        startAndWait(recovery);
        EXPECT_EQ(finished.count(), 1) << "nothing was left for a later round";
        EXPECT_EQ(rows(), 0);
        EXPECT_TRUE(recovery.stranded().isEmpty()) << recovery.stranded().join(u' ').toStdString();
        ASSERT_EQ(recovery.unmade().size(), 1);
        const QString why = recovery.unmade()[0].why;
        EXPECT_TRUE(why.contains(QStringLiteral("the movie stays at ") + movie)) << why.toStdString();
        EXPECT_FALSE(why.contains(QStringLiteral("made into the movie again"))) << why.toStdString();
        EXPECT_EQ(recovery.unmade()[0].folder, temporaryDirectory());
        const auto views = test::decodeAllViews(movie.toStdString());
        ASSERT_EQ(views.size(), 2u);
        for (const auto& [viewId, frames] : views)
            EXPECT_EQ(frames.size(), 8u) << "view " << viewId;
    }

    m_library->setAuthorization(m_authorization);
    PhotoLibraryStorage::setPendingFolder(pendingFolder());
    CaptureRecovery recovery(temporaryDirectory(), nullptr, 0);
    startAndWait(recovery);
    expectOneMovie(name, 8);
}

// Killed while filming; then two starts where the library's disk is full and
// the pending folder cannot be made, then one where both are back. The movie
// made at the first start waits through the second and goes in at the third:
// one movie, not one a start.
TEST_F(CutRecordingFixture, KeptFramesWaitingThroughRefusedStartsGiveOneMovie) {
    const QString name = QStringLiteral("20240102030440.MOV");
    leaveCutRecording(false, name, 8);
    if (HasFatalFailure())
        return;
    // The last record cut short by the kill, and the empty file of the name.
    const fs::path spool = temporary() / (name + RecordingSpool::kSuffix).toStdString();
    fs::resize_file(spool, fs::file_size(spool) - 500);
    leave(name.toStdString(), "");

    FileMover::Faults full;
    full.forceCrossDevice = true;
    full.writeErrno = ENOSPC;
    reopenLibrary(full);
    ASSERT_FALSE(HasFatalFailure());
    std::ofstream(m_folder.file("blocked")) << "a file where the pending folder's parent should be";
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString(m_folder.file("blocked/pending")));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        CaptureRecovery recovery(temporaryDirectory(), nullptr, 0);
        startAndWait(recovery);
        EXPECT_EQ(rows(), 0);
        EXPECT_TRUE(fs::exists(spool)) << "the frames stay";
    }

    reopenLibrary();
    ASSERT_FALSE(HasFatalFailure());
    PhotoLibraryStorage::setPendingFolder(pendingFolder());
    CaptureRecovery recovery(temporaryDirectory(), nullptr, 0);
    startAndWait(recovery);
    expectOneMovie(name, 7);
}

// Small captures set aside onto a disk of their own for the pending folder:
// a full one leaves them where they are, whole, with nothing half-copied
// there; one with room takes them whole, and only then do the originals go.
// Run in a mount namespace of the child's own; skipped visibly where none
// can be made.
std::string setAsideOntoAnotherDisk(const fs::path& folder, bool full) {
    const fs::path temporary = folder / "tmp";
    const fs::path pending = folder / "pending";
    fs::create_directories(temporary);
    fs::create_directories(pending);
    if (!test::enterPrivateMountNamespace() || ::mount("tmpfs", pending.c_str(), "tmpfs", 0, "size=64k") != 0)
        return "cannot mount the pending folder's disk";
    const std::string filler = "filler.bin";
    if (full) {
        std::ofstream out(pending / filler, std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 64 && out.write(block.data(), std::streamsize(block.size())).flush(); ++i) {
        }
    }
    const std::map<std::string, std::string> captures = {
        {"20240102030405.JPEG", std::string(1000, 'j')},
        {"20240102030406.HEIC", std::string(5000, 'h')},
    };
    for (const auto& [name, bytes] : captures) {
        std::ofstream(temporary / name, std::ios::binary) << bytes;
        fs::last_write_time(temporary / name, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    }
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString(pending.string()));

    const auto outcome = CaptureRecovery::recoverLeftovers(QString::fromStdString(temporary.string()),
                                                           PhotoAuthorizationStatus::denied);
    std::string problem;
    std::set<std::string> inPending;
    for (const auto& entry : fs::directory_iterator(pending))
        inPending.insert(entry.path().filename().string());
    for (const auto& [name, bytes] : captures) {
        const bool left = fs::exists(temporary / name);
        if (full && (!left || test::readFileBytes((temporary / name).string()) != bytes))
            problem += name + " did not stay whole where it was; ";
        if (!full && left)
            problem += name + " stayed where it was; ";
        if (!full && (!inPending.count(name) || test::readFileBytes((pending / name).string()) != bytes))
            problem += name + " is not whole in the pending folder; ";
    }
    const std::set<std::string> expected =
        full ? std::set<std::string>{filler} : std::set<std::string>{"20240102030405.JPEG", "20240102030406.HEIC"};
    if (inPending != expected) {
        problem += "the pending folder holds";
        for (const std::string& name : inPending)
            problem += " " + name + " (" + std::to_string(fs::file_size(pending / name)) + " bytes)";
        problem += "; ";
    }
    if (outcome.stranded.size() != (full ? 2 : 0) || outcome.pending.size() != (full ? 0 : 2))
        problem += "said " + std::to_string(outcome.pending.size()) + " pending and " +
                   std::to_string(outcome.stranded.size()) + " stranded; ";
    ::umount2(pending.c_str(), MNT_DETACH);
    return problem;
}

TEST(CaptureRecoveryDeathTest, ACaptureSetAsideOntoAnotherDiskGoesWholeOrStays) {
    if (!test::canMountPrivateTmpfs())
        GTEST_SKIP() << "no private mount namespace (needs CAP_SYS_ADMIN or user namespaces)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "a full disk" : "a disk with room");
        EXPECT_EXIT(
            {
                const std::string problem = [full] {
                    test::TemporaryDirectory folder;  // the child's own, removed with it
                    return setAsideOntoAnotherDisk(folder.path(), full);
                }();
                std::fprintf(stderr, "%s\n", problem.c_str());
                std::fflush(stderr);
                _exit(problem.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A capture being set aside onto another filesystem, from a source still
// being written (a pipe), so that its copy in the pending folder is caught
// half made, for as long as the object lives.
class CopyInFlight {
public:
    CopyInFlight(const fs::path& source, const fs::path& target, const std::string& firstPart) {
        if (::mkfifo(source.c_str(), 0600) != 0)
            return;
        m_mover = std::thread([source, target] {
            FileMover::Faults faults;
            faults.forceCrossDevice = true;
            FileMover mover(target.parent_path().string(), faults);
            (void)mover.move(source.string(), target.string());
        });
        m_writer = ::open(source.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_writer < 0 || ::write(m_writer, firstPart.data(), firstPart.size()) != ssize_t(firstPart.size()))
            return;
        // Until the copy holds it.
        const auto giveUp = std::chrono::steady_clock::now() + test::kHang;
        while (m_copy.empty() && std::chrono::steady_clock::now() < giveUp) {
            for (const auto& entry : fs::directory_iterator(target.parent_path()))
                if (FileMover::isStagingName(entry.path().filename().string()) &&
                    fs::file_size(entry.path()) == firstPart.size())
                    m_copy = entry.path();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~CopyInFlight() {
        if (m_writer >= 0)
            ::close(m_writer);
        if (m_mover.joinable())
            m_mover.join();
    }
    // The half-made copy; empty when none was caught.
    const fs::path& copy() const { return m_copy; }

private:
    std::thread m_mover;
    int m_writer = -1;
    fs::path m_copy;
};

// A copy into the pending folder that a kill cut off (onto another
// filesystem a capture goes there as a copy, and the original stays where it
// was) goes at the next start. A copy this run is making stays, however long
// it has not changed, and so does every other file there, whatever its name.
TEST_F(RecoveryFixture, CopiesAnEarlierRunLeftUnfinishedInThePendingFolderGoAtTheStart) {
    m_authorization->setStatus(PhotoAuthorizationStatus::denied);  // the pending captures stay pending
    const fs::path pending = m_folder.file("pending");
    fs::create_directories(pending);
    const auto aMinuteOld = [](const fs::path& path) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    };
    const fs::path cut = pending / "incoming-0123456789abcdef.tmp";
    std::ofstream(cut, std::ios::binary) << "half a capture";
    aMinuteOld(cut);
    const std::vector<std::string> others = {"incoming-0123456789ABCDEF.tmp", "incoming-notours.tmp",
                                             "incoming-0123456789abcdef.tmp.keep", "20240102030405.JPEG",
                                             "notes.txt"};
    for (const std::string& name : others) {
        std::ofstream(pending / name, std::ios::binary) << name;
        aMinuteOld(pending / name);
    }
    std::ofstream(m_folder.file("elsewhere")) << "outside";
    fs::create_symlink(m_folder.file("elsewhere"), pending / "incoming-fedcba9876543210.tmp");
    const std::string firstPart(100000, 'm');
    CopyInFlight inFlight(m_folder.path() / "source", pending / "20240102030406.MOV", firstPart);
    ASSERT_FALSE(inFlight.copy().empty()) << "no copy was caught half made";
    aMinuteOld(inFlight.copy());

    CaptureRecovery recovery(temporaryDirectory());
    startAndWait(recovery);
    EXPECT_FALSE(fs::exists(cut)) << "the cut copy is gone";
    ASSERT_TRUE(fs::exists(inFlight.copy())) << "the copy being made was removed";
    EXPECT_EQ(test::readFileBytes(inFlight.copy().string()), firstPart);
    for (const std::string& name : others)
        EXPECT_EQ(test::readFileBytes((pending / name).string()), name);
    EXPECT_TRUE(fs::is_symlink(pending / "incoming-fedcba9876543210.tmp"));
    EXPECT_EQ(test::readFileBytes(m_folder.file("elsewhere")), "outside");
}

// A pending folder that is a link leads into someone else's folder: nothing
// there is moved into the library, and nothing of ours is moved into it.
TEST_F(RecoveryFixture, APendingFolderThatIsALinkIsNeverFollowed) {
    const fs::path users = m_folder.path() / "Holidays";
    fs::create_directories(users);
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, (users / "20240102030405.JPEG").string()), "");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, (users / "beach.HEIC").string()), "");
    fs::create_directory_symlink(users, m_folder.file("pending"));
    // A cut movie, which would wait in the pending folder.
    const fs::path cut = leave(".20240102030406.MOV.k2j4h5g6.part", bytesOf(LibraryFixture::TwoViewMovie).substr(0, 4000));

    CaptureRecovery recovery(temporaryDirectory());
    QSignalSpy stranded(&recovery, &CaptureRecovery::strandedChanged);
    startAndWait(recovery);
    EXPECT_EQ(rows(), 0) << "the user's photos were taken into the library";
    EXPECT_EQ(stranded.count(), 1);
    EXPECT_EQ(recovery.stranded(), QStringList{QString::fromStdString(cut.string())}) << "where it stays is said";
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(users))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"20240102030405.JPEG", "beach.HEIC"}));
    EXPECT_TRUE(fs::exists(cut)) << "the capture stays where it was";
}

// A crash just before the start: its captures are as recent as a running
// process's and are left at first, then taken in once they are no longer.
TEST_F(RecoveryFixture, CapturesLeftJustBeforeTheStartAreTakenInLaterInTheRun) {
    // Recent for far longer than any step of a busy machine takes; the wait
    // before they are looked at again runs on a clock the test moves.
    constexpr std::chrono::milliseconds kRecent = std::chrono::minutes(10);
    const fs::path photo = leave("20240102030405.JPEG", bytesOf(LibraryFixture::Jpeg), true);
    const fs::path cut = leave(".20240102030406.MOV.k2j4h5g6.part",
                               bytesOf(LibraryFixture::TwoViewMovie).substr(0, 4000), true);
    const fs::path older = leave("20240102030404.HEIC", LibraryFixture::StereoHeic);

    auto clock = std::make_shared<ManualClock>();
    CaptureRecovery recovery(temporaryDirectory(), nullptr, int(kRecent.count()));
    recovery.setClock(clock);
    QSignalSpy finished(&recovery, &CaptureRecovery::finished);
    recovery.start();
    ASSERT_TRUE(finished.wait(test::kHangMs));
    EXPECT_EQ(rows(), 1) << "only the older capture goes in at once";
    EXPECT_TRUE(fs::exists(photo));
    EXPECT_TRUE(fs::exists(cut));

    // The window passes: the captures are older than it, and the clock
    // reaches the end of the wait.
    for (const fs::path& recent : {photo, cut})
        fs::last_write_time(recent, fs::file_time_type::clock::now() - kRecent - std::chrono::minutes(1));
    clock->advance(kRecent);
    EXPECT_EQ(clock->pendingCount(), 1u) << "looked at again before the window passed";
    clock->advance(std::chrono::milliseconds(500));
    recovery.waitForDone();
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(rows(), 2);
    EXPECT_FALSE(fs::exists(photo));
    EXPECT_EQ(pendingNames(), QStringList{"20240102030406.MOV"}) << "the cut one waits as at the start";
    EXPECT_TRUE(recovery.stranded().isEmpty());
}

// A photo an older version was saving when it was ended, whose two files
// lie either side of the line of age at the start (its empty name long
// before, the file its encoder began a moment before): both wait for the
// later look, which takes them together. A photo its encoder had cut is
// said lost once; one it had written whole is saved, and never said lost.
TEST_F(RecoveryFixture, APhotoWhoseFilesStraddleTheLineOfAgeIsTakenOnceWhole) {
    struct Case {
        const char* what;
        bool whole;
    };
    for (const Case c : {Case{"cut by its encoder", false}, Case{"written whole by its encoder", true}}) {
        SCOPED_TRACE(c.what);
        constexpr std::chrono::milliseconds kRecent = std::chrono::minutes(10);
        const std::string photo = bytesOf(LibraryFixture::StereoHeic);
        const fs::path name = leave("20240102030405.HEIC", "");
        const fs::path encoded =
            leave(".20240102030405.HEIC.Ab12Cd", c.whole ? photo : photo.substr(0, photo.size() / 2), true);

        auto clock = std::make_shared<ManualClock>();
        CaptureRecovery recovery(temporaryDirectory(), nullptr, int(kRecent.count()));
        recovery.setClock(clock);
        QSignalSpy finished(&recovery, &CaptureRecovery::finished);
        QSignalSpy lost(&recovery, &CaptureRecovery::lostPhotosChanged);
        recovery.start();
        ASSERT_TRUE(finished.wait(test::kHangMs));
        EXPECT_EQ(recovery.lostPhotos(), 0) << "said lost before its encoder's file was looked at";
        EXPECT_TRUE(fs::exists(name)) << "its name went before its encoder's file was looked at";

        fs::last_write_time(encoded, fs::file_time_type::clock::now() - kRecent - std::chrono::minutes(1));
        clock->advance(kRecent + std::chrono::milliseconds(500));
        recovery.waitForDone();
        EXPECT_EQ(finished.count(), 2);
        EXPECT_EQ(recovery.lostPhotos(), c.whole ? 0 : 1);
        EXPECT_EQ(lost.count(), c.whole ? 0 : 1);
        EXPECT_EQ(rows(), c.whole ? 1 : 0);
        EXPECT_TRUE(fs::is_empty(temporary()));
        startAfresh();
    }
}

// A picture cut while it was written is not whole, though a decoder makes
// one of it (OpenCV decodes a JPEG cut anywhere past its first lines, grey
// below the cut): its end is missing. Whole files of each kind are whole.
TEST_F(RecoveryFixture, APictureMissingItsEndIsCut) {
    struct Kind {
        const char* name;
        LibraryFixture fixture;
    };
    for (const Kind kind : {Kind{"JPEG", LibraryFixture::Jpeg}, Kind{"HEIC", LibraryFixture::StereoHeic}}) {
        SCOPED_TRACE(kind.name);
        const std::string bytes = bytesOf(kind.fixture);
        const QString whole = QString::fromStdString(m_folder.file(std::string("whole-") + kind.name));
        std::ofstream(whole.toStdString(), std::ios::binary) << bytes;
        EXPECT_TRUE(CaptureRecovery::holdsWholeImage(whole));
        for (const double kept : {0.3, 0.5, 0.75, 0.99}) {
            const size_t length = std::min(bytes.size() - 1, size_t(double(bytes.size()) * kept));
            const QString cut = QString::fromStdString(m_folder.file(std::string("cut-") + kind.name));
            std::ofstream(cut.toStdString(), std::ios::binary | std::ios::trunc) << bytes.substr(0, length);
            EXPECT_FALSE(CaptureRecovery::holdsWholeImage(cut)) << "cut at " << length << " of " << bytes.size();
        }
        const QString lastByte = QString::fromStdString(m_folder.file(std::string("short-") + kind.name));
        std::ofstream(lastByte.toStdString(), std::ios::binary) << bytes.substr(0, bytes.size() - 1);
        EXPECT_FALSE(CaptureRecovery::holdsWholeImage(lastByte)) << "its last byte missing";
    }
}

// Every round asked for runs, one after the other: a second copy's start
// met the library held, and a retry of the pending folder runs once it is
// free, with another queued behind it; the library then opens to this copy
// and the start's round, which takes what an older version left at the top
// of the temporary directory, runs too.
TEST_F(RecoveryFixture, TheStartsRoundAskedForBehindAQueuedRetryRuns) {
    const fs::path data = m_folder.path() / "held";
    fs::create_directories(data);
    auto first = std::make_unique<test::LibraryHeldElsewhere>(data);
    ASSERT_TRUE(first->holding());
    PhotoLibraryStorage::setLibrary(nullptr);
    PhotoLibrary::Options options;
    options.folder = data.string();
    options.mediaFolder = m_folder.file("media");
    PhotoLibrary::setSharedOptions(options);
    leave("20240102030405.JPEG", LibraryFixture::Jpeg);

    CaptureRecovery recovery(temporaryDirectory());
    QSignalSpy finished(&recovery, &CaptureRecovery::finished);
    recovery.start();
    recovery.waitForDone();
    ASSERT_EQ(finished.count(), 1);
    ASSERT_TRUE(recovery.libraryHeldElsewhere());

    first.reset();  // the first copy ends
    PhotoLibrary::setSharedOptions({});
    options.authorization = m_authorization;
    auto opened = PhotoLibrary::open(options);
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    auto library = opened.value();
    PhotoLibraryStorage::setLibrary(library);
    fs::create_directories(m_folder.file("pending"));
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, m_folder.file("pending/20240102030400.HEIC")), "");
    // The retry's save is held once it is in.
    std::promise<void> saving;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> saves{0};
    const uint64_t observer = library->addChangeObserver([&](const PhotoLibraryChange& change) {
        if (!change.inserted.empty() && saves++ == 0) {
            saving.set_value();
            released.wait_for(test::kHang);
        }
    });
    recovery.retryPending();
    ASSERT_EQ(saving.get_future().wait_for(test::kHang), std::future_status::ready) << "the retry saves nothing";
    recovery.retryPending();
    recovery.libraryOpened();
    release.set_value();
    recovery.waitForDone();
    library->removeChangeObserver(observer);

    EXPECT_EQ(finished.count(), 4) << "a round asked for did not run";
    EXPECT_FALSE(recovery.libraryHeldElsewhere());
    EXPECT_EQ(library->countAssets({}).value(), 2) << "what the start leaves at the top was not taken";
    EXPECT_TRUE(fs::is_empty(temporary()));
    EXPECT_TRUE(pendingNames().isEmpty());
}

TEST_F(RecoveryFixture, KeptFramesWaitForAccessThoseThatCannotBeMadeWaitPendingThoseStillWrittenAreLeftAlone) {
    leave("20240102030405.MOV.frames", "not what a recording keeps");
    const fs::path live = temporary() / "20240102030406.MOV.frames";
    auto writing = RecordingSpool::create(QString::fromStdString(live.string()), 4, "a recording still filming");
    ASSERT_TRUE(writing.ok());
    fs::last_write_time(live, fs::file_time_type::clock::now() - std::chrono::minutes(1));

    // Without access to the library nothing is made (the save would ask): the
    // kept frames stay for the grant.
    EXPECT_EQ(CaptureRecovery::recoverLeftovers(temporaryDirectory(), PhotoAuthorizationStatus::notDetermined).saved, 0);
    EXPECT_TRUE(pendingNames().isEmpty());
    EXPECT_TRUE(fs::exists(temporary() / "20240102030405.MOV.frames"));

    const auto outcome = CaptureRecovery::recoverLeftovers(temporaryDirectory(), PhotoAuthorizationStatus::authorized);
    EXPECT_EQ(outcome.saved, 0);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(pendingNames(), QStringList{"20240102030405.MOV.frames"});
    EXPECT_EQ(test::readFileBytes(m_folder.file("pending/20240102030405.MOV.frames")), "not what a recording keeps");
    EXPECT_TRUE(fs::exists(live));
}

}  // namespace
}  // namespace lumo
