/*
 * Looks up sizes, MD5 digests and readability of files, decodes URLs for display and keeps
 * first-time flags. A digest request stamps the file, asks the process-wide cache, and on a miss
 * reads the file through openRegularFile, then stamps it again before storing the result. The
 * cache is shared by all callers and guarded by its own mutex, which is not held while a file is
 * read.
 */
#include "files/FileHelpers.h"

#include "system/SettingsStore.h"

#include "format/ByteCountFormatter.h"
#include "text/ConsoleLine.h"
#include "files/Md5Digest.h"
#include "media/RegularFile.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

namespace lumo {
namespace {

// What identifies one version of a file's content for the digest cache.
struct FileStamp {
    int64_t size = 0;
    // Nanoseconds tell apart two writes within one second, as far as the file system records them.
    int64_t modifiedNanoseconds = 0;
    // Device and inode together name the file itself, so another file moved to the same path is
    // noticed even with equal size and time.
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const FileStamp&) const = default;
};

struct CachedDigest {
    FileStamp stamp;
    QString digest;
};

// Digests by path; each entry remembers the file version it was computed from.
class FileDigestCache {
public:
    static FileDigestCache& shared() {
        static FileDigestCache cache;
        return cache;
    }

    // An entry with another stamp counts as a miss and stays until store replaces it. The digest
    // is copied out while the lock is held.
    std::optional<QString> find(const QString& path, const FileStamp& stamp) {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.constFind(path);
        if (found == m_entries.constEnd() || !(found->stamp == stamp)) {
            return std::nullopt;
        }
        return found->digest;
    }

    // Replaces any earlier entry, so a path has one digest at a time.
    void store(const QString& path, const FileStamp& stamp, const QString& digest) {
        std::lock_guard lock(m_mutex);
        m_entries.insert(path, CachedDigest{stamp, digest});
    }

    void clear() {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    std::mutex m_mutex;
    QHash<QString, CachedDigest> m_entries;
};

// For a URL that is not a local file only its path part is used, with escapes decoded: "/a%20b"
// becomes "/a b".
QString pathOf(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
}

// stat follows symbolic links, so the stamp describes the target, and replacing the target changes
// it. errno is copied at once, before another call can overwrite it.
std::optional<FileStamp> stampOf(const QString& path, int* error = nullptr) {
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    return FileStamp{static_cast<int64_t>(status.st_size),
                     static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                     static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

// Reads in pieces of 1 MiB, so memory use does not depend on the file's size. A read error gives
// nothing rather than the digest of the part read so far.
std::optional<QString> digestOfFile(const QString& path) {
    const std::unique_ptr<QFile> opened = openRegularFile(path);
    if (!opened) {
        return std::nullopt;
    }
    QFile& file = *opened;
    Md5Digest digest;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0) {
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        digest.update(chunk.constData(), read);
    }
    QString hex = digest.finalHex();
    // An empty text means the digest could not be computed; returning nothing keeps it out of the
    // cache.
    if (hex.isEmpty()) {
        return std::nullopt;
    }
    return hex;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Strict percent decoding: every '%' starts two hexadecimal digits and the
// result is UTF-8.
std::optional<QString> removingPercentEncoding(const QString& text) {
    // Works on bytes, because one character may span several escapes: "%C3%A9" must be joined to
    // two bytes before it reads as "é".
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded.append(bytes[i]);
            continue;
        }
        // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, while "%4"
        // fails.
        if (i + 2 >= bytes.size() || !isHexDigit(bytes[i + 1]) || !isHexDigit(bytes[i + 2])) {
            return std::nullopt;
        }
        decoded.append(static_cast<char>(QByteArray(bytes.constData() + i + 1, 2).toInt(nullptr, 16)));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8.decode(decoded);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace

std::optional<int64_t> fileSize(const QUrl& url) {
    const QString path = pathOf(url);
    int error = 0;
    const auto stamp = stampOf(path, &error);
    if (!stamp) {
        consoleLine(QStringLiteral("获取文件大小时出错: ") +
                    QStringLiteral("“%1”: %2")
                        .arg(path, QString::fromStdString(std::generic_category().message(error))));
        return std::nullopt;
    }
    return stamp->size;
}

QString fileSizeText(int64_t bytes, const QLocale& locale) {
    ByteCountFormatter formatter(locale);
    formatter.setAllowedUnits(ByteCountFormatter::UseKB | ByteCountFormatter::UseMB | ByteCountFormatter::UseGB);
    formatter.setCountStyle(ByteCountFormatter::CountStyle::File);
    formatter.setIncludesUnit(true);
    return formatter.string(bytes);
}

QString fileSizeText(const QUrl& url, const QLocale& locale) {
    return fileSizeText(fileSize(url).value_or(0), locale);
}

std::optional<QString> fileMD5(const QUrl& url) {
    const QString path = pathOf(url);
    // Taken before the first byte is read, so that a change during the read shows up as a
    // difference from the second stamp.
    const auto before = stampOf(path);
    if (!before) {
        return std::nullopt;
    }
    FileDigestCache& cache = FileDigestCache::shared();
    if (auto cached = cache.find(path, *before)) {
        return cached;
    }
    auto digest = digestOfFile(path);
    if (!digest) {
        return std::nullopt;
    }
    // Cache only a digest of a file that stood still while it was read.
    const auto after = stampOf(path);
    // A file that changed meanwhile still gets its digest returned, but the next call computes it
    // anew.
    if (after && *after == *before) {
        cache.store(path, *before, *digest);
    }
    return digest;
}

void clearFileMD5Cache() {
    FileDigestCache::shared().clear();
}

QString decodedPath(const QUrl& url) {
    if (url.isLocalFile()) {
        return url.toLocalFile();
    }
    // Fully encoded first, so that the single decoding pass sees every escape. It decodes once
    // only: "%2520" ends as "%20".
    const QString absolute = url.toString(QUrl::FullyEncoded);
    return removingPercentEncoding(absolute).value_or(absolute);
}

bool isFirstTime(const QString& key, bool record, SettingsStore& store) {
    // A missing key reads as false and so counts as not set.
    if (store.value(key, false).toBool()) {
        return false;
    }
    if (record) {
        store.setValue(key, true);
    }
    return true;
}

bool isFirstTime(const QString& key, bool record) {
    return isFirstTime(key, record, SettingsStore::shared());
}

std::unique_ptr<QFile> openRegularFile(const QString& path) {
    Result<RegularFile> opened = RegularFile::open(QFile::encodeName(path).toStdString());
    if (!opened.ok())
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    // AutoCloseHandle makes the QFile close the descriptor. `opened` gives it up only after this
    // succeeds; without the release both would own it.
    if (!file->open(opened.value().descriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return nullptr;
    opened.value().release();
    return file;
}

std::optional<QString> unopenableReason(const QString& path) {
    // Zeroed, so that if it is never filled none of the type tests below match and the general
    // answer is given.
    struct stat status {};
    Result<RegularFile> opened = RegularFile::open(QFile::encodeName(path).toStdString(), &status);
    if (opened.ok())
        return std::nullopt;
    // An Io error with a code is the system's own reason. Other failures are explained by the
    // item's type in `status`.
    if (opened.error().kind == ErrorKind::Io && opened.error().code != 0) {
        QString reason = QString::fromLocal8Bit(std::strerror(int(opened.error().code)));
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
        return reason;
    }
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("it is a FIFO, not a file");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("it is a folder");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(status.st_mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

}  // namespace lumo
