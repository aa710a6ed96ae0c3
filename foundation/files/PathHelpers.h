#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lumo {

// Path texts taken apart by the usual rules for slash-separated paths; these
// never touch the file system. Trailing slashes are ignored ("/tmp/" names
// "tmp"), a lone "/" is the root, and a name's leading dot does not start an
// extension (".profile" has none).

// "scratch.tiff" of "/tmp/scratch.tiff"; "/" of "/"; "" of "".
QString lastPathComponent(const QString& path);

// "tiff" of "/tmp/scratch.tiff"; "" when the last component has none.
QString pathExtension(const QString& path);

// ["/", "tmp", "scratch"] of "/tmp/scratch"; a trailing slash adds a final "/".
QStringList pathComponents(const QString& path);

// "/tmp" of "/tmp/scratch.tiff" and of "/tmp/lock/"; "/" of "/tmp"; "" of "scratch".
QString deletingLastPathComponent(const QString& path);

// "/tmp/a.b" of "/tmp/a.b.mov"; "clip" of "clip"; "/tmp" of "/tmp/".
QString deletingPathExtension(const QString& path);

// Removes whatever is at path: a file, a symbolic link (never what it points
// to) or a directory with everything inside it, children first. Failures are
// ignored and leave what could not be removed.
void removeItemRecursively(const QString& path);

// Creates the directory at path with its missing parents and tells whether this
// call created it. An existing directory gives false and is left alone, unless
// removingExisting: then whatever is at path is removed first (a symbolic link
// as a link) and the directory is made anew.
bool createDirectory(const QString& path, bool removingExisting);

// The cached MD5 of the file at path (see fileMD5 of a URL).
std::optional<QString> fileMD5(const QString& path);

}  // namespace lumo
