// Standard directories, the application's information dictionary, URL
// encoding and dialling, class names.

#include "files/Bundle.h"
#include "helpers/ObjectHelpers.h"
#include "files/StandardPaths.h"
#include "files/UrlHelpers.h"

#include "support/QtPrinters.h"
#include "support/TemporaryDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumo;

TEST(StandardPaths, TemporaryDirectoryIsTheApplicationsOwn) {
    // Test mode sends QStandardPaths to locations set apart for tests, away from the user's real
    // folders. It is switched on before any path is asked for here, because temporaryPath() keeps
    // its first answer.
    QStandardPaths::setTestModeEnabled(true);
    // Held by reference, not copied, so that the address comparison further down can tell one
    // stored string from two equal ones.
    const QString& temporary = temporaryPath();
    const QString shared = QDir::cleanPath(QDir::tempPath());
    EXPECT_NE(temporary, shared);
    EXPECT_NE(temporary, u"/tmp");
    // The slash belongs to the check: without it a sibling such as `/tmpfoo` would pass for a
    // folder inside `/tmp`.
    EXPECT_TRUE(temporary.startsWith(shared + u'/')) << temporary.toStdString();
    struct stat status;
    // lstat() does not follow a symbolic link, so a link that points to a folder fails the S_ISDIR
    // check below.
    ASSERT_EQ(lstat(temporary.toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, getuid());
    // The mask drops the file type bits and keeps the permissions; 0700 leaves group and others
    // without access.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Worked out once.
    EXPECT_EQ(&temporaryPath(), &temporary);

    EXPECT_FALSE(documentsPath().isEmpty());
    EXPECT_FALSE(cachesPath().isEmpty());
    EXPECT_FALSE(libraryPath().isEmpty());
    EXPECT_EQ(cookiesPath(), libraryPath() + QStringLiteral("/Cookies"));
}

// Sets an environment variable while it lives; puts back what was there.
class ScopedVariable {
public:
    // The old state is read in the initialisers, before the body overwrites it. Only the pointer
    // `name` is kept, so the string has to outlive the object; the callers here pass literals.
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name)) {
        qputenv(name, value);
    }
    // A variable that was not set is removed again instead of being left behind as an empty one.
    ~ScopedVariable() {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    // Tells a variable set to nothing from one not set at all; qgetenv() gives an empty array for
    // both.
    bool m_had;
    QByteArray m_previous;
};

// A TMPDIR naming no folder gives each home a folder of its own, never one
// at the root that every home with such a TMPDIR would share.
TEST(StandardPaths, ATemporaryDirectoryNamingNoFolderGivesAFolderOfTheUsersOwn) {
    QStandardPaths::setTestModeEnabled(true);
    test::TemporaryDirectory scratch;
    // The unnamed stream closes at the end of this statement, so the file is on disk before TMPDIR
    // names it.
    std::ofstream(scratch.file("a-file")) << "not a folder";
    const std::pair<const char*, std::string> cases[] = {
        {"a missing folder", scratch.file("missing")},
        {"a file", scratch.file("a-file")},
    };
    for (const auto& [what, tmpdir] : cases) {
        SCOPED_TRACE(what);
        ScopedVariable temporary("TMPDIR", QByteArray::fromStdString(tmpdir));
        QStringList found;
        // Both homes run under the same TMPDIR, so a folder derived from TMPDIR alone would come
        // out equal twice and fail the last check.
        for (const char* home : {"home-1", "home-2"}) {
            std::filesystem::create_directories(scratch.file(home));
            // Lives for one turn of the loop, so HOME is put back before the next home is set,
            // while the outer TMPDIR stays for both.
            ScopedVariable homeFolder("HOME", QByteArray::fromStdString(scratch.file(home)));
            // Asks findTemporaryPath(), not temporaryPath(), whose answer is worked out once and
            // would not follow the changed variables.
            const QString folder = findTemporaryPath();
            EXPECT_TRUE(folder.startsWith(QString::fromStdString(scratch.file(home)) + u'/')) << folder.toStdString();
            struct stat status;
            // A failed assertion returns from the test, and the destructors still put HOME and
            // TMPDIR back.
            ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &status), 0) << folder.toStdString();
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_uid, getuid());
            EXPECT_EQ(status.st_mode & 0777, 0700u);
            found << folder;
        }
        EXPECT_NE(found[0], found[1]) << "each home its own";
    }
}

TEST(Bundle, VersionWithBuild) {
    using Info = std::optional<QVariantMap>;
    // The underscore stays when a part is missing: build 45 alone gives `_45`, and an empty or
    // absent dictionary gives `_`. That build is a number, not text, and is written all the same.
    const std::pair<Info, const char*> rows[] = {
        {QVariantMap{{"CFBundleShortVersionString", "2.0.1"}, {"CFBundleVersion", "17"}}, "2.0.1_17"},
        {QVariantMap{{"CFBundleShortVersionString", "2.0.1"}}, "2.0.1_"},
        {QVariantMap{{"CFBundleVersion", 45}}, "_45"},
        {QVariantMap(), "_"},
        {std::nullopt, "_"},
    };
    for (const auto& [info, expected] : rows) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(Bundle::appVersionWithBuild(info), QString::fromLatin1(expected));
    }
    const Info info = QVariantMap{{"BuildDate", "2024-06-01"}};
    EXPECT_EQ(Bundle::infoValue(info, QStringLiteral("BuildDate")), QVariant(QStringLiteral("2024-06-01")));
    // A missing key, an empty dictionary and no dictionary at all look the same to the caller: no
    // value.
    EXPECT_FALSE(Bundle::infoValue(info, QStringLiteral("Missing")).has_value());
    EXPECT_FALSE(Bundle::infoValue(QVariantMap(), QStringLiteral("BuildDate")).has_value());
    EXPECT_FALSE(Bundle::infoValue(std::nullopt, QStringLiteral("BuildDate")).has_value());
}

TEST(Bundle, TheBuiltInDictionaryNamesThisBuild) {
    const auto info = Bundle::mainInfoDictionary();
    // Has to stop the test, since the lines below dereference the optional.
    ASSERT_TRUE(info.has_value()) << "the Info.json resource is not linked into the foundation library";
    const QString version = info->value(QStringLiteral("CFBundleShortVersionString")).toString();
    EXPECT_FALSE(version.isEmpty());
    // A template placeholder such as `@VERSION@` that was left unfilled would be caught here.
    EXPECT_FALSE(version.contains(u'@'));
    EXPECT_FALSE(info->value(QStringLiteral("CFBundleVersion")).toString().isEmpty());
    EXPECT_FALSE(info->value(QStringLiteral("BuildDate")).toString().isEmpty());
    for (const char* key : {"NSCameraUsageDescription", "NSMicrophoneUsageDescription", "NSPhotoLibraryUsageDescription"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(info->value(QString::fromLatin1(key)).toString().isEmpty());
    }
    // Without an argument the function has to agree with the built-in dictionary read above,
    // joined here by hand.
    EXPECT_EQ(Bundle::appVersionWithBuild(),
              version + u'_' + info->value(QStringLiteral("CFBundleVersion")).toString());
}

TEST(UrlHelpers, PercentEncodingPerUrlPart) {
    // Holds characters whose treatment depends on the part of the URL, next to some escaped in all
    // three: the space, `#`, `%` and 中, which becomes its three UTF-8 bytes E4 B8 AD.
    const QString text = QString::fromUtf16(u"a b/c?d=e&f#g[h]@中%~");
    // In a path `/` stays as the separator, but `?` is escaped because it would begin the query.
    EXPECT_EQ(urlPathEncoded(text), u"a%20b/c%3Fd=e&f%23g%5Bh%5D@%E4%B8%AD%25~");
    // Inside the query a further `?` has no special meaning and stays.
    EXPECT_EQ(urlQueryEncoded(text), u"a%20b/c?d=e&f%23g%5Bh%5D@%E4%B8%AD%25~");
    // In a host `/`, `?` and `@` are escaped, as each would end the host or split off user
    // information; square brackets stay, as IPv6 addresses are written in them.
    EXPECT_EQ(urlHostEncoded(text), u"a%20b%2Fc%3Fd=e&f%23g[h]%40%E4%B8%AD%25~");
    EXPECT_EQ(urlPathEncoded(QString()), QString());
}

TEST(UrlHelpers, DiallingGoesThroughTheInstalledOpener) {
    dialPhoneNumber(QStringLiteral("123"));  // no opener yet: nothing happens
    QList<QUrl> opened;
    setUrlOpener([&opened](const QUrl& url) { opened << url; });
    dialPhoneNumber(QStringLiteral("+8613800000000"));
    dialPhoneNumber(QStringLiteral("123 456"));
    // The opener refers to the local list, so it is taken out before the list goes out of scope.
    setUrlOpener(nullptr);
    dialPhoneNumber(QStringLiteral("10086"));
    // One of the four calls arrives: those before and after the opener was installed have nowhere
    // to go, and the number with a space is not passed on.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), u"tel:+8613800000000");
}

TEST(ObjectHelpers, ClassNameWithoutNamespace) {
    EXPECT_EQ(className(QStringView(u"lumo::ZipFile")), u"ZipFile");
    EXPECT_EQ(className(QStringView(u"ZipFile")), u"ZipFile");
    // With two separators the second part is expected, not the last.
    EXPECT_EQ(className(QStringView(u"a::b::C")), u"b");
    QTimer timer;
    EXPECT_EQ(className(timer), u"QTimer");
}
