// Scroll views made from a configuration, and following the scroll view that
// contains a view.

#include "scroll/ScrollViewConfig.h"
#include "scroll/TrackableScrollView.h"
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>

namespace lumo {
namespace {

// An indicator shows when its axis is among the scrollable ones and indicators are wanted. Either
// condition failing hides it, which the hidden rows and the row with no axis show from both sides.
TEST(ScrollViewConfig, IndicatorsFollowTheAxes) {
    struct Row {
        const char* name;
        Qt::Orientations axes;
        bool showsIndicators;
        bool horizontal;
        bool vertical;
    };
    const Row rows[] = {
        {"vertical, shown", Qt::Vertical, true, false, true},
        {"horizontal, shown", Qt::Horizontal, true, true, false},
        {"both, shown", Qt::Horizontal | Qt::Vertical, true, true, true},
        {"vertical, hidden", Qt::Vertical, false, false, false},
        {"both, hidden", Qt::Horizontal | Qt::Vertical, false, false, false},
        {"no axis", {}, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScrollViewConfig config = ScrollViewConfig::forAxes(row.axes, row.showsIndicators);
        EXPECT_EQ(config.showsHorizontalIndicator, row.horizontal);
        EXPECT_EQ(config.showsVerticalIndicator, row.vertical);
    }
    // A configuration made without arguments shows both indicators, unlike one made from axes,
    // where an axis has to be named first.
    EXPECT_EQ(ScrollViewConfig{}, (ScrollViewConfig{true, true}));
}

// A missing bar gives -1, which matches neither policy below. Returning 0 instead would let a
// misspelled name pass as AsNeeded.
int policyOf(const test::QmlScreen& screen, const char* name) {
    QQuickItem* bar = screen.find(QString::fromLatin1(name));
    return bar ? bar->property("policy").toInt() : -1;
}

// The policy is read from C++ as a plain int, so the QML enum values are repeated here as numbers.
constexpr int kAsNeeded = 0;   // ScrollBar.AsNeeded
constexpr int kAlwaysOff = 1;  // ScrollBar.AlwaysOff

TEST(ContentScrollView, BuiltFromAxesOrFromAConfigWithItsContentCentred) {
    test::QmlScreen fromAxes(
        "    ContentScrollView {\n"
        "        objectName: \"view\"; width: 300; height: 400; axes: Qt.Vertical; showsIndicators: true\n"
        "        Rectangle { objectName: \"box\"; width: 100; height: 50 }\n"
        "    }\n",
        QSize(300, 400));
    ASSERT_TRUE(fromAxes.ok()) << fromAxes.errors().toStdString();
    EXPECT_EQ(policyOf(fromAxes, "contentScrollVerticalIndicator"), kAsNeeded);
    EXPECT_EQ(policyOf(fromAxes, "contentScrollHorizontalIndicator"), kAlwaysOff);
    // Smaller than the view: centred both ways.
    const QRectF box = test::QmlScreen::sceneRect(fromAxes.find(QStringLiteral("box")));
    // Centring leaves half of the spare room on each side: (300 - 100) / 2 = 100 across and (400 -
    // 50) / 2 = 175 down.
    EXPECT_EQ(box, QRectF(100, 175, 100, 50));
    // Indicators off: both hidden whatever the axes.
    QQuickItem* view = fromAxes.find(QStringLiteral("view"));
    // The axes change on a live view, so the bars must follow through their bindings without the
    // view being built again.
    view->setProperty("axes", int(Qt::Horizontal | Qt::Vertical));
    EXPECT_EQ(policyOf(fromAxes, "contentScrollHorizontalIndicator"), kAsNeeded);
    // Both axes are still set at this point, so the bars can only be hidden by the flag.
    view->setProperty("showsIndicators", false);
    EXPECT_EQ(policyOf(fromAxes, "contentScrollVerticalIndicator"), kAlwaysOff);
    EXPECT_EQ(policyOf(fromAxes, "contentScrollHorizontalIndicator"), kAlwaysOff);

    // A whole configuration is used as it is, whatever the axes say.
    test::QmlScreen fromConfig(
        "    ContentScrollView {\n"
        "        width: 300; height: 400; axes: Qt.Vertical\n"
        "        config: ScrollViewConfigFactory.make(true, false)\n"
        "        Rectangle { width: 600; height: 800 }\n"
        "    }\n",
        QSize(300, 400));
    ASSERT_TRUE(fromConfig.ok()) << fromConfig.errors().toStdString();
    // The configuration asks for horizontal only while the axes say vertical only. The two answers
    // are opposite, so this result cannot have come from the axes.
    EXPECT_EQ(policyOf(fromConfig, "contentScrollVerticalIndicator"), kAlwaysOff);
    EXPECT_EQ(policyOf(fromConfig, "contentScrollHorizontalIndicator"), kAsNeeded);
    // Larger content starts at the top-left corner.
    EXPECT_EQ(fromConfig.find(QStringLiteral("contentScrollContent"))->position(), QPointF(0, 0));
}

// The tracker sits two levels below the first view's content. The test moves the row above it and
// never the tracker itself, so a tracker that watched only its direct parent would miss these
// moves.
TEST(TrackableScrollView, ReportsTheContainingScrollViewWhenItChanges) {
    test::QmlScreen screen(
        "    ContentScrollView {\n"
        "        objectName: \"first\"; width: 200; height: 200\n"
        "        Item { objectName: \"row\"; width: 50; height: 50\n"
        "            Item { TrackableScrollView { objectName: \"tracker\" } }\n"
        "        }\n"
        "    }\n"
        "    Flickable { objectName: \"second\"; y: 200; width: 200; height: 200 }\n"
        "    Item { objectName: \"outside\" }\n",
        QSize(200, 400));
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    auto* tracker = qobject_cast<TrackableScrollView*>(screen.find(QStringLiteral("tracker")));
    ASSERT_NE(tracker, nullptr);
    QQuickItem* first = screen.find(QStringLiteral("first"));
    QQuickItem* second = screen.find(QStringLiteral("second"));
    // The containing view is already known before the spy is attached, so the first lookup is not
    // part of the counts.
    EXPECT_EQ(tracker->scrollView(), first);

    QSignalSpy changes(tracker, &TrackableScrollView::change);
    QQuickItem* row = screen.find(QStringLiteral("row"));
    // An ancestor moved out of every scroll view: none.
    row->setParentItem(screen.find(QStringLiteral("outside")));
    ASSERT_EQ(changes.count(), 1);
    // Taking the entry out empties the spy, so the next count starts from zero again.
    EXPECT_EQ(changes.takeFirst().at(0).value<QQuickItem*>(), nullptr);
    // Into another scroll view's content: that one.
    row->setParentItem(second->property("contentItem").value<QQuickItem*>());
    // The row was moved straight from outside into the second view's content item, where a
    // Flickable keeps its children. That must give one report, with no extra one on the way.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).value<QQuickItem*>(), second);
    // A move that keeps the same scroll view reports nothing.
    QQuickItem* holder = new QQuickItem(second->property("contentItem").value<QQuickItem*>());
    // The holder lies in the second view's content and is owned by it. The row's parent changes,
    // but walking up through the holder still ends at the same Flickable, so no change is due.
    row->setParentItem(holder);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(tracker->scrollView(), second);
}

}  // namespace
}  // namespace lumo
