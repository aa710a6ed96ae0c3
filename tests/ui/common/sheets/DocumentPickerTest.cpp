// The document picker's model: filters for content types and copies in the
// application's inbox.

#include "sheets/DocumentPickerModel.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

namespace lumo {
namespace {

// Exercises the picker's model without any dialog: first the static mapping from content types to
// filters, then pick() on real files in temporary directories. The helper writes a source file and
// returns its path; its QFile closes on return, so the content is on disk before pick() reads it.
// Signal spies count the complete and failed reports, and those counts add up through a test, so
// the order of the picks matters.
QString writeFile(const test::TemporaryDirectory& folder, const std::string& name, const QByteArray& content) {
    const QString path = QString::fromStdString(folder.file(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

TEST(DocumentPickerModel, FiltersForContentTypes) {
    EXPECT_EQ(DocumentPickerModel::mimeTypeNameFor(QStringLiteral("public.movie")), QStringLiteral("video/*"));
    EXPECT_EQ(DocumentPickerModel::mimeTypeNameFor(QStringLiteral("com.apple.quicktime-movie")), QStringLiteral("video/quicktime"));
    // A name that is already a MIME type passes through unchanged.
    EXPECT_EQ(DocumentPickerModel::mimeTypeNameFor(QStringLiteral("image/png")), QStringLiteral("image/png"));

    const QStringList heic = DocumentPickerModel::nameFiltersFor({QStringLiteral("public.heic")});
    ASSERT_EQ(heic.size(), 1);
    EXPECT_TRUE(heic.front().contains(QLatin1String("*.heic")));

    const QStringList media = DocumentPickerModel::nameFiltersFor({QStringLiteral("public.movie"), QStringLiteral("image/jpeg")});
    // Two types give three filters, a combined one first and then one for each type. The single
    // type above gets no combined entry.
    ASSERT_EQ(media.size(), 3);
    EXPECT_TRUE(media[0].startsWith(QLatin1String("Supported files (")));
    EXPECT_TRUE(media[0].contains(QLatin1String("*.mov")));
    EXPECT_TRUE(media[0].contains(QLatin1String("*.jpg")));
    EXPECT_TRUE(media[1].startsWith(QLatin1String("Video files (")));
    EXPECT_TRUE(media[1].contains(QLatin1String("*.mp4")));

    // One type that admits everything outweighs the narrower one beside it, and an empty list
    // means the same as no restriction.
    EXPECT_EQ(DocumentPickerModel::nameFiltersFor({QStringLiteral("public.item"), QStringLiteral("image/png")}),
              QStringList{"All files (*)"});
    EXPECT_EQ(DocumentPickerModel::nameFiltersFor({}), QStringList{"All files (*)"});
}

TEST(DocumentPickerModel, PickCopiesIntoTheInboxAndReportsChanges) {
    test::TemporaryDirectory folder;
    const QString source = writeFile(folder, "clip.mov", "first movie");
    DocumentPickerModel model;
    model.setInboxPath(QString::fromStdString(folder.file("Inbox")));
    QSignalSpy complete(&model, &DocumentPickerModel::complete);

    ASSERT_TRUE(model.pick(QUrl::fromLocalFile(source)));
    ASSERT_EQ(complete.count(), 1);
    const QList<QUrl> urls = model.fileUrls().value();
    ASSERT_EQ(urls.size(), 1);
    const QString copy = urls.front().toLocalFile();
    // The test never creates the Inbox directory; pick() has to make it.
    EXPECT_EQ(copy, QString::fromStdString(folder.file("Inbox/clip.mov")));
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("first movie"));
    EXPECT_EQ(complete.at(0).at(0).value<QList<QUrl>>(), urls);

    // The same file again: the same copy, the same list, no report.
    ASSERT_TRUE(model.pick(QUrl::fromLocalFile(source)));
    // A repeated pick still returns true. The signal tells of a changed list, not of a successful
    // call.
    EXPECT_EQ(complete.count(), 1);

    // Another file of the same name gets a name of its own.
    test::TemporaryDirectory other;
    const QString second = writeFile(other, "clip.mov", "second movie");
    ASSERT_TRUE(model.pick(QUrl::fromLocalFile(second)));
    EXPECT_EQ(complete.count(), 2);
    // The first copy keeps its name, and the newcomer gets a number before the extension.
    EXPECT_EQ(model.fileUrls()->front().toLocalFile(), QString::fromStdString(folder.file("Inbox/clip-2.mov")));

    // The caller resets the list: that is a change too; so is the next pick.
    model.setFileUrlsValue(QVariant());
    EXPECT_EQ(complete.count(), 3);
    // The reset is reported with a null value, not with an empty list.
    EXPECT_TRUE(complete.at(2).at(0).isNull());
    ASSERT_TRUE(model.pick(QUrl::fromLocalFile(source)));
    // This source was picked before, but the list had been cleared, so setting it again counts as
    // a change.
    EXPECT_EQ(complete.count(), 4);
}

TEST(DocumentPickerModel, FailedCopyLeavesTheListAlone) {
    test::TemporaryDirectory folder;
    DocumentPickerModel model;
    model.setInboxPath(QString::fromStdString(folder.file("Inbox")));
    QSignalSpy complete(&model, &DocumentPickerModel::complete);
    QSignalSpy failed(&model, &DocumentPickerModel::failed);
    EXPECT_FALSE(model.pick(QUrl::fromLocalFile(QString::fromStdString(folder.file("absent.mov")))));
    EXPECT_EQ(complete.count(), 0);
    // A missing source returns false, sends failed once, sets a message and leaves the list unset.
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(model.fileUrls().has_value());
    EXPECT_FALSE(model.errorMessage().isEmpty());

    // An inbox that cannot be made (a file is in the way).
    const QString blocker = writeFile(folder, "blocked", "x");
    // The parent of this inbox is a plain file, so no directory can be made under it.
    model.setInboxPath(blocker + QStringLiteral("/Inbox"));
    // The source does exist this time, which leaves the inbox as the only cause of the failure.
    const QString source = writeFile(folder, "photo.heic", "image");
    EXPECT_FALSE(model.pick(QUrl::fromLocalFile(source)));
    EXPECT_EQ(failed.count(), 2);
}

}  // namespace
}  // namespace lumo
