#pragma once

#include <QLocale>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

class QFile;

namespace lumo {

class SettingsStore;

// Sizes and digests of files named by URL, a readable form of a URL, and
// first-time flags kept in the settings.

// The size in bytes of the item at the URL's path. When it cannot be read, one
// console line "获取文件大小时出错: " with the reason, and nothing.
std::optional<int64_t> fileSize(const QUrl& url);

// A byte count as text in the unit its size calls for: kilobytes below a
// megabyte, megabytes below a gigabyte, gigabytes above (1000-based:
// "37 KB", "1.5 MB", "2.1 GB").
QString fileSizeText(int64_t bytes, const QLocale& locale = QLocale());
// fileSize as such a text; a missing size shows as zero.
QString fileSizeText(const QUrl& url, const QLocale& locale = QLocale());

// A picked or library file opened for reading as a QFile for Qt's readers,
// through RegularFile: nothing, at once, for a FIFO, a device or a folder
// (or a file that cannot be opened).
std::unique_ptr<QFile> openRegularFile(const QString& path);

// Why openRegularFile gives nothing for `path`, in words for the window: the
// system's reason in lower case ("no such file or directory", "permission
// denied"), or what the item is instead of a file ("it is a FIFO, not a
// file", "it is a folder"). Nothing when it opens as a regular file.
std::optional<QString> unopenableReason(const QString& path);

// The MD5 of the file's bytes as 32 lower-case hexadecimal digits; nothing when
// the file cannot be read. Digests are cached per path and recomputed when the
// file's size, modification time or identity changes.
std::optional<QString> fileMD5(const QUrl& url);

// Forgets every cached digest.
void clearFileMD5Cache();

// A file URL's local path (no percent escapes); for other URLs the URL text with
// its percent escapes decoded, or unchanged when an escape is malformed or the
// decoded bytes are not UTF-8.
QString decodedPath(const QUrl& url);

// Whether the flag under key has not been set yet in the store. With record, a
// first call sets it, so that later calls answer false; without, nothing is
// stored.
bool isFirstTime(const QString& key, bool record, SettingsStore& store);

// The same in the application's one store, SettingsStore::shared().
bool isFirstTime(const QString& key, bool record);

}  // namespace lumo
