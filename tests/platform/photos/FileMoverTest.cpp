// Copies a process ended while making are found by their names, by no
// process holding them and by not having changed for a while: only those
// go, never a file of anyone else's, a link, or a copy still being made.

#include "photos/FileMover.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>
#include <string>

namespace lumo {
namespace {

namespace fs = std::filesystem;

TEST(FileMoverAbandonedCopies, OnlyOurUnheldQuietCopiesGo) {
    struct Case {
        const char* name;
        const char* what;
        bool removed;
    };
    const Case cases[] = {
        {"incoming-0123456789abcdef.tmp", "a copy a process ended while making", true},
        {"incoming-fedcba9876543210.tmp", "another such copy", true},
        {"incoming-0123456789ABCDEF.tmp", "digits we never write", false},
        {"incoming-0123456789abcde.tmp", "a digit short", false},
        {"incoming-0123456789abcdef.tmp.keep", "a name that goes on", false},
        {"xincoming-0123456789abcdef.tmp", "a name that starts before ours", false},
        {"incoming-notours.tmp", "the user's", false},
        {"20240102030405.JPEG", "a capture", false},
    };
    test::TemporaryDirectory folder;
    const fs::path staging = folder.path() / "staging";
    fs::create_directories(staging);
    const auto aMinuteOld = [](const fs::path& path) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    };
    for (const Case& c : cases) {
        std::ofstream(staging / c.name, std::ios::binary) << c.what;
        aMinuteOld(staging / c.name);
    }
    // Named as ours, but not one of our copies: a link, a folder, a copy
    // that changed a moment ago, and one a process holds.
    std::ofstream(folder.file("elsewhere")) << "outside";
    fs::create_symlink(folder.file("elsewhere"), staging / "incoming-00000000000000aa.tmp");
    fs::create_directory(staging / "incoming-00000000000000bb.tmp");
    std::ofstream(staging / "incoming-00000000000000cc.tmp") << "changed a moment ago";
    std::ofstream(staging / "incoming-00000000000000dd.tmp") << "being written";
    aMinuteOld(staging / "incoming-00000000000000dd.tmp");
    const int held = ::open((staging / "incoming-00000000000000dd.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const auto removed = FileMover::removeAbandonedCopies(staging.string(), 10000);
    ::close(held);

    std::map<std::string, int64_t> removedSizes(removed.begin(), removed.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fs::exists(staging / c.name), !c.removed);
        if (c.removed)
            EXPECT_EQ(removedSizes[c.name], int64_t(std::strlen(c.what))) << "said removed, with its size";
        else
            EXPECT_EQ(removedSizes.count(c.name), 0u);
    }
    EXPECT_TRUE(fs::is_symlink(staging / "incoming-00000000000000aa.tmp"));
    EXPECT_TRUE(fs::exists(folder.file("elsewhere")));
    EXPECT_TRUE(fs::is_directory(staging / "incoming-00000000000000bb.tmp"));
    EXPECT_TRUE(fs::exists(staging / "incoming-00000000000000cc.tmp")) << "a copy that changed a moment ago";
    EXPECT_TRUE(fs::exists(staging / "incoming-00000000000000dd.tmp")) << "a copy a process holds";
    EXPECT_EQ(removed.size(), 2u);

    // Nor is anything there when the folder is not.
    EXPECT_TRUE(FileMover::removeAbandonedCopies(folder.file("missing"), 0).empty());
}

}  // namespace
}  // namespace lumo
