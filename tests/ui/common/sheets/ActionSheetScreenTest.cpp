// The action sheet as a person sees it: the card, its rows and dividers, the
// destructive colour, the cancel card, and what stays reachable beneath.

#include "sheets/LumoActionSheetModel.h"
#include "controls/LumoUICommon.h"
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace lumo {
namespace {

using Type = LumoActionButtonItemType;

// Drives a real QML window that hosts the sheet over a blue page, and checks it by item geometry,
// by the colours of grabbed pixels and by simulated clicks. The fixture fills one model with a
// title and three entries, and show() hands that model to the window. Each test first waits for
// the sheet to reach y 0, because positions and pixels read during the slide would be those of a
// moving sheet. Taps come back through the counters, the model's triggered signal and the window's
// own properties.
class ActionSheetScreenTest : public ::testing::Test {
protected:
    ActionSheetScreenTest() {
        model.setTitle(QStringLiteral("Delete this video?"));
        std::vector<LumoActionButtonItem> items;
        // The order here sets the object names used below: Save becomes actionSheetButton_0 and
        // Delete actionSheetButton_1, while the cancel entry goes to its own card as
        // actionSheetCancel_0.
        items.emplace_back(QStringLiteral("Save a Copy"), std::nullopt, std::nullopt, Type::normal, [this] { ++saves; });
        items.emplace_back(QStringLiteral("Delete"), std::nullopt, std::nullopt, Type::destructive, [this] { ++deletes; });
        // Cancel carries no callback, so a tap on it can only be seen through the model's
        // triggered signal.
        items.emplace_back(QStringLiteral("Cancel"), std::nullopt, std::nullopt, Type::cancel, nullptr);
        model.setButtonItems(std::move(items));
    }

    // The model travels as a bare pointer to the fixture's member, so the returned screen has to
    // die before the fixture; each test keeps it in a local. The QML renames it to sheetModel
    // because "model: model" inside the sheet would bind the property to itself. The presented
    // flag and contentTaps sit on the window, where tests can set and read them.
    std::unique_ptr<test::QmlScreen> show(QSize size) {
        return std::make_unique<test::QmlScreen>(
            "    required property LumoActionSheetModel model\n"
            "    property LumoActionSheetModel sheetModel: model\n"
            "    property bool presented: true\n"
            "    property int contentTaps: 0\n"
            "    LumoActionSheet {\n"
            "        objectName: \"sheet\"\n"
            "        anchors.fill: parent\n"
            "        model: sheetModel\n"
            "        presented: parent.Window.window.presented\n"
            "        Rectangle {\n"
            "            objectName: \"page\"\n"
            "            anchors.fill: parent\n"
            "            color: \"#3366CC\"\n"
            "            TapHandler { onTapped: contentTaps++ }\n"
            "        }\n"
            "    }\n",
            size, QVariantMap{{QStringLiteral("model"), QVariant::fromValue(&model)}});
    }

    // The run of `color` pixels along a row through x = centre.
    static int runWidth(const QImage& image, int y, const QColor& color) {
        // The walk goes outwards from the middle and counts the centre pixel without testing it,
        // so the smallest result is 1. A 352 wide card centred in a 390 wide image starts from
        // 195, stops at 19 and 370, and gives 370 - 19 + 1 = 352.
        const int centre = image.width() / 2;
        int left = centre;
        int right = centre;
        while (left > 0 && test::nearColor(image.pixelColor(left - 1, y), color, 3))
            --left;
        while (right < image.width() - 1 && test::nearColor(image.pixelColor(right + 1, y), color, 3))
            ++right;
        return right - left + 1;
    }

    LumoActionSheetModel model;
    // Google Test builds a new fixture for each test, so both counters start from 0 every time.
    int saves = 0;
    int deletes = 0;
};

TEST_F(ActionSheetScreenTest, PresentedSheetShowsCardRowsAndCancelCard) {
    auto screen = show(QSize(390, 844));
    ASSERT_TRUE(screen->ok()) << screen->errors().toStdString();
    ASSERT_TRUE(test::QmlScreen::waitFor([&] {
        QQuickItem* sheet = screen->find(QStringLiteral("actionSheet"));
        return sheet && sheet->y() == 0;
    }));
    const QImage image = screen->grab(QStringLiteral("action-sheet-844"));
    const QColor card = LumoUICommon::color(QStringLiteral("lumo_color_bg_2"));
    const QColor divider = LumoUICommon::color(QStringLiteral("lumo_color_bg_1"));
    const QColor red = LumoUICommon::color(QStringLiteral("lumo_color_red"));
    const QColor fill1 = LumoUICommon::color(QStringLiteral("lumo_color_fill_1"));

    const QRectF cardRect = test::QmlScreen::sceneRect(screen->find(QStringLiteral("actionSheetCard")));
    // Title row (68) + divider + two rows (68) with one divider between them.
    EXPECT_DOUBLE_EQ(cardRect.width(), 352);
    EXPECT_DOUBLE_EQ(cardRect.height(), 68 + 1 + 68 + 1 + 68);
    // The scan line lies 15 below the top edge. The full 352 comes out only where neither the
    // title's letters nor the rounded corners interrupt the card colour.
    EXPECT_EQ(runWidth(image, int(cardRect.top() + 15), card), 352);
    // The title row fills offsets 0 to 67, so the first divider is at 68 and the second at 68 + 1
    // + 68 = 137.
    EXPECT_TRUE(test::nearColor(image.pixelColor(int(cardRect.left() + 20), int(cardRect.top() + 68)), divider, 3));
    EXPECT_TRUE(test::nearColor(image.pixelColor(int(cardRect.left() + 20), int(cardRect.top() + 68 + 1 + 68)), divider, 3));

    // The destructive label is drawn in red, the ordinary one in the fill colour.
    const QRect saveRow = test::QmlScreen::sceneRect(screen->find(QStringLiteral("actionSheetButton_0"))).toRect();
    const QRect deleteRow = test::QmlScreen::sceneRect(screen->find(QStringLiteral("actionSheetButton_1"))).toRect();
    EXPECT_GT(test::countPixels(image, deleteRow, red, 10), 30);
    // The zero matters as much as the count above: it shows that the destructive colour stays
    // inside its own row.
    EXPECT_EQ(test::countPixels(image, saveRow, red, 10), 0);
    EXPECT_GT(test::countPixels(image, saveRow, fill1, 10), 30);

    // The cancel button is a card of its own, 20 below, reaching the bottom.
    const QRectF cancel = test::QmlScreen::sceneRect(screen->find(QStringLiteral("actionSheetCancel_0")));
    // With the bottom at 844 the cancel card starts at 776, so the main card ends at 756 and,
    // being 206 high, starts at 550.
    EXPECT_DOUBLE_EQ(cancel.top() - cardRect.bottom(), 20);
    EXPECT_DOUBLE_EQ(cancel.width(), 352);
    EXPECT_DOUBLE_EQ(cancel.height(), 68);
    EXPECT_DOUBLE_EQ(cancel.bottom(), 844);
    EXPECT_EQ(runWidth(image, int(cancel.top() + 15), card), 352);
    // Halfway down the gap of 20 the card colour must be absent, which proves two separate cards
    // rather than one tall one.
    EXPECT_FALSE(test::nearColor(image.pixelColor(int(cardRect.left() + 20), int(cardRect.bottom() + 10)), card, 3));

    // The page beneath is disabled while the sheet is up.
    EXPECT_FALSE(screen->find(QStringLiteral("page"))->isEnabled());
}

TEST_F(ActionSheetScreenTest, TapsRunActionsAndTheSheetStays) {
    auto screen = show(QSize(390, 844));
    ASSERT_TRUE(screen->ok()) << screen->errors().toStdString();
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return screen->find(QStringLiteral("actionSheet"))->y() == 0; }));
    QSignalSpy triggered(&model, &LumoActionSheetModel::triggered);
    screen->click(screen->find(QStringLiteral("actionSheetButton_1")));
    screen->click(screen->find(QStringLiteral("actionSheetCancel_0")));
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(saves, 0);
    // Two signals but one callback: cancel is reported as well, though it has nothing to run.
    EXPECT_EQ(triggered.count(), 2);
    // A tap on the page above the card reaches nothing.
    QTest::mouseClick(screen->window(), Qt::LeftButton, {}, QPoint(195, 100));
    EXPECT_EQ(screen->window()->property("contentTaps").toInt(), 0);
    // A tap does not close the sheet, not even on cancel. The presented flag belongs to the
    // caller, who has to clear it.
    EXPECT_TRUE(screen->window()->property("presented").toBool());

    // Closed by the caller: the page is back and takes taps; the sheet, even
    // while it slides away, takes none (the tap on it reaches the page).
    screen->window()->setProperty("presented", false);
    // Checked without waiting, since the sheet must refuse input as soon as the flag drops and not
    // only when the slide ends.
    EXPECT_FALSE(screen->find(QStringLiteral("actionSheet"))->isEnabled());
    screen->click(screen->find(QStringLiteral("actionSheetButton_1")));
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(screen->window()->property("contentTaps").toInt(), 1);
    // Visibility goes later than input, so this one needs the wait.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !screen->find(QStringLiteral("actionSheet"))->isVisible(); }));
    EXPECT_TRUE(screen->find(QStringLiteral("page"))->isEnabled());
    QTest::mouseClick(screen->window(), Qt::LeftButton, {}, QPoint(195, 100));
    EXPECT_EQ(screen->window()->property("contentTaps").toInt(), 2);
    const QImage image = screen->grab(QStringLiteral("action-sheet-closed"));
    // This point was inside the cancel card, which covered 776 to 844; now it shows the page's
    // blue.
    EXPECT_TRUE(test::nearColor(image.pixelColor(195, 800), QColor(0x33, 0x66, 0xCC), 3));
}

TEST_F(ActionSheetScreenTest, TallerScreenEnlargesTheSheet) {
    auto screen = show(QSize(430, 932));
    ASSERT_TRUE(screen->ok()) << screen->errors().toStdString();
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return screen->find(QStringLiteral("actionSheet"))->y() == 0; }));
    const QImage image = screen->grab(QStringLiteral("action-sheet-932"));
    const QRectF cardRect = test::QmlScreen::sceneRect(screen->find(QStringLiteral("actionSheetCard")));
    // The scale follows the height: 932 / 844 is about 1.104, which makes 352 into 388.7 and 68
    // into 75.1. Scaling by width, 430 / 390, would give about 388.1 and miss the tolerance.
    EXPECT_NEAR(cardRect.width(), 388.7, 0.1);
    EXPECT_NEAR(test::QmlScreen::sceneRect(screen->find(QStringLiteral("actionSheetCancel_0"))).height(), 75.1, 0.1);
    // The enlarged card has fractional edges, so the pixel count may differ by one.
    EXPECT_NEAR(runWidth(image, int(cardRect.top() + 15), LumoUICommon::color(QStringLiteral("lumo_color_bg_2"))), 389, 1);
}

}  // namespace
}  // namespace lumo
