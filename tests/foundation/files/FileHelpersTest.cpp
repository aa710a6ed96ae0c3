// File sizes and their text, the cached file digest (which must notice a changed
// file), readable URL paths and first-time flags.

#include "files/FileHelpers.h"
#include "system/SettingsStore.h"
#include "files/PathHelpers.h"
#include "document/TextEncoding.h"

#include "support/QtPrinters.h"
#include "support/TemporaryDirectory.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumo;

namespace {

// Passed explicitly so that the decimal point in texts such as 1.5 MB does not depend on the
// locale of the machine.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns the path. The QFile is destroyed on return, which flushes and closes it, so callers find
// the bytes on disk.
QString writeFile(const test::TemporaryDirectory& directory, const char* name, const QByteArray& bytes) {
    const QString path = QString::fromStdString(directory.file(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// Rewrites a file in place (same inode) and sets its modification time.
void rewrite(const QString& path, const QByteArray& bytes, const QDateTime& modified) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    file.write(bytes);
    // The flush has to come before the time is set: bytes still in the buffer would be written on
    // close and move the modification time to the present. A failed ASSERT leaves this helper but
    // not the test that called it.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

}  // namespace

TEST(FileHelpers, SizeAndSizeText) {
    test::TemporaryDirectory directory;
    const QString small = writeFile(directory, "three", "abc");
    EXPECT_EQ(fileSize(QUrl::fromLocalFile(small)), 3);

    const QString large = QString::fromStdString(directory.file("large"));
    // Creates an empty file and extends it, which avoids building the content in memory. Units
    // step by 1000: 1,500,000 bytes are 1.5 MB, where steps of 1024 would give about 1.4.
    std::filesystem::resize_file(writeFile(directory, "large", {}).toStdString(), 1500000);
    EXPECT_EQ(fileSizeText(QUrl::fromLocalFile(large), kEnglish), u"1.5 MB");

    const QUrl missing = QUrl::fromLocalFile(QString::fromStdString(directory.file("missing")));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fileSize(missing).has_value());
    std::string output = testing::internal::GetCapturedStderr();
    // With start position 0, rfind can match at the very beginning and nowhere else, so this
    // checks how the message starts. The newline count below then shows that one line was written.
    EXPECT_EQ(output.rfind("获取文件大小时出错: ", 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);

    // The previous capture ended when its text was fetched, so a new one is started. The size text
    // has a fallback for a missing file, and the failed lookup behind it must still be reported
    // just once.
    testing::internal::CaptureStderr();
    EXPECT_EQ(fileSizeText(missing, kEnglish), u"Zero KB");
    output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
}

// The unit follows the size: a small file is never "0 MB".
TEST(FileHelpers, SizeTextsTakeKilobytesMegabytesOrGigabytesBySize) {
    struct Case {
        int64_t bytes;
        const char16_t* text;
    };
    // Sizes are rounded, not cut off: 999 bytes are 0.999 KB and show as 1 KB. The unit changes by
    // thousands, and megabytes and gigabytes keep one decimal, so 37,400,000 becomes 37.4 MB.
    for (const Case& c : {Case{37'000, u"37 KB"}, Case{999, u"1 KB"}, Case{512'000, u"512 KB"},
                          Case{1'500'000, u"1.5 MB"}, Case{37'400'000, u"37.4 MB"}, Case{2'100'000'000, u"2.1 GB"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(fileSizeText(c.bytes, kEnglish), QString::fromUtf16(c.text));
    }
    test::TemporaryDirectory directory;
    const QString file = QString::fromStdString(directory.file("small"));
    std::filesystem::resize_file(writeFile(directory, "small", {}).toStdString(), 37'000);
    EXPECT_EQ(fileSizeText(QUrl::fromLocalFile(file), kEnglish), u"37 KB");
}

TEST(FileHelpers, Md5OfFiles) {
    test::TemporaryDirectory directory;
    const QString empty = writeFile(directory, "empty", {});
    // The name holds a real blank and a literal %20. The URL form must be decoded exactly once; a
    // second decoding would turn %20 into a blank and look for a file that does not exist.
    const QString abc = writeFile(directory, "with blank %20.txt", "abc");
    EXPECT_EQ(fileMD5(QUrl::fromLocalFile(empty)), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(fileMD5(QUrl::fromLocalFile(abc)), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(fileMD5(abc), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // More than one read chunk.
    const QString big = writeFile(directory, "big", QByteArray(3 * 1024 * 1024 + 7, 'x'));
    // The length alone is checked here: the 16 bytes of an MD5 digest are written as 32 hex
    // digits.
    EXPECT_EQ(fileMD5(big)->size(), 32);

    // Nothing readable: nothing, and nothing cached.
    EXPECT_FALSE(fileMD5(QString::fromStdString(directory.file("missing"))).has_value());
    // A directory exists but has no bytes to read as a file, so it gives no digest either.
    EXPECT_FALSE(fileMD5(QString::fromStdString(directory.path().string())).has_value());
    const QString later = QString::fromStdString(directory.file("later"));
    // This failed call comes first on purpose: if the failure were remembered, the same path would
    // still answer nothing after the file has been written.
    EXPECT_FALSE(fileMD5(later).has_value());
    writeFile(directory, "later", "abc");
    EXPECT_EQ(fileMD5(later), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(FileHelpers, Md5NoticesAChangedFile) {
    test::TemporaryDirectory directory;
    const QString path = writeFile(directory, "clip.mov", "abc");
    const QDateTime firstTime = QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);
    rewrite(path, "abc", firstTime);
    // This call fills the cache for the path. The steps below each change something the cache has
    // to notice, so they mean nothing unless this one succeeds.
    ASSERT_EQ(fileMD5(path), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));

    // Same size, new content, new modification time.
    rewrite(path, "abd", firstTime.addSecs(10));
    EXPECT_EQ(fileMD5(path), md5(QStringLiteral("abd")));

    // New size, same modification time.
    rewrite(path, "abcd", firstTime.addSecs(10));
    EXPECT_EQ(fileMD5(path), md5(QStringLiteral("abcd")));

    // Replaced by another file (another inode) with the same size and time.
    const QString replacement = writeFile(directory, "replacement", "wxyz");
    // Four bytes and the same time stamp as the abcd version, so size and time cannot reveal the
    // swap. The rename then puts this file's inode at the old path and leaves its modification
    // time as set.
    rewrite(replacement, "wxyz", firstTime.addSecs(10));
    std::filesystem::rename(replacement.toStdString(), path.toStdString());
    EXPECT_EQ(fileMD5(path), md5(QStringLiteral("wxyz")));
}

TEST(FileHelpers, Md5CacheIsSharedByEqualPaths) {
    test::TemporaryDirectory directory;
    const QString path = writeFile(directory, "a b.mov", "abc");
    const QDateTime stamp = QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);
    rewrite(path, "abc", stamp);
    const QUrl plain = QUrl::fromLocalFile(path);
    // The slash is excluded from encoding so that the path keeps its structure, while the blank in
    // the name becomes %20. The two URLs are spelled differently but lead to one local path, which
    // the next line makes sure of.
    const QUrl escaped(QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")));
    ASSERT_EQ(escaped.toLocalFile(), path);
    ASSERT_EQ(fileMD5(plain), md5(QStringLiteral("abc")));
    // A change that leaves size, time and file identity as they were is not
    // looked for: the other spelling of the path is answered from the cache.
    rewrite(path, "xyz", stamp);
    EXPECT_EQ(fileMD5(escaped), md5(QStringLiteral("abc")));
    // Emptying the cache is what makes the next call read the file again, although size, time and
    // inode still match the old entry.
    clearFileMD5Cache();
    EXPECT_EQ(fileMD5(escaped), md5(QStringLiteral("xyz")));
}

TEST(FileHelpers, DecodedPath) {
    // File URLs give the bare local path, others the whole URL with its escapes decoded, in the
    // query too. An escape that cannot be decoded stays as written: zz is not hexadecimal, and the
    // byte FF alone is not valid UTF-8.
    const std::pair<QUrl, const char*> rows[] = {
        {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.mov")), "/tmp/a b.mov"},
        {QUrl(QStringLiteral("file:///tmp/a%20b.mov")), "/tmp/a b.mov"},
        {QUrl(QStringLiteral("file:///tmp/%E4%B8%AD.mov")), "/tmp/\xe4\xb8\xad.mov"},
        {QUrl(QStringLiteral("https://example.com/p?x=a%2Fb")), "https://example.com/p?x=a/b"},
        {QUrl(QStringLiteral("https://example.com/a%zz")), "https://example.com/a%zz"},
        {QUrl(QStringLiteral("https://example.com/%FF")), "https://example.com/%FF"},
    };
    for (const auto& [url, expected] : rows) {
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_EQ(decodedPath(url), QString::fromUtf8(expected));
    }
}

TEST(FileHelpers, FirstTimeFlags) {
    test::TemporaryDirectory directory;
    const QString path = QString::fromStdString(directory.file("defaults.ini"));
    SettingsStore store(path);
    // The second argument decides whether the visit is recorded. With false the call just asks, so
    // it can be repeated with the same answer and leaves no key in the store.
    EXPECT_TRUE(isFirstTime(QStringLiteral("tour"), false, store));
    EXPECT_TRUE(isFirstTime(QStringLiteral("tour"), false, store));
    EXPECT_FALSE(store.contains(QStringLiteral("tour")));
    // The recording call itself still answers true; the calls after it answer false, whether they
    // record or not.
    EXPECT_TRUE(isFirstTime(QStringLiteral("tour"), true, store));
    EXPECT_FALSE(isFirstTime(QStringLiteral("tour"), true, store));
    EXPECT_FALSE(isFirstTime(QStringLiteral("tour"), false, store));
    EXPECT_TRUE(isFirstTime(QStringLiteral("other"), true, store));
    // A second store object on the same path has to know the flag, so the flag belongs to the file
    // and not to the object that recorded it.
    SettingsStore reopened(path);
    EXPECT_FALSE(isFirstTime(QStringLiteral("tour"), false, reopened));
}

// The flags live in the application's one store: a flag recorded here is read
// through the shared store, and one written there answers here.
TEST(FileHelpers, FirstTimeFlagsShareTheApplicationStore) {
    test::TemporaryDirectory directory;
    // The shared path is static state, so it is set before the first call that falls back on the
    // shared store. From here on the flags go to the temporary file.
    SettingsStore::setSharedFilePath(QString::fromStdString(directory.file("shared.ini")));
    EXPECT_TRUE(isFirstTime(QStringLiteral("intro"), true));
    EXPECT_TRUE(SettingsStore::shared().value(QStringLiteral("intro")).toBool());
    SettingsStore::shared().setValue(QStringLiteral("welcome"), true);
    EXPECT_FALSE(isFirstTime(QStringLiteral("welcome"), false));
    // Removing the key makes the flag count as first-time again; nothing besides the store
    // remembers it.
    SettingsStore::shared().remove(QStringLiteral("intro"));
    EXPECT_TRUE(isFirstTime(QStringLiteral("intro"), false));
    // Later tests get a store of their own again.
    SettingsStore::setSharedFilePath(QString());
}
