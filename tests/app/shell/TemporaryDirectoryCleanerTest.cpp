// Emptying the application's temporary directory: everything inside goes,
// links go as links without their targets, files a running job holds open
// stay with their folders, and nothing outside the directory is touched.

#include "files/StandardPaths.h"
#include "image/ImageDestination.h"
#include "image/ImageSource.h"
#include "saving/CaptureFolder.h"
#include "saving/PhotoLibraryStorage.h"
#include "saving/TemporaryOutputNames.h"
#include "recording/RecordingSpool.h"
#include "shell/TemporaryDirectoryCleaner.h"
#include "support/HangBound.h"
#include "support/HeldGate.h"
#include "support/InheritedDescriptors.h"
#include "support/LibraryMediaFixtures.h"
#include "support/PrivateMount.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>

#include <cstdio>
#include <cstring>

#include <csignal>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// While a case watches a folder, each listing of a folder inside it starts
// a program (as the application may start a mail client at any moment) and
// notes what that program holds open inside the watched folder.
std::mutex g_watchMutex;
std::string g_watched;
std::set<std::pair<dev_t, ino_t>> g_listingsSeen;  // each folder listed once
std::vector<std::string> g_inherited;

}  // namespace

// The C library's readdir, watched as above.
extern "C" struct dirent* readdir(DIR* listing) {
    using Readdir = struct dirent* (*)(DIR*);
#ifdef __USE_FILE_OFFSET64
    static const auto real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir64"));
#else
    static const auto real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
#endif
    std::string watched;
    {
        std::lock_guard lock(g_watchMutex);
        struct stat status {};
        if (!g_watched.empty() && ::fstat(::dirfd(listing), &status) == 0 &&
            g_listingsSeen.insert({status.st_dev, status.st_ino}).second)
            watched = g_watched;
    }
    if (!watched.empty()) {
        const auto held = lumo::test::descriptorsAStartedProgramHoldsUnder(watched);
        std::lock_guard lock(g_watchMutex);
        g_inherited.insert(g_inherited.end(), held.begin(), held.end());
    }
    return real(listing);
}

namespace lumo {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text = "data") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Dates a file an hour back, as one an earlier run left.
// What the cases take for "changed just now": far longer than any step of a
// case on a busy machine, far shorter than the hour an aged file is old.
constexpr int kRecentMs = test::kHangMs;

void age(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// What is left in a tree, as sorted relative paths ("sub/", "sub/a").
std::vector<std::string> listing(const fs::path& root) {
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = fs::relative(it->path(), root).string();
        if (it->is_directory() && !it->is_symlink())
            name += '/';
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Scene {
    Scene() { PhotoLibraryStorage::setPendingFolder(QString::fromStdString(pending().string())); }
    ~Scene() { PhotoLibraryStorage::setPendingFolder({}); }
    test::TemporaryDirectory scratch;
    fs::path temporary() const { return scratch.path() / "app-tmp"; }
    fs::path outside() const { return scratch.path() / "outside"; }
    fs::path pending() const { return scratch.path() / "pending"; }
};

struct CleanCase {
    const char* name;
    // Builds the tree; returns descriptors it keeps open (closed afterwards).
    std::function<std::vector<int>(const Scene&)> build;
    std::vector<std::string> leftInside;   // after emptying
    std::vector<std::string> leftOutside;  // must survive untouched
    int removedCount;
    int recentMs = 0;
    int keptUnopened = -1;  // files kept though not open (by default: one when recentMs is set)
    std::vector<std::string> pending = {};  // captures set aside into the pending folder
};
void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }

const CleanCase kCases[] = {
    {"filesAndNestedFolders",
     [](const Scene& scene) {
         writeFile(scene.temporary() / "a.MOV");
         writeFile(scene.temporary() / "batch-1/out.heic");
         writeFile(scene.temporary() / "batch-1/deep/er/x");
         fs::create_directories(scene.temporary() / "empty");
         return std::vector<int>{};
     },
     {}, {}, 7},
    {"linkToAFileOutside",
     [](const Scene& scene) {
         writeFile(scene.outside() / "photo.heic");
         fs::create_directories(scene.temporary());
         fs::create_symlink(scene.outside() / "photo.heic", scene.temporary() / "photo-link");
         return std::vector<int>{};
     },
     {}, {"photo.heic"}, 1},
    {"linkToAFolderOutside",
     [](const Scene& scene) {
         writeFile(scene.outside() / "library/asset.mov");
         fs::create_directories(scene.temporary() / "sub");
         fs::create_directory_symlink(scene.outside() / "library", scene.temporary() / "sub/library-link");
         return std::vector<int>{};
     },
     {}, {"library/", "library/asset.mov"}, 2},
    {"danglingLink",
     [](const Scene& scene) {
         fs::create_directories(scene.temporary());
         fs::create_symlink(scene.outside() / "gone", scene.temporary() / "dangling");
         return std::vector<int>{};
     },
     {}, {}, 1},
    {"fileOfARunningJobStaysWithItsFolder",
     [](const Scene& scene) {
         writeFile(scene.temporary() / "export/movie.mov.part");
         writeFile(scene.temporary() / "export/done.mov");
         writeFile(scene.temporary() / "20240102030405.MOV");
         const int fd = ::open((scene.temporary() / "export/movie.mov.part").c_str(), O_RDWR);
         return std::vector<int>{fd};
     },
     {"export/", "export/movie.mov.part"}, {}, 1, 0, -1, {"20240102030405.MOV"}},
    {"missingDirectoryIsCreated", [](const Scene&) { return std::vector<int>{}; }, {}, {}, 0},
    {"capturesJustClosedStayOldOnesGo",
     [](const Scene& scene) {
         writeFile(scene.temporary() / "20240102030405.MOV");
         writeFile(scene.temporary() / "old/20230101000000.HEIC");
         age(scene.temporary() / "old/20230101000000.HEIC");
         age(scene.temporary() / "old");
         return std::vector<int>{};
     },
     {"20240102030405.MOV"}, {}, 1, kRecentMs, -1, {"20230101000000.HEIC"}},
    {"keptFramesOfARecordingWaitForTheNextStart",
     [](const Scene& scene) {
         writeFile(scene.temporary() / "20240102030405.MOV.frames");
         writeFile(scene.temporary() / "20240102030406.MOV");
         age(scene.temporary() / "20240102030405.MOV.frames");
         age(scene.temporary() / "20240102030406.MOV");
         return std::vector<int>{};
     },
     {"20240102030405.MOV.frames"}, {}, 0, kRecentMs, 1, {"20240102030406.MOV"}},
    {"emptyKeptFramesHoldNoneAndGo",
     [](const Scene& scene) {
         writeFile(scene.temporary() / "20240102030405.MOV.frames");
         writeFile(scene.temporary() / "20240102030406.MOV.frames", "");
         writeFile(scene.temporary() / "20240102030407.MOV.frames", "");  // still being made
         age(scene.temporary() / "20240102030405.MOV.frames");
         age(scene.temporary() / "20240102030406.MOV.frames");
         return std::vector<int>{};
     },
     {"20240102030405.MOV.frames", "20240102030407.MOV.frames"}, {}, 1, kRecentMs, 2},
    // A crash left them, and the recovery at the start did not take them
    // (still recent then): whole or cut, they wait for the next start. The
    // empty file a capture's name was held by holds nothing and goes.
    {"capturesWaitInThePendingFolder",
     [](const Scene& scene) {
         writeFile(scene.temporary() / "20240102030405.HEIC", "a photo");
         writeFile(scene.temporary() / ".20240102030406.MOV.k2j4h5g6.part", "a cut movie");
         writeFile(scene.temporary() / "20240102030406.MOV", "");
         writeFile(scene.temporary() / "20240102030407-1.JPEG", "another photo");
         for (const char* name : {"20240102030405.HEIC", ".20240102030406.MOV.k2j4h5g6.part", "20240102030406.MOV",
                                  "20240102030407-1.JPEG"})
             age(scene.temporary() / name);
         return std::vector<int>{};
     },
     {}, {}, 1, kRecentMs, 0, {"20240102030405.HEIC", "20240102030406.MOV", "20240102030407-1.JPEG"}},
    // Neither the library nor the pending folder took them (a pending
    // folder that is a link is never written into): they stay.
    {"capturesStayWhenThePendingFolderRefusesThem",
     [](const Scene& scene) {
         fs::create_directories(scene.outside() / "elsewhere");
         fs::create_directory_symlink(scene.outside() / "elsewhere", scene.pending());
         writeFile(scene.temporary() / "20240102030405.HEIC", "a photo");
         writeFile(scene.temporary() / "notes.txt");
         age(scene.temporary() / "20240102030405.HEIC");
         age(scene.temporary() / "notes.txt");
         return std::vector<int>{};
     },
     {"20240102030405.HEIC"}, {"elsewhere/"}, 1, kRecentMs, 1},
    // The folder of a process that has ended (nobody holds its lock): its
    // captures are set aside whatever their age, and the files of a photo it
    // never wrote wait for the next start, which says it is lost.
    {"aFolderWhoseProcessEndedIsTakenWhateverItsAge",
     [](const Scene& scene) {
         const fs::path left = scene.temporary() / "process-4242-Ab12Cd";
         writeFile(left / "20240102030405.HEIC", "a photo just written");
         writeFile(left / "20240102030406.HEIC", "");
         writeFile(left / ".20240102030406.HEIC.Xy12Zw", "half a photo");
         writeFile(left / "notes.txt");
         return std::vector<int>{};
     },
     {"process-4242-Ab12Cd/", "process-4242-Ab12Cd/.20240102030406.HEIC.Xy12Zw",
      "process-4242-Ab12Cd/20240102030406.HEIC"},
     {}, 1, kRecentMs, 2, {"20240102030405.HEIC"}},
    // The folder a running process holds locked is that process's: nothing
    // of it is touched, however old.
    {"aFolderARunningProcessHoldsIsLeftAsItIs",
     [](const Scene& scene) {
         const fs::path held = scene.temporary() / "process-4243-Hd5Xq2";
         writeFile(held / "20240102030405.HEIC", "");
         writeFile(held / ".20240102030405.HEIC.Q1w2E3", "half a photo");
         writeFile(held / "20240102030406.HEIC", "a photo on its way into the library");
         writeFile(held / "batch-1/export.MOV", "an export");
         for (const char* name : {"20240102030405.HEIC", ".20240102030405.HEIC.Q1w2E3", "20240102030406.HEIC",
                                  "batch-1/export.MOV"})
             age(held / name);
         const int fd = ::open(held.c_str(), O_RDONLY | O_DIRECTORY);
         ::flock(fd, LOCK_EX);
         return std::vector<int>{fd};
     },
     {"process-4243-Hd5Xq2/", "process-4243-Hd5Xq2/.20240102030405.HEIC.Q1w2E3",
      "process-4243-Hd5Xq2/20240102030405.HEIC", "process-4243-Hd5Xq2/20240102030406.HEIC",
      "process-4243-Hd5Xq2/batch-1/", "process-4243-Hd5Xq2/batch-1/export.MOV"},
     {}, 0, 0, 0},
};

class TemporaryDirectoryCleaning : public ::testing::TestWithParam<CleanCase> {};

TEST_P(TemporaryDirectoryCleaning, EmptiesOnlyWhatIsInside) {
    const CleanCase& c = GetParam();
    Scene scene;
    fs::create_directories(scene.outside());
    const std::vector<int> open = c.build(scene);

    const auto outcome =
        TemporaryDirectoryCleaner::empty(QString::fromStdString(scene.temporary().string()), c.recentMs);
    for (int fd : open)
        ::close(fd);

    EXPECT_TRUE(outcome.ok()) << outcome.failures.join('\n').toStdString();
    ASSERT_TRUE(fs::is_directory(scene.temporary())) << "the directory exists afterwards";
    EXPECT_EQ(listing(scene.temporary()), c.leftInside);
    EXPECT_EQ(listing(scene.outside()), c.leftOutside);
    EXPECT_EQ(outcome.removedCount, c.removedCount);
    const int keptUnopened = c.keptUnopened >= 0 ? c.keptUnopened : (c.recentMs > 0 ? 1 : 0);
    EXPECT_EQ(outcome.kept.size(), static_cast<qsizetype>(open.size() + keptUnopened));
    std::vector<std::string> pending;
    if (fs::is_directory(scene.pending()) && !fs::is_symlink(scene.pending()))
        pending = listing(scene.pending());
    EXPECT_EQ(pending, c.pending);
    EXPECT_EQ(outcome.pending.size(), static_cast<qsizetype>(c.pending.size()));
}

INSTANTIATE_TEST_SUITE_P(Trees, TemporaryDirectoryCleaning, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Kept frames of a recording (here, or waiting in the pending folder) say
// which movie was made from them: while it is where it was made, under its
// capture name or the one no capture has, the next start saves it from
// there, and the clean-up keeps it. A movie no kept frames name, or a file
// of another size where theirs would be, is not one.
TEST(TemporaryDirectoryCleaner, KeepsTheMovieKeptFramesNameForTheNextStart) {
    Scene scene;
    fs::create_directories(scene.temporary());
    fs::create_directories(scene.pending());
    const auto movie = [&](const std::string& name, const std::string& bytes) {
        writeFile(scene.temporary() / name, bytes);
        age(scene.temporary() / name);
    };
    // Frames at `spool` that say the movie made from them is `name` (in the
    // temporary directory), of `size` bytes.
    const auto frames = [&](const fs::path& spool, const std::string& name, int64_t size) {
        auto made = RecordingSpool::create(QString::fromStdString(spool.string()), 1, "a recording");
        ASSERT_TRUE(made.ok()) << made.error().description;
        ASSERT_TRUE(made.value()->finish().ok());
        const QString path = QString::fromStdString((scene.temporary() / name).string());
        ASSERT_TRUE(made.value()->recordMadeMovie({path, size, QStringLiteral("frames:0")}).ok());
        made.value().reset();
        age(spool);
    };
    movie(".20240102030405.MOV.unnamed", "movie five");
    frames(scene.temporary() / "20240102030405.MOV.frames", "20240102030405.MOV", 10);
    movie(".20240102030406.MOV.unnamed", "movie six");
    frames(scene.pending() / "20240102030406.MOV.frames", "20240102030406.MOV", 9);
    movie("20240102030407.MOV", "movie seven");
    frames(scene.pending() / "20240102030407.MOV.frames", "20240102030407.MOV", 11);
    movie(".20240102030408.MOV.unnamed", "no frames name this one");
    movie(".20240102030409.MOV.unnamed", "not the size the frames say");
    frames(scene.pending() / "20240102030409.MOV.frames", "20240102030409.MOV", 4);
    if (::testing::Test::HasFatalFailure())
        return;

    const auto outcome = TemporaryDirectoryCleaner::empty(QString::fromStdString(scene.temporary().string()), 5000);

    EXPECT_TRUE(outcome.ok()) << outcome.failures.join('\n').toStdString();
    EXPECT_EQ(listing(scene.temporary()),
              (std::vector<std::string>{".20240102030405.MOV.unnamed", ".20240102030406.MOV.unnamed",
                                        "20240102030405.MOV.frames", "20240102030407.MOV"}));
    EXPECT_EQ(outcome.removedCount, 2);
    EXPECT_EQ(listing(scene.pending()),
              (std::vector<std::string>{"20240102030406.MOV.frames", "20240102030407.MOV.frames",
                                        "20240102030409.MOV.frames"}));
}

// Another copy of the application, running in a process of its own: it
// names a photo and begins the file its encoder writes, as the camera does,
// and is still encoding it (a slow encoder) until the object goes.
class PhotoEncodedElsewhere {
public:
    PhotoEncodedElsewhere() {
        int said[2];
        if (::pipe(said) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(said[0]);
            const QString url = TemporaryOutputNames::temporaryPhotoFileURL(QStringLiteral("public.heic"));
            auto destination = ImageDestination::create(url.toStdString(), "public.heic", 1);
            const std::string path = destination.ok() ? url.toStdString() : std::string();
            (void)!::write(said[1], path.data(), path.size());
            ::close(said[1]);
            ::pause();
            ::_exit(0);
        }
        ::close(said[1]);
        std::string photo;
        char buffer[4096];
        for (ssize_t count; m_child > 0 && (count = ::read(said[0], buffer, sizeof buffer)) > 0;)
            photo.append(buffer, size_t(count));
        ::close(said[0]);
        m_photo = photo;
    }
    ~PhotoEncodedElsewhere() {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }
    PhotoEncodedElsewhere(const PhotoEncodedElsewhere&) = delete;
    PhotoEncodedElsewhere& operator=(const PhotoEncodedElsewhere&) = delete;

    // The photo's name, empty until it is written.
    const fs::path& photo() const { return m_photo; }

private:
    pid_t m_child = -1;
    fs::path m_photo;
};

// Two copies on one home: the one that ends (here this process) empties the
// temporary directory while the other encodes a photo. The other's files
// (the name its photo holds, the file its encoder writes) are its own,
// however old they look: they stay, and the photo can still take its name.
TEST(TemporaryDirectoryCleaner, LeavesThePhotoAnotherRunningCopyIsEncoding) {
    Scene scene;
    PhotoEncodedElsewhere other;
    ASSERT_FALSE(other.photo().empty()) << "the other copy names no photo";
    const fs::path folder = other.photo().parent_path();
    const std::vector<std::string> before = listing(folder);
    ASSERT_EQ(before.size(), 2u) << "its name and its encoder's file";
    for (const std::string& name : before)
        age(folder / name);

    const auto outcome = TemporaryDirectoryCleaner::empty(temporaryPath());

    EXPECT_TRUE(fs::exists(other.photo())) << "the name the other copy's photo holds was removed";
    EXPECT_EQ(listing(folder), before);
    EXPECT_FALSE(fs::exists(scene.pending())) << "nothing of it was set aside";
}

// The quit's clean-up while saves of this process still run (its wait for
// the captures ran out, or a conversion's export, which it does not wait
// for): a photo between its encoder's close and its rename, an export
// finished and waiting for its save, a movie and a photo export their
// writers closed and have not yet renamed. Each goes into the pending
// folder under the name it is saved under, whole, never away; what holds
// nothing goes.
TEST(TemporaryDirectoryCleaner, WhatASaveOfThisProcessStillHoldsGoesIntoThePendingFolder) {
    Scene scene;
    fs::create_directories(scene.temporary());
    const fs::path own = CaptureFolder::of(QString::fromStdString(scene.temporary().string())).toStdString();
    ASSERT_TRUE(CaptureFolder::isFolderName(QString::fromStdString(own.filename().string())));

    // The exports, and what holds nothing.
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, (own / "20261215131315_MVHEVC.MOV").string()),
              "");
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, (own / ".20261215131316_hsbs.jpg.Ab12Cd").string()),
              "");
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::FlatMovie,
                                        (own / ".20261215131317_MONO.MOV.k2j4h5g6.part").string()),
              "");
    writeFile(own / "20261215131318.HEIC", "");  // a name that holds nothing
    writeFile(own / "notes.txt");
    const std::string movieBytes = test::readFileBytes((own / "20261215131315_MVHEVC.MOV").string());

    // The photo: its rename held as a slow disk holds it.
    const QString photo = TemporaryOutputNames::temporaryPhotoFileURL(QStringLiteral("public.heic"),
                                                                       QString::fromStdString(own.string()));
    auto destination = ImageDestination::create(photo.toStdString(), "public.heic", 1);
    ASSERT_TRUE(destination.ok()) << destination.error().description;
    auto pixels = PixelBuffer::create(PixelFormat::BGRA32, 64, 48);
    for (int y = 0; y < 48; ++y)
        std::memset(pixels->row(0, y), 0x80, 64 * 4);
    destination.value()->addImage(Image(pixels), ImageProperties{});
    test::HeldGate rename;
    ImageDestination::setRenameHook([wait = rename.waiter()](const std::string&, const std::string&) { wait(); });
    auto finalized = std::async(std::launch::async, [&] { return destination.value()->finalize(); });
    ASSERT_TRUE(rename.waitUntilEntered()) << "the rename is never reached";


    const auto outcome = TemporaryDirectoryCleaner::empty(QString::fromStdString(scene.temporary().string()));
    rename.release();
    const Status written = finalized.get();
    ImageDestination::setRenameHook({});

    const std::string photoName = QFileInfo(photo).fileName().toStdString();
    ASSERT_TRUE(fs::is_directory(scene.pending())) << "nothing the saves hold went into the pending folder";
    EXPECT_EQ(listing(scene.pending()),
              (std::vector<std::string>{"20261215131315_MVHEVC.MOV", "20261215131316_hsbs.jpg",
                                        "20261215131317_MONO.MOV", photoName}));
    const auto read = ImageSource::open((scene.pending() / photoName).string());
    ASSERT_TRUE(read.ok() && read.value()->imageAtIndex(0).ok()) << "the photo is not whole in the pending folder";
    EXPECT_EQ(test::readFileBytes((scene.pending() / "20261215131315_MVHEVC.MOV").string()), movieBytes);
    EXPECT_FALSE(written.ok()) << "the photo was renamed in the folder emptied under it";
    EXPECT_TRUE(!fs::exists(own) || fs::is_empty(own)) << listing(own).size() << " files stay";
}

// A program the application starts while the quit's clean-up walks the
// temporary directory (a mail client, a file manager) holds none of its
// folders open, nor the lock of a folder an ended process left.
TEST(TemporaryDirectoryCleaner, AProgramStartedDuringTheCleanUpHoldsNoneOfItsFolders) {
    Scene scene;
    writeFile(scene.temporary() / "process-4242-Ab12Cd" / "notes.txt");
    writeFile(scene.temporary() / "older" / "notes.txt");
    {
        std::lock_guard lock(g_watchMutex);
        g_watched = scene.temporary().string();
        g_listingsSeen.clear();
        g_inherited.clear();
    }
    const auto outcome = TemporaryDirectoryCleaner::empty(QString::fromStdString(scene.temporary().string()));
    std::vector<std::string> inherited;
    size_t listings = 0;
    {
        std::lock_guard lock(g_watchMutex);
        g_watched.clear();
        inherited = g_inherited;
        listings = g_listingsSeen.size();
    }
    EXPECT_TRUE(outcome.ok()) << outcome.failures.join('\n').toStdString();
    EXPECT_GE(listings, 3u) << "the clean-up's listings were not watched";
    std::string held;
    for (const std::string& target : inherited)
        held += target + "; ";
    EXPECT_TRUE(inherited.empty()) << "the started program holds " << held;
    EXPECT_TRUE(fs::is_empty(scene.temporary()));
}

TEST(TemporaryDirectoryCleaner, NeverEntersALinkStandingForTheDirectory) {
    Scene scene;
    writeFile(scene.outside() / "keep.txt");
    fs::create_directory_symlink(scene.outside(), scene.temporary());

    const auto outcome = TemporaryDirectoryCleaner::empty(QString::fromStdString(scene.temporary().string()));

    EXPECT_FALSE(outcome.ok()) << "reported, not silently skipped";
    EXPECT_TRUE(fs::exists(scene.outside() / "keep.txt"));
    EXPECT_TRUE(fs::is_symlink(scene.temporary()));
}

// What is mounted inside the directory is someone else's: a disk, or a
// folder bound in from elsewhere on the same disk. Run in a mount namespace
// of the test's own; skipped visibly where none can be made.
std::string mountedFilesSurvive(const Scene& scene) {
    const fs::path disk = scene.temporary() / "disk";
    const fs::path bound = scene.temporary() / "sub/album";
    fs::create_directories(disk);
    fs::create_directories(bound);
    writeFile(scene.outside() / "album/photo.heic");
    writeFile(scene.temporary() / "sub/old.MOV");
    if (!test::enterPrivateMountNamespace() || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0 ||
        ::mount((scene.outside() / "album").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return "cannot mount inside the directory";
    writeFile(disk / "users-file.txt");
    const auto outcome = TemporaryDirectoryCleaner::empty(QString::fromStdString(scene.temporary().string()));
    std::string problem;
    if (!fs::exists(disk / "users-file.txt"))
        problem += "the mounted disk's file was removed; ";
    if (!fs::exists(bound / "photo.heic") || !fs::exists(scene.outside() / "album/photo.heic"))
        problem += "the bound folder's file was removed; ";
    if (fs::exists(scene.temporary() / "sub/old.MOV"))
        problem += "the directory's own file stayed; ";
    if (outcome.failures.filter(QStringLiteral("another filesystem is mounted here")).size() != 2)
        problem += "the mount points were not reported: " + outcome.failures.join("; ").toStdString();
    ::umount2(bound.c_str(), MNT_DETACH);
    ::umount2(disk.c_str(), MNT_DETACH);
    return problem;
}

TEST(TemporaryDirectoryCleanerDeathTest, StaysOnItsOwnMount) {
    if (!test::canMountPrivateTmpfs())
        GTEST_SKIP() << "no private mount namespace (needs CAP_SYS_ADMIN or user namespaces)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string problem = [] {
                Scene scene;  // the child's own folder, removed with the scene
                return mountedFilesSurvive(scene);
            }();
            std::fprintf(stderr, "%s\n", problem.c_str());
            std::fflush(stderr);
            _exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TemporaryDirectoryCleaner, RefusesNoDirectoryAndTheRoot) {
    for (const char* directory : {"", "/", "//"}) {
        SCOPED_TRACE(directory);
        EXPECT_FALSE(TemporaryDirectoryCleaner::empty(QString::fromLatin1(directory), {}).ok());
    }
}

TEST(TemporaryDirectoryCleaner, SeesTheFilesThisProcessHasOpen) {
    test::TemporaryDirectory scratch;
    const fs::path path = scratch.path() / "open.bin";
    writeFile(path);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat status;
    ASSERT_EQ(::fstat(fd, &status), 0);
    EXPECT_TRUE(TemporaryDirectoryCleaner::filesOpenInThisProcess().contains({status.st_dev, status.st_ino}));
    ::close(fd);
    EXPECT_FALSE(TemporaryDirectoryCleaner::filesOpenInThisProcess().contains({status.st_dev, status.st_ino}));
}

}  // namespace
}  // namespace lumo
