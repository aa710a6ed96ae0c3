// A process's capture folder in a temporary directory where no folder can be
// locked (flock refused on a directory, as an NFS home's cache refuses it):
// what was made is removed at once, the failure is remembered for the run,
// and the captures go to the directory's top, as before.

#include "saving/CaptureFolder.h"
#include "saving/TemporaryOutputNames.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The directory whose folders refuse flock, as NFS does, while a case runs;
// how many times a lock was refused there.
std::mutex g_refusingMutex;
std::string g_refusing;
std::atomic<int> g_refused{0};

// Whether `fd` is a folder inside the refusing directory.
bool refuses(int fd) {
    std::lock_guard lock(g_refusingMutex);
    if (g_refusing.empty())
        return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 && std::string(target, size_t(length)).rfind(g_refusing + "/", 0) == 0;
}

}  // namespace

// The C library's flock, refused on the folders of the refusing directory.
extern "C" int flock(int fd, int operation) __THROW {
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    if (refuses(fd)) {
        ++g_refused;
        errno = ENOLCK;
        return -1;
    }
    return real(fd, operation);
}

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Folders of `directory` refuse locks while it lives.
class RefusedLocks {
public:
    explicit RefusedLocks(const fs::path& directory) {
        std::lock_guard lock(g_refusingMutex);
        g_refusing = directory.string();
        g_refused = 0;
    }
    ~RefusedLocks() {
        std::lock_guard lock(g_refusingMutex);
        g_refusing.clear();
    }
    RefusedLocks(const RefusedLocks&) = delete;
    RefusedLocks& operator=(const RefusedLocks&) = delete;
};

int foldersIn(const fs::path& directory) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(directory))
        count += entry.is_directory() && CaptureFolder::isFolderName(QString::fromStdString(entry.path().filename()));
    return count;
}

TEST(CaptureFolder, WhereNoFolderCanBeLockedNoneIsLeftAndTheCapturesGoToTheTop) {
    test::TemporaryDirectory scratch;
    const fs::path refusing = scratch.path() / "nfs-tmp";
    const fs::path lockable = scratch.path() / "local-tmp";
    fs::create_directories(refusing);
    fs::create_directories(lockable);
    const QString directory = QString::fromStdString(refusing.string());
    RefusedLocks refused(refusing);

    // Four captures, as the camera takes them: each asks for the folder.
    QStringList photos;
    for (int capture = 0; capture < 4; ++capture) {
        EXPECT_EQ(CaptureFolder::of(directory), directory) << "capture " << capture;
        EXPECT_EQ(foldersIn(refusing), 0) << "a folder that could not be locked stays, capture " << capture;
        photos << TemporaryOutputNames::temporaryPhotoFileURL(QStringLiteral("public.heic"),
                                                                CaptureFolder::of(directory));
    }
    EXPECT_EQ(g_refused.load(), 1) << "the lock is tried again at every capture";
    photos.removeDuplicates();
    ASSERT_EQ(photos.size(), 4);
    for (const QString& photo : photos) {
        EXPECT_EQ(QFileInfo(photo).absolutePath(), directory) << photo.toStdString();
        EXPECT_TRUE(QFileInfo::exists(photo)) << photo.toStdString();
    }

    // A directory whose folders can be locked still gets one, held.
    const QString own = CaptureFolder::of(QString::fromStdString(lockable.string()));
    EXPECT_NE(own, QString::fromStdString(lockable.string()));
    EXPECT_TRUE(CaptureFolder::isFolderName(QFileInfo(own).fileName())) << own.toStdString();
    const int fd = ::open(QFile::encodeName(own).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "this process's folder is not held";
    ::close(fd);
}

}  // namespace
}  // namespace lumo
