// The layout modifiers: a cleared host background, aspect-fit content, and
// content that extends under the safe-area insets on chosen edges.

#include "modifiers/AutoScaleModifier.h"
#include "modifiers/ClearBackgroundView.h"
#include "modifiers/IgnoreSafeAreaModifier.h"
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>

namespace lumo {
namespace {

// Checks three items that change the layout or look around them: one turns the background two
// levels above it transparent, one fits its content to an aspect ratio, and one insets its content
// by the safe area. The rules are checked by calling their functions directly with plain values,
// and the live behaviour in small QML screens. In a live screen a change may take effect only
// after the event loop has run, so these tests poll with waitFor before they compare geometry or
// colours.
TEST(ClearBackgroundView, ClearsTheHostOneTurnAfterItIsMade) {
    test::QmlScreen screen(
        "    Rectangle {\n"
        "        objectName: \"host\"; anchors.fill: parent; color: \"blue\"\n"
        "        Item { anchors.fill: parent; ClearBackgroundView { objectName: \"clear\" } }\n"
        "    }\n",
        QSize(100, 100));
    // Nothing can be looked up in a screen that failed to load, so the test stops here and shows
    // the QML errors.
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    QQuickItem* host = screen.find(QStringLiteral("host"));
    auto* clear = qobject_cast<ClearBackgroundView*>(screen.find(QStringLiteral("clear")));
    // The cast gives null for a missing item as well as for one of another type, so one check
    // covers both.
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return host->property("color").value<QColor>().alpha() == 0; }));
    // Only the parent's parent: the window keeps its colour.
    EXPECT_EQ(screen.window()->color().alpha(), 255);
}

TEST(ClearBackgroundView, ClearsTheWindowWhenTheScreenSitsAtItsRoot) {
    // The plain Item is the only level above the view in this text. What lies beyond it belongs to
    // the window, so the window's colour is cleared instead of a rectangle's.
    test::QmlScreen screen("    Item { anchors.fill: parent; ClearBackgroundView {} }\n",
                           QSize(100, 100));
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return screen.window()->color().alpha() == 0; }));
}

TEST(ClearBackgroundView, WithoutAParentsParentNothingChanges) {
    QQuickItem parent;
    // The constructor argument also becomes the visual parent, which gives the view one level
    // above it but not two.
    ClearBackgroundView view(&parent);
    EXPECT_FALSE(view.clearHostBackground());
    ClearBackgroundView alone;
    EXPECT_FALSE(alone.clearHostBackground());
    // A host without a background of its own.
    QQuickItem host;
    // This sets the visual parent only and passes no ownership. The host is destroyed before the
    // parent, and Qt then detaches its child items.
    parent.setParentItem(&host);
    // Two levels exist now, but a plain QQuickItem has no colour to clear, so the result is still
    // false.
    EXPECT_FALSE(view.clearHostBackground());
}

TEST(AutoScaleModifier, AspectFitRectangles) {
    struct Row {
        const char* name;
        QRectF bounds;
        double ratio;
        QRectF expected;
    };
    const Row rows[] = {
        {"wide ratio in a tall box", QRectF(0, 0, 100, 200), 2.0, QRectF(0, 75, 100, 50)},
        {"tall ratio in a wide box", QRectF(0, 0, 200, 100), 0.5, QRectF(75, 0, 50, 100)},
        {"same ratio", QRectF(10, 20, 160, 90), 16.0 / 9.0, QRectF(10, 20, 160, 90)},
        {"zero ratio", QRectF(0, 0, 100, 50), 0, QRectF(0, 0, 100, 50)},
        {"negative ratio", QRectF(0, 0, 100, 50), -1, QRectF(0, 0, 100, 50)},
        {"infinite ratio", QRectF(0, 0, 100, 50), std::numeric_limits<double>::infinity(), QRectF(0, 0, 100, 50)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The largest rectangle of the ratio is centred in the bounds: ratio 2 in 100 by 200 gives
        // the height 50 and y = (200 - 50) / 2 = 75. A zero, negative or infinite ratio returns
        // the bounds as they are. QRectF compares approximately, so 160 / (16 / 9) need not be
        // exactly 90.
        EXPECT_EQ(AutoScaleModifier::aspectFitRect(row.bounds, row.ratio), row.expected);
    }
}

TEST(AutoScaleModifier, FitsItsContentOnlyWhileEnabled) {
    test::QmlScreen screen(
        "    AutoScaleModifier {\n"
        "        objectName: \"modifier\"; width: 300; height: 300; smartRatio: 3\n"
        "        Rectangle { objectName: \"content\"; width: 40; height: 40; color: \"green\" }\n"
        "    }\n",
        QSize(300, 300));
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    auto* modifier = qobject_cast<AutoScaleModifier*>(screen.find(QStringLiteral("modifier")));
    QQuickItem* content = screen.find(QStringLiteral("content"));
    ASSERT_NE(modifier, nullptr);
    // Disabled: the content keeps its own size, whatever the ratio.
    QCoreApplication::processEvents();
    // That nothing happens can't be polled for, so the pending events are run first to give a
    // layout the chance to show up.
    EXPECT_EQ(QRectF(content->position(), content->size()), QRectF(0, 0, 40, 40));
    modifier->setEnableAutoScale(true);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return content->width() == 300; }));
    // Width 300 at ratio 3 gives the height 100, centred at y = 100.
    EXPECT_EQ(QRectF(content->position(), content->size()), QRectF(0, 100, 300, 100));
    const QImage image = screen.grab(QStringLiteral("auto-scale"));
    // The sampled areas stay 10 pixels away from the content's edges, and a tenth of the pixels
    // may differ.
    EXPECT_GT(test::countPixels(image, QRect(0, 110, 300, 80), QColor("green")), 300 * 80 * 9 / 10);
    EXPECT_EQ(test::countPixels(image, QRect(0, 0, 300, 90), QColor("green")), 0);
    // The ratio follows.
    modifier->setSmartRatio(0.5);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return content->width() == 150; }));
    // Now the height is the limit: 300 * 0.5 = 150 wide, with 75 left free on each side.
    EXPECT_EQ(QRectF(content->position(), content->size()), QRectF(75, 0, 150, 300));
}

TEST(IgnoreSafeAreaModifier, ContentRectangles) {
    // Top, left, bottom, right, as the first row shows: x 10, y 47, width 390 - 10 - 20 = 360 and
    // height 844 - 47 - 34 = 763.
    const SafeAreaInsets insets{47, 10, 34, 20};
    const QRectF bounds(0, 0, 390, 844);
    const Qt::Edges all = Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge;
    struct Row {
        const char* name;
        // The edges count only while ignore is on; otherwise every inset applies.
        Qt::Edges edges;
        bool ignore;
        QRectF expected;
    };
    const Row rows[] = {
        {"kept on every edge", all, false, QRectF(10, 47, 360, 763)},
        {"ignore off leaves edges unused", Qt::TopEdge, false, QRectF(10, 47, 360, 763)},
        {"under the top", Qt::TopEdge, true, QRectF(10, 0, 360, 810)},
        {"under top and bottom", Qt::TopEdge | Qt::BottomEdge, true, QRectF(10, 0, 360, 844)},
        {"under the sides", Qt::LeftEdge | Qt::RightEdge, true, QRectF(0, 47, 390, 763)},
        {"under every edge", all, true, bounds},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each ignored edge drops just its own inset. Under the top, y becomes 0 and the height
        // 844 - 34 = 810, while the side insets stay.
        EXPECT_EQ(IgnoreSafeAreaModifier::contentRect(bounds, insets, row.edges, row.ignore), row.expected);
    }
    // Insets larger than the box leave an empty content, never a negative one.
    EXPECT_EQ(IgnoreSafeAreaModifier::contentRect(QRectF(0, 0, 20, 20), insets, {}, false).size(), QSizeF(0, 0));
}

TEST(IgnoreSafeAreaModifier, LaysItsContentOutAndFollowsIgnore) {
    test::QmlScreen screen(
        "    IgnoreSafeAreaModifier {\n"
        "        objectName: \"modifier\"; anchors.fill: parent; edges: Qt.TopEdge\n"
        "        Item { objectName: \"content\" }\n"
        "    }\n",
        QSize(200, 400));
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    auto* modifier = qobject_cast<IgnoreSafeAreaModifier*>(screen.find(QStringLiteral("modifier")));
    QQuickItem* content = screen.find(QStringLiteral("content"));
    ASSERT_NE(modifier, nullptr);
    // A desktop window has no insets: the content fills the modifier.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return content->height() == 400; }));
    // Insets set by hand stand in for those of a device: 400 - 40 - 30 = 330, starting at y = 40.
    modifier->setSafeAreaInsets(SafeAreaInsets{40, 0, 30, 0});
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return content->height() == 330; }));
    EXPECT_EQ(content->y(), 40);
    modifier->setIgnore(true);
    // Only the top edge is listed, so the bottom inset still counts: 400 - 30 = 370.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return content->height() == 370; }));
    EXPECT_EQ(content->y(), 0);
}

}  // namespace
}  // namespace lumo
