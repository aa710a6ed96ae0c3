// A settings file that cannot be written is reported, not taken for stored:
// a folder that cannot be made and a read-only disk (a read-only tmpfs in a
// mount namespace of the test's own, skipped visibly where none can be made).

#include "system/SettingsStore.h"

#include "support/PrivateMount.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/mount.h>
#include <unistd.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// What is wrong with the store at `path` when a write must fail; empty when
// both the write and the removal say so.
std::string refusedWrites(const QString& path) {
    SettingsStore store(path);
    if (store.setValue(QStringLiteral("camera/grid"), true))
        return "a value was reported stored";
    if (!store.writeProblem().contains(path))
        return "the window is not told which file does not take the settings";
    if (store.remove(QStringLiteral("camera/grid")))
        return "a removal was reported stored";
    return {};
}

TEST(SettingsStore, AWriteTheFileDoesNotTakeIsReported) {
    test::TemporaryDirectory directory;
    {
        SettingsStore writable(QString::fromStdString(directory.file("settings.ini")));
        EXPECT_TRUE(writable.setValue(QStringLiteral("camera/grid"), true));
        EXPECT_TRUE(writable.remove(QStringLiteral("camera/grid")));
        EXPECT_TRUE(writable.writeProblem().isEmpty());
    }
    std::ofstream(directory.file("a-file")) << "x";
    EXPECT_EQ(refusedWrites(QString::fromStdString(directory.file("a-file/settings.ini"))), "");

    // A file that takes writes again: the problem is over with the next write.
    const fs::path blocked = directory.path() / "blocked.ini";
    fs::create_directory(blocked);
    SettingsStore store(QString::fromStdString(blocked.string()));
    EXPECT_FALSE(store.setValue(QStringLiteral("camera/grid"), true));
    EXPECT_FALSE(store.writeProblem().isEmpty());
    fs::remove(blocked);
    EXPECT_TRUE(store.setValue(QStringLiteral("camera/grid"), false));
    EXPECT_TRUE(store.writeProblem().isEmpty());
}

TEST(SettingsStoreDeathTest, AWriteToAReadOnlyDiskIsReported) {
    if (!test::canMountPrivateTmpfs())
        GTEST_SKIP() << "no private mount namespace (needs CAP_SYS_ADMIN or user namespaces)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TemporaryDirectory directory;
    const fs::path disk = directory.path() / "read-only";
    fs::create_directory(disk);
    EXPECT_EXIT(
        {
            std::string problem = "cannot mount the read-only disk";
            if (test::enterPrivateMountNamespace() && ::mount("tmpfs", disk.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0)
                problem = refusedWrites(QString::fromStdString((disk / "settings.ini").string()));
            // The child runs the test from the start: its folder is its own to remove.
            ::umount2(disk.c_str(), MNT_DETACH);
            std::error_code ignored;
            fs::remove_all(directory.path(), ignored);
            std::fprintf(stderr, "%s\n", problem.c_str());
            std::fflush(stderr);
            _exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumo
