// The equal-width row and column as Qt Quick items: slots from the children's
// implicit sizes, whatever width the stack is given.

#include "camera-ui/support/CameraScreen.h"
#include "transcoding/support/FrameWait.h"

#include <gtest/gtest.h>

#include <QTest>

namespace lumo {
namespace {

// The largest child, 80 by 34, has to set the slot for its smaller neighbours. The first and last
// children are smaller both ways, so a layout that used each child's own size would fail the
// position checks.
TEST(EqualWidthStackScreen, RowAndColumnPlaceEqualSlots) {
    test::CameraScreen screen(R"(
        EqualWidthRow {
            objectName: "row"
            x: 10; y: 20
            Rectangle { objectName: "a"; implicitWidth: 60; implicitHeight: 30; color: "red" }
            Rectangle { objectName: "b"; implicitWidth: 80; implicitHeight: 34; color: "green" }
            Rectangle { objectName: "c"; implicitWidth: 70; implicitHeight: 30; color: "blue" }
        }
        EqualWidthColumn {
            objectName: "column"
            x: 10; y: 100
            spacing: 4
            Rectangle { implicitWidth: 60; implicitHeight: 30; color: "red" }
            Rectangle { objectName: "flexible"; implicitWidth: 80; implicitHeight: 34; color: "green" }
            Rectangle { implicitWidth: 70; implicitHeight: 30; color: "blue" }
        }
        EqualWidthRow { objectName: "empty"; x: 300; y: 300 }
    )", QSize(390, 300));
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    screen.grab(QStringLiteral("equal-width-stacks"));

    QQuickItem* row = screen.find(QStringLiteral("row"));
    // Three slots as wide as the widest child (80) plus two gaps. The row sets no spacing, so the
    // 8 is its default.
    EXPECT_EQ(row->implicitWidth(), 240 + 2 * 8);
    EXPECT_EQ(row->implicitHeight(), 34);
    // Comparing centres holds whether a child fills its slot or sits in the middle of it. The
    // slots start at 0, 88 and 176 inside the row, so their centres are at 40, 128 and 216.
    EXPECT_EQ(test::QmlScreen::sceneRect(screen.find(QStringLiteral("a"))).center(), QPointF(10 + 40, 20 + 17));
    EXPECT_EQ(test::QmlScreen::sceneRect(screen.find(QStringLiteral("b"))).center(), QPointF(10 + 128, 20 + 17));
    EXPECT_EQ(test::QmlScreen::sceneRect(screen.find(QStringLiteral("c"))).center(), QPointF(10 + 216, 20 + 17));

    QQuickItem* column = screen.find(QStringLiteral("column"));
    EXPECT_EQ(column->implicitWidth(), 80);
    // Three slots of 34 make 102, where the children's own heights would add up to only 94.
    EXPECT_EQ(column->implicitHeight(), 102 + 2 * 4);
    EXPECT_EQ(test::QmlScreen::sceneRect(screen.find(QStringLiteral("flexible"))),
              QRectF(10, 100 + 34 + 4, 80, 34));

    // A narrower width changes nothing of the fitting size.
    row->setWidth(100);
    // The new width may trigger a layout pass in a later frame. Without the wait, the check below
    // could read the old value and prove nothing.
    ASSERT_TRUE(test::waitForFrames(screen.window()));
    EXPECT_EQ(row->implicitWidth(), 256);

    QQuickItem* empty = screen.find(QStringLiteral("empty"));
    // With no children there are no gaps either: count minus one times the spacing would give -8.
    EXPECT_EQ(empty->implicitWidth(), 0);
    EXPECT_EQ(empty->implicitHeight(), 0);
}

}  // namespace
}  // namespace lumo
