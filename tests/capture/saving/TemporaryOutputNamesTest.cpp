/*
 * Checks that an output name is built from the local time and the media type, and that asking for
 * a name also creates the empty file. Creating it reserves the name, which keeps names apart
 * within one second.
 */
#include "saving/TemporaryOutputNames.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace lumo {
namespace {

TEST(TemporaryOutputNamesTest, NamesAreTheLocalTimeWithTheTypesExtension) {
    test::TemporaryDirectory folder;
    const QString directory = QString::fromStdString(folder.path().string());
    struct Case {
        bool photo;
        const char* type;
        const char* extension;
    };
    // A photo type without an extension of its own, such as public.data, falls back to HEIC.
    const Case cases[] = {
        {true, "public.heic", "HEIC"},       {true, "public.jpeg", "JPEG"},
        {true, "public.data", "HEIC"},       {false, "public.movie", "MOV"},
        {false, "public.mpeg-4", "MP4"},     {false, "com.apple.quicktime-movie", "MOV"},
    };
    const QRegularExpression pattern(QStringLiteral("^\\d{14}(-\\d+)?\\.[A-Z0-9]+$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Names hold whole seconds, so a call at 12:00:00.9 is stamped 12:00:00, earlier than the
        // call itself. The lower bound is moved back to allow for that.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QString path = c.photo ? TemporaryOutputNames::temporaryPhotoFileURL(QString::fromLatin1(c.type), directory)
                                     : TemporaryOutputNames::temporaryVideoFileURL(QString::fromLatin1(c.type), directory);
        const QFileInfo info(path);
        EXPECT_EQ(info.absolutePath(), QDir(directory).absolutePath());
        EXPECT_EQ(info.suffix(), QString::fromLatin1(c.extension));
        EXPECT_TRUE(pattern.match(info.fileName()).hasMatch()) << info.fileName().toStdString();
        const QDateTime stamped = QDateTime::fromString(info.fileName().left(14), QStringLiteral("yyyyMMddHHmmss"));
        EXPECT_GE(stamped, before.addSecs(-1));
        EXPECT_LE(stamped, QDateTime::currentDateTime());
        EXPECT_TRUE(info.exists());  // made exclusively, so the next call sees it taken
        EXPECT_EQ(info.size(), 0);
    }
}

TEST(TemporaryOutputNamesTest, TwentyNamesInOneSecondAreDistinct) {
    test::TemporaryDirectory folder;
    const QString directory = QString::fromStdString(folder.path().string());
    QSet<QString> names;
    // The loop normally ends well within a second, so most names need the "-number" part that the
    // pattern above allows.
    for (int i = 0; i < 20; ++i)
        names.insert(TemporaryOutputNames::temporaryPhotoFileURL(QStringLiteral("public.heic"), directory));
    EXPECT_EQ(names.size(), 20);
    // An empty name means failure, and one such name would still count among twenty distinct ones.
    EXPECT_FALSE(names.contains(QString()));
    EXPECT_EQ(QDir(directory).entryList(QDir::Files).size(), 20);
}

// No folder can be made under /proc, even by root, so this fails under any user.
TEST(TemporaryOutputNamesTest, AnUnwritableFolderGivesNoName) {
    EXPECT_EQ(TemporaryOutputNames::temporaryVideoFileURL(QStringLiteral("public.movie"), QStringLiteral("/proc/no-such")),
              QString());
}

}  // namespace
}  // namespace lumo
