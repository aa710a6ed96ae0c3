// Path texts taken apart (odd names included), and removal and creation of
// directories that must never reach through symbolic links.

#include "files/PathHelpers.h"

#include "support/QtPrinters.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace lumo;
namespace fs = std::filesystem;

namespace {

// One input path with the expected answers of the four functions that take path texts apart. The
// texts are UTF-8 and are converted by the test.
struct PathRow {
    const char* path;
    const char* last;
    const char* extension;
    const char* withoutLast;
    const char* withoutExtension;
};

// Trailing slashes are dropped before a path is split, but the root stays a slash. The last dot
// alone marks an extension: %20.tar.gz gives gz and leaves %20.tar. A leading dot, as in .hidden,
// or a final one, as in name., gives none. A relative single name has an empty parent, doubled
// slashes in the kept part survive, and percent escapes are plain characters.
const PathRow kPaths[] = {
    {"/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp", "/tmp/scratch"},
    {"/tmp/scratch", "scratch", "", "/tmp", "/tmp/scratch"},
    {"/tmp/", "tmp", "", "/", "/tmp"},
    {"/tmp/lock/", "lock", "", "/tmp", "/tmp/lock"},
    {"/tmp", "tmp", "", "/", "/tmp"},
    {"/", "/", "", "/", "/"},
    {"", "", "", "", ""},
    {"scratch.tiff", "scratch.tiff", "tiff", "", "scratch"},
    {"scratch///", "scratch", "", "", "scratch"},
    {"//a//b", "b", "", "//a", "//a//b"},
    {"/tmp/a.b.mov", "a.b.mov", "mov", "/tmp", "/tmp/a.b"},
    {"clip", "clip", "", "", "clip"},
    {".hidden", ".hidden", "", "", ".hidden"},
    {"/tmp/.hidden", ".hidden", "", "/tmp", "/tmp/.hidden"},
    {"/tmp/.scratch.tiff", ".scratch.tiff", "tiff", "/tmp", "/tmp/.scratch"},
    {"/tmp/scratch..tiff", "scratch..tiff", "tiff", "/tmp", "/tmp/scratch."},
    {"name.", "name.", "", "", "name."},
    {"scratch.bundle/", "scratch.bundle", "bundle", "", "scratch"},
    {"dir.d/file", "file", "", "dir.d", "dir.d/file"},
    {"/a b/c d.mov", "c d.mov", "mov", "/a b", "/a b/c d"},
    {"/视频/立体 1.MOV", "立体 1.MOV", "MOV", "/视频", "/视频/立体 1"},
    {"/x/%20.tar.gz", "%20.tar.gz", "gz", "/x", "/x/%20.tar"},
    {"/x/-rf", "-rf", "", "/x", "/x/-rf"},
};

void touch(const fs::path& path, const char* content = "x") {
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    // Existing content is replaced.
    std::ofstream(path) << content;
}

}  // namespace

TEST(PathHelpers, TextsTakenApart) {
    for (const PathRow& row : kPaths) {
        SCOPED_TRACE(row.path);
        const QString path = QString::fromUtf8(row.path);
        EXPECT_EQ(lastPathComponent(path), QString::fromUtf8(row.last));
        EXPECT_EQ(pathExtension(path), QString::fromUtf8(row.extension));
        EXPECT_EQ(deletingLastPathComponent(path), QString::fromUtf8(row.withoutLast));
        EXPECT_EQ(deletingPathExtension(path), QString::fromUtf8(row.withoutExtension));
    }
}

TEST(PathHelpers, Components) {
    // Unlike lastPathComponent, which ignores a trailing slash, this split reports it as a final
    // component of its own, so tmp/ gives tmp and a slash. Repeated slashes count as one, and a
    // path made of slashes alone gives a single slash, not one for the start and one for the end.
    const std::pair<const char*, QStringList> rows[] = {
        {"/tmp/scratch.tiff", {"/", "tmp", "scratch.tiff"}},
        {"tmp/scratch", {"tmp", "scratch"}},
        {"/tmp/scratch/", {"/", "tmp", "scratch", "/"}},
        {"tmp/", {"tmp", "/"}},
        {"//a//b", {"/", "a", "b"}},
        {"/", {"/"}},
        {"///", {"/"}},
        {"", {}},
    };
    for (const auto& [path, expected] : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(pathComponents(QString::fromUtf8(path)), expected);
    }
}

TEST(PathHelpers, RemovalStaysInsideTheTree) {
    test::TemporaryDirectory directory;
    // A sibling of the tree, not part of it. The links made below point here, so these files
    // disappear if the removal follows a link instead of deleting it.
    const fs::path outside = directory.path() / "outside";
    fs::create_directories(outside / "deep");
    touch(outside / "keep.txt");
    touch(outside / "deep" / "keep.txt");
    touch(directory.path() / "outside-file.txt");

    const fs::path tree = directory.path() / "tree";
    fs::create_directories(tree / "a" / "b");
    touch(tree / "file.txt");
    // A line break and a leading dash are ordinary characters in a file name; the removal has to
    // take such names unchanged.
    touch(tree / "a" / "b" / "line\nbreak");
    touch(tree / "a" / "-rf");
    fs::create_directory_symlink(outside, tree / "a" / "link-to-dir");
    fs::create_symlink(directory.path() / "outside-file.txt", tree / "link-to-file");
    // The target does not exist, so a check that follows the link reports nothing there. The entry
    // is still present, and the directory cannot be removed until it is gone.
    fs::create_symlink(directory.path() / "nowhere", tree / "dangling");

    removeItemRecursively(QString::fromStdString(tree.string()));
    // symlink_status looks at the entry itself, while exists on a plain path follows links and
    // would overlook a dangling one.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside / "deep" / "keep.txt"));
    EXPECT_TRUE(fs::exists(directory.path() / "outside-file.txt"));

    // A link named directly goes as a link.
    const fs::path link = directory.path() / "link";
    fs::create_directory_symlink(outside, link);
    removeItemRecursively(QString::fromStdString(link.string()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(outside / "deep" / "keep.txt"));

    // A single file, and nothing at all.
    removeItemRecursively(QString::fromStdString((directory.path() / "outside-file.txt").string()));
    EXPECT_FALSE(fs::exists(directory.path() / "outside-file.txt"));
    // Nothing is left to check after these two calls; they are expected to return quietly for a
    // missing item and for an empty path.
    removeItemRecursively(QString::fromStdString((directory.path() / "missing").string()));
    removeItemRecursively(QString());
}

TEST(PathHelpers, CreateDirectoryTellsWhetherItCreatedOne) {
    test::TemporaryDirectory directory;
    const fs::path outside = directory.path() / "outside";
    fs::create_directories(outside);
    touch(outside / "keep.txt");
    auto q = [](const fs::path& path) { return QString::fromStdString(path.string()); };

    const fs::path nested = directory.path() / "new" / "nested dir";
    // Neither new nor the directory inside it exists yet, so one call has to create both levels.
    // The second argument says whether an item already at the path may be removed first.
    EXPECT_TRUE(createDirectory(q(nested), false));
    EXPECT_TRUE(fs::is_directory(nested));

    touch(nested / "content");
    // False means that this call created nothing, not that the directory is absent: it is still
    // there with its content.
    EXPECT_FALSE(createDirectory(q(nested), false));
    EXPECT_TRUE(fs::exists(nested / "content"));
    // With removal allowed, the old directory goes together with its content and a fresh one is
    // made, hence true and an empty directory.
    EXPECT_TRUE(createDirectory(q(nested), true));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(fs::is_empty(nested));

    const fs::path file = directory.path() / "file";
    touch(file);
    // A regular file in the way is treated like an existing directory: kept when removal is not
    // allowed, replaced by a directory when it is.
    EXPECT_FALSE(createDirectory(q(file), false));
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(createDirectory(q(file), true));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(file)));

    // A link to a directory: left alone without removal, replaced as a link with it.
    const fs::path link = directory.path() / "link";
    fs::create_directory_symlink(outside, link);
    EXPECT_FALSE(createDirectory(q(link), false));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(createDirectory(q(link), true));
    // Looked at without following links, the path must now be a directory itself. A link that was
    // still in place would pass a plain is_directory check, because its target is one.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // An empty path names nothing to create, so the answer is false even with removal allowed.
    EXPECT_FALSE(createDirectory(QString(), true));
}
