// The document picker sheet: the file dialog follows `show`, and a picked
// file lands in the model as the inbox copy.

#include "sheets/DocumentPickerModel.h"
#include "ui/support/QmlScreen.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <cmath>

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

// The picker shows in its own colour scheme, whatever the screen around it
// uses: its sheet takes the scheme's palette, and the dialog is drawn in it.
TEST(DocumentPickerScreen, TheDialogShowsInTheModelsColorScheme) {
    if (!quickFileDialogAvailable())
        GTEST_SKIP() << "the QML module Qt.labs.folderlistmodel (qml6-module-qt-labs-folderlistmodel) is not installed";
    test::TemporaryDirectory folder;
    for (const auto scheme : {DocumentPickerModel::ColorScheme::dark, DocumentPickerModel::ColorScheme::light}) {
        const bool dark = scheme == DocumentPickerModel::ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        DocumentPickerModel model;
        model.setInboxPath(QString::fromStdString(folder.file("Inbox")));
        model.setColorScheme(scheme);
        // The screen itself in the other scheme.
        test::QmlScreen screen(
            "    required property DocumentPickerModel model\n"
            "    property DocumentPickerModel pickerModel: model\n"
            "    Rectangle { anchors.fill: parent; color: " + QByteArray(dark ? "\"white\"" : "\"black\"") + " }\n"
            "    DocumentPickerSheet { anchors.fill: parent; model: pickerModel }\n",
            QSize(390, 844), QVariantMap{{QStringLiteral("model"), QVariant::fromValue(&model)}});
        ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
        QObject* dialog = screen.window()->findChild<QObject*>(QStringLiteral("documentPickerDialog"));
        auto* sheet = screen.window()->findChild<QQuickWindow*>(QStringLiteral("documentPickerSheet"));
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(sheet, nullptr);

        model.setShow(true);
        ASSERT_TRUE(test::QmlScreen::waitFor([&] { return dialog->property("visible").toBool() && sheet->isExposed(); }));
        const QColor expectedWindow = DocumentPickerModel::paletteFor(scheme).color(QPalette::Window);
        EXPECT_EQ(sheet->color(), expectedWindow);
        QObject* palette = sheet->property("palette").value<QObject*>();
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->property("window").value<QColor>(), expectedWindow);
        EXPECT_EQ(palette->property("text").value<QColor>(), dark ? QColor(Qt::white) : QColor(Qt::black));
        // Drawn: the dialog across the sheet's middle (its file list, path bar
        // and buttons) is mostly dark in the dark scheme, mostly light in the light one.
        ASSERT_TRUE(QQuickTest::qWaitForPolish(sheet, test::kHangMs));
        const QImage image = sheet->grabWindow().scaled(sheet->size());
        image.save(QStringLiteral(LUMO_UI_ARTEFACT_DIR "/document-picker-") + (dark ? "dark" : "light") + ".png");
        const QRect area(0, image.height() * 3 / 10, image.width(), image.height() * 4 / 10);
        int darkPixels = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                darkPixels += image.pixelColor(x, y).lightness() < 90 ? 1 : 0;
        const int share = 100 * darkPixels / (area.width() * area.height());
        if (dark)
            EXPECT_GT(share, 60);
        else
            EXPECT_LT(share, 20);
        // The screen's window keeps the application's palette.
        QObject* screenPalette = screen.window()->property("palette").value<QObject*>();
        ASSERT_NE(screenPalette, nullptr);
        EXPECT_EQ(screenPalette->property("window").value<QColor>(), QGuiApplication::palette().color(QPalette::Window));

        QMetaObject::invokeMethod(dialog, "reject");
        ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !model.show() && !sheet->isVisible(); }));
    }
}

TEST(DocumentPicker, PalettesOfTheSchemes) {
    DocumentPickerModel model;
    EXPECT_EQ(model.schemeColors().value(QStringLiteral("window")).value<QColor>(),
              QGuiApplication::palette().color(QPalette::Window));
    QSignalSpy changed(&model, &DocumentPickerModel::colorSchemeChanged);
    model.setColorScheme(DocumentPickerModel::ColorScheme::dark);
    EXPECT_EQ(changed.count(), 1);
    const QVariantMap dark = model.schemeColors();
    EXPECT_EQ(dark.value(QStringLiteral("window")).value<QColor>(), QColor(0x1c, 0x1c, 0x1e));
    EXPECT_EQ(dark.value(QStringLiteral("text")).value<QColor>(), QColor(Qt::white));
    model.setColorScheme(DocumentPickerModel::ColorScheme::light);
    EXPECT_EQ(model.schemeColors().value(QStringLiteral("text")).value<QColor>(), QColor(Qt::black));
    // Dark text on light ground and the other way round, in every role pair.
    for (const auto scheme : {DocumentPickerModel::ColorScheme::light, DocumentPickerModel::ColorScheme::dark}) {
        const QPalette palette = DocumentPickerModel::paletteFor(scheme);
        EXPECT_GT(std::abs(palette.color(QPalette::Window).lightness() - palette.color(QPalette::WindowText).lightness()), 150);
        EXPECT_GT(std::abs(palette.color(QPalette::Base).lightness() - palette.color(QPalette::Text).lightness()), 150);
        EXPECT_GT(std::abs(palette.color(QPalette::Button).lightness() - palette.color(QPalette::ButtonText).lightness()), 150);
    }
}

}  // namespace
}  // namespace lumo
