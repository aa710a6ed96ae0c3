// The document picker sheet: the file dialog follows `show`, and a picked
// file lands in the model as the inbox copy.

#include "sheets/DocumentPickerModel.h"
#include "ui/support/QmlScreen.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

namespace lumo {
namespace {

// Without a native dialog (none under Xvfb) Qt Quick Dialogs draws its own,
// which needs the Qt.labs.folderlistmodel QML module.
bool quickFileDialogAvailable() {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Qt.labs.folderlistmodel\nFolderListModel {}\n", QUrl());
    return component.isReady();
}

TEST(DocumentPickerScreen, DialogFollowsShowAndAPickLandsInTheInbox) {
    if (!quickFileDialogAvailable())
        GTEST_SKIP() << "the QML module Qt.labs.folderlistmodel (qml6-module-qt-labs-folderlistmodel) is not installed";
    test::TemporaryDirectory folder;
    const QString source = QString::fromStdString(folder.file("trip.heic"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("stereo photo");
    }
    DocumentPickerModel model;
    model.setInboxPath(QString::fromStdString(folder.file("Inbox")));
    model.setContentTypes({QStringLiteral("public.heic"), QStringLiteral("public.movie")});
    test::QmlScreen screen(
        "    required property DocumentPickerModel model\n"
        "    property DocumentPickerModel pickerModel: model\n"
        "    DocumentPickerSheet { anchors.fill: parent; model: pickerModel }\n",
        QSize(390, 844), QVariantMap{{QStringLiteral("model"), QVariant::fromValue(&model)}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    QObject* dialog = screen.window()->findChild<QObject*>(QStringLiteral("documentPickerDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), model.nameFilters());

    QSignalSpy complete(&model, &DocumentPickerModel::complete);
    model.setShow(true);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return dialog->property("visible").toBool(); }));
    screen.grab(QStringLiteral("document-picker"));

    // Cancelling closes the sheet and changes nothing.
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !model.show(); }));
    EXPECT_EQ(complete.count(), 0);
    EXPECT_FALSE(model.fileUrls().has_value());

    model.setShow(true);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return dialog->property("visible").toBool(); }));
    // Qt's own (non-native) dialog replaces selectedFile with its list's
    // current row when accepted, so the pick is announced the way the dialog
    // announces it, with the file chosen, and the dialog then closed.
    ASSERT_TRUE(dialog->setProperty("selectedFile", QUrl::fromLocalFile(source)));
    QMetaObject::invokeMethod(dialog, "accepted");
    QMetaObject::invokeMethod(dialog, "close");
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return complete.count() == 1; }));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !model.show(); }));
    EXPECT_EQ(model.fileUrls()->front(), QUrl::fromLocalFile(QString::fromStdString(folder.file("Inbox/trip.heic"))));
}

}  // namespace
}  // namespace lumo
