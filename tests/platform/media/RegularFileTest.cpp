// A picked "movie" or "photo" that is a FIFO (or a link to one, or a folder)
// is refused at once instead of waiting for a writer that never comes.

#include "image/ImageSource.h"
#include "media/RegularFile.h"
#include "movie/LocalMovieInput.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Opening a FIFO for reading normally blocks until a writer appears, so both openers must look at
// the file type first. The cases also go through a symbolic link, which must be judged by its
// target, and a folder.
TEST(RegularFile, OpenersRefuseWhatIsNoRegularFileWithoutWaiting) {
    test::TemporaryDirectory directory;
    const fs::path fifoMovie = directory.path() / "clip.mov";
    const fs::path fifoPhoto = directory.path() / "photo.heic";
    ASSERT_EQ(::mkfifo(fifoMovie.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifoPhoto.c_str(), 0600), 0);
    fs::create_symlink(fifoMovie, directory.path() / "link.mov");
    fs::create_directory(directory.path() / "folder.heic");

    using Opener = std::function<Status(const std::string&)>;
    // The two openers return different result types; reducing each to a Status lets one table and
    // one loop drive both.
    const Opener openMovie = [](const std::string& path) -> Status {
        auto opened = LocalMovieInput::open(path);
        return opened.ok() ? Status() : Status(opened.error());
    };
    const Opener openPhoto = [](const std::string& path) -> Status {
        auto opened = ImageSource::open(path);
        return opened.ok() ? Status() : Status(opened.error());
    };
    struct Case {
        const char* name;
        fs::path path;
        Opener open;
    };
    const Case cases[] = {
        {"FIFO named .mov", fifoMovie, openMovie},
        {"link to a FIFO", directory.path() / "link.mov", openMovie},
        {"FIFO named .heic", fifoPhoto, openPhoto},
        {"folder named .heic", directory.path() / "folder.heic", openPhoto},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The opener runs on its own thread so that a blocked open can be noticed here after kHang
        // instead of hanging the test program.
        auto opening = std::async(std::launch::async, c.open, c.path.string());
        if (opening.wait_for(test::kHang) != std::future_status::ready) {
            ADD_FAILURE() << "the opener waits for a writer";
            // Let it go: a writer that closes at once gives the reader its end.
            const int writer = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK the open fails instead of waiting when no reader has the FIFO open,
            // so the descriptor may be negative. Releasing the opener matters because get() below,
            // and the destructor of the future, wait for its thread.
            if (writer >= 0)
                ::close(writer);
        }
        const Status opened = opening.get();
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, ErrorKind::InvalidInput) << opened.error().description;
        EXPECT_NE(opened.error().description.find("not a regular file"), std::string::npos)
            << opened.error().description;
    }
    // The check passes a path that does not exist, so the opener can give its own error for it
    // rather than "not a regular file".
    EXPECT_TRUE(requireRegularFile((directory.path() / "missing.mov").string()).ok())
        << "a missing file is the opener's to report";
}

}  // namespace
}  // namespace lumo
