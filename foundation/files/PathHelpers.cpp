/*
 * Splits paths as text and creates or removes directories on disk. The text functions never touch
 * the file system; they drop trailing slashes first, except pathComponents, which keeps a mark of
 * them. The disk functions examine the item itself before acting, so a symbolic link is removed as
 * a link and its target stays.
 */
#include "files/PathHelpers.h"

#include "files/FileHelpers.h"

#include <QFile>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The path without trailing slashes; the root stays "/".
QString withoutTrailingSlashes(const QString& path) {
    qsizetype end = path.size();
    // Stopping at one character keeps the root: "//" becomes "/", "a//" becomes "a".
    while (end > 1 && path[end - 1] == u'/') {
        --end;
    }
    return path.left(end);
}

fs::path fileSystemPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

// Removes the contents first, since a directory must be empty to go. Errors are not reported: an
// entry that cannot be removed also leaves its parent directories in place.
void removeRecursively(const fs::path& path) {
    std::error_code error;
    // The link itself, never its target.
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::exists(status)) {
        return;
    }
    if (!fs::is_directory(status)) {
        fs::remove(path, error);
        return;
    }
    // The names are collected before anything is deleted, because changing a directory during its
    // listing may or may not show in the iterator.
    std::vector<fs::path> entries;
    fs::directory_iterator listing(path, error);
    if (error) {
        return;
    }
    for (const fs::directory_entry& entry : listing) {
        entries.push_back(entry.path());
    }
    for (const fs::path& entry : entries) {
        removeRecursively(entry);
    }
    fs::remove(path, error);
}

}  // namespace

QString lastPathComponent(const QString& path) {
    const QString trimmedPath = withoutTrailingSlashes(path);
    if (trimmedPath == u"/") {
        return trimmedPath;
    }
    // Without a slash lastIndexOf gives -1, so the whole text is returned.
    return trimmedPath.mid(trimmedPath.lastIndexOf(u'/') + 1);
}

QString pathExtension(const QString& path) {
    const QString last = lastPathComponent(path);
    if (last == u"/") {
        return {};
    }
    const qsizetype dot = last.lastIndexOf(u'.');
    // A dot in first place marks a hidden name, not an extension: ".profile" has none, "a.tar.gz"
    // has "gz".
    if (dot <= 0) {
        return {};
    }
    return last.mid(dot + 1);
}

QStringList pathComponents(const QString& path) {
    QStringList components;
    if (path.isEmpty()) {
        return components;
    }
    if (path.startsWith(u'/')) {
        components << QStringLiteral("/");
    }
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        components << part;
    }
    // A trailing slash becomes a last component: "/a/b/" gives "/", "a", "b", "/". The root alone
    // is not listed twice.
    if (path.size() > 1 && path.endsWith(u'/') && components.last() != u"/") {
        components << QStringLiteral("/");
    }
    return components;
}

QString deletingLastPathComponent(const QString& path) {
    const QString trimmedPath = withoutTrailingSlashes(path);
    if (trimmedPath == u"/") {
        return trimmedPath;
    }
    const qsizetype slash = trimmedPath.lastIndexOf(u'/');
    if (slash < 0) {
        return {};
    }
    // Repeated slashes go too: "a//b" gives "a". For "/a" nothing is left, which means the root.
    const QString parent = withoutTrailingSlashes(trimmedPath.left(slash));
    return parent.isEmpty() ? QStringLiteral("/") : parent;
}

QString deletingPathExtension(const QString& path) {
    const QString trimmedPath = withoutTrailingSlashes(path);
    const QString extension = pathExtension(trimmedPath);
    if (extension.isEmpty()) {
        // "name." keeps its dot: the empty text after it is no extension.
        return trimmedPath;
    }
    // The extra 1 is the dot: "/a/b.txt" keeps 8 - 3 - 1 = 4 characters, "/a/b".
    return trimmedPath.left(trimmedPath.size() - extension.size() - 1);
}

void removeItemRecursively(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    removeRecursively(fileSystemPath(path));
}

// True only when a directory was really created. With removingExisting, whatever stands at the
// path is deleted first, contents included.
bool createDirectory(const QString& path, bool removingExisting) {
    if (path.isEmpty()) {
        return false;
    }
    const fs::path target = fileSystemPath(path);
    std::error_code error;
    // Looks at the link itself, so a link whose target is gone still counts as existing and can be
    // removed.
    const fs::file_status status = fs::symlink_status(target, error);
    const bool exists = !error && fs::exists(status);
    if (exists && removingExisting) {
        removeRecursively(target);
    } else if (exists && fs::is_directory(fs::status(target, error))) {
        // A directory, or a link to one, stays as it is.
        return false;
    }
    error.clear();
    const bool created = fs::create_directories(target, error);
    return !error && created;
}

std::optional<QString> fileMD5(const QString& path) {
    // The QUrl argument selects the overload from FileHelpers, with its cache, not this function
    // again.
    return fileMD5(QUrl::fromLocalFile(path));
}

}  // namespace lumo
