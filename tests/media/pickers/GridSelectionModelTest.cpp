// The picking grid's decisions: taps under the limit, select-all, drag
// ranges and the edge auto-scroll, driven as the screen drives them.

#include "pickers/GridSelectionModel.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>

namespace lumo {
namespace {

// Builds the identifiers "a0", "a1" and so on in grid order, so a cell's index and its identifier
// can be turned into each other throughout the tests.
QStringList assets(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("a%1").arg(i);
    return list;
}

// Keeps the order in which the indices are given. The expectations therefore check the order of
// the selection as well as its members: named({7, 2}) and named({2, 7}) are different lists.
QStringList named(std::initializer_list<int> indices) {
    QStringList list;
    for (int i : indices)
        list << QStringLiteral("a%1").arg(i);
    return list;
}

// Three columns of 100-point cells, 2 points apart.
struct Grid {
    GridSelectionModel model;
    // The width is 3 * 100 + 2 * 2 = 304, so columns start at x 0, 102 and 204, and rows also
    // repeat every 102 points. A limit of 0 means no limit, and a view height of 0 means that no
    // scroll view is known.
    explicit Grid(int count, int limit = 0, qreal viewHeight = 0) {
        model.setCompact(true);
        model.setGridWidth(304);
        model.setViewHeight(viewHeight);
        model.setAssets(assets(count));
        model.setSelectionLimit(limit);
    }
    QPointF centre(int index) const { return model.cellFrame(index).center(); }
    // Every call repeats the same start point with a new current point, as one continuing gesture
    // does. The drag is left open, so a second drag() from the same cell carries on with it until
    // dragEnded() is called.
    void drag(int from, std::initializer_list<int> through) {
        for (int to : through)
            model.dragChanged(centre(from), centre(to));
    }
};

// PickerFlowTest.cpp has a TapCase of its own with other fields. The unnamed namespaces keep the
// two types apart, so neither may move into a shared namespace.
struct TapCase {
    const char* name;
    int limit;
    std::vector<int> taps;
    QStringList expected;
};

class GridTapTest : public ::testing::TestWithParam<TapCase> {};

// In the case with limit 3 and taps 0, 1, 2, 1, 5, the second tap on 1 leaves {0, 2}. That frees a
// place, so 5 is accepted and goes to the end.
TEST_P(GridTapTest, TapsToggleUnderTheLimit) {
    const TapCase& c = GetParam();
    Grid grid(12, c.limit);
    for (int tap : c.taps)
        grid.model.toggleSelection(tap);
    EXPECT_EQ(grid.model.selection(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Taps, GridTapTest,
    ::testing::Values(TapCase{"tap_selects", 0, {4}, named({4})},
                      TapCase{"tap_again_deselects", 0, {4, 4}, QStringList()},
                      TapCase{"selection_keeps_tap_order", 0, {7, 2, 9}, named({7, 2, 9})},
                      TapCase{"limit_three_blocks_a_fourth", 3, {0, 1, 2, 3}, named({0, 1, 2})},
                      TapCase{"limit_reached_still_removes", 3, {0, 1, 2, 1, 5}, named({0, 2, 5})},
                      TapCase{"limit_zero_is_unlimited", 0, {0, 1, 2, 3, 4, 5, 6}, named({0, 1, 2, 3, 4, 5, 6})},
                      TapCase{"tap_outside_the_grid_changes_nothing", 0, {-1, 12, 3}, named({3})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridSelectionModelTest, SelectAllIgnoresTheLimitAndTogglesOnEqualCounts) {
    // One cell is selected under a limit of 2. Select-all must still give all five in grid order,
    // so a3, though tapped first, does not stay at the front.
    Grid grid(5, 2);
    grid.model.toggleSelection(3);
    grid.model.toggleSelectAll();
    EXPECT_EQ(grid.model.selection(), assets(5));  // grid order, past the limit
    EXPECT_TRUE(grid.model.allSelected());
    grid.model.toggleSelectAll();
    EXPECT_TRUE(grid.model.selection().isEmpty());
    EXPECT_FALSE(grid.model.allSelected());
}

TEST(GridSelectionModelTest, DragFromUnselectedCellSelectsRangeAndBackingOffUndoes) {
    Grid grid(12);
    grid.drag(0, {1, 2, 3, 4, 5});
    EXPECT_EQ(grid.model.selection(), named({0, 1, 2, 3, 4, 5}));
    // No dragEnded() came in between, so this is still the first drag. The range shrinks from 0..5
    // to 0..4 and then to 0..3, and the cells it leaves go back to their state before the drag.
    grid.drag(0, {4, 3});
    EXPECT_EQ(grid.model.selection(), named({0, 1, 2, 3}));
    // Ending the drag keeps what it selected and only disarms it.
    grid.model.dragEnded();
    EXPECT_EQ(grid.model.selection(), named({0, 1, 2, 3}));
    EXPECT_FALSE(grid.model.dragArmed());
}

TEST(GridSelectionModelTest, DragFromSelectedCellRemovesItsRange) {
    Grid grid(12);
    for (int i : {2, 3, 4, 5, 9})
        grid.model.toggleSelection(i);
    // The start cell decides what the drag does. Cell 3 is already selected, so the range 3..6 is
    // taken out of {2, 3, 4, 5, 9}.
    grid.drag(3, {4, 5, 6});
    EXPECT_EQ(grid.model.selection(), named({2, 9}));  // 6 was not selected and stays out
}

TEST(GridSelectionModelTest, UpwardDragAppendsInAscendingOrderAndKeepsSelectedCellsInPlace) {
    Grid grid(12);
    grid.model.toggleSelection(7);
    grid.model.toggleSelection(1);
    // The range passes through 9..10 before it reaches 5..10. Simply appending at each step would
    // put 9 and 10 ahead of 5, whereas the expected list has the new cells ascending after 7 and
    // 1, which hold their earlier places.
    grid.drag(10, {9, 5});
    EXPECT_EQ(grid.model.selection(), named({7, 1, 5, 6, 8, 9, 10}));
}

TEST(GridSelectionModelTest, DragOverGapsChangesNothing) {
    Grid grid(12);
    grid.model.toggleSelection(4);
    // Column 0 ends at x 100 and column 1 starts at x 102, so 101 falls on no cell. The row gap at
    // y 101 works the same way.
    const QPointF gapBetweenColumns(101, 50);
    const QPointF gapBetweenRows(50, 101);
    grid.model.dragChanged(gapBetweenColumns, grid.centre(5));
    grid.model.dragChanged(grid.centre(0), gapBetweenRows);
    grid.model.dragChanged(QPointF(-5, 50), grid.centre(2));
    grid.model.dragChanged(grid.centre(0), QPointF(50, 4000));  // below the last row
    EXPECT_EQ(grid.model.selection(), named({4}));
    // Two of the four calls do start on cell 0. A valid start is not enough to arm the drag while
    // the current point is on no cell.
    EXPECT_FALSE(grid.model.dragArmed());
}

TEST(GridSelectionModelTest, StartCellStaysFixedWhileTheContentScrolls) {
    Grid grid(30);
    // This first change fixes cell 0 as the start of the drag before the content moves.
    grid.drag(0, {1});
    grid.model.setContentY(102);  // one row up: the start point now lies on cell 3
    // Points are given in the view, and the content offset is added to them: 152 + 102 = 254 lies
    // in row 2, whose first cell is 6. Looking the start point up again would begin the range at
    // cell 3.
    grid.model.dragChanged(QPointF(50, 50), QPointF(50, 50 + 102));  // current point on cell 6
    EXPECT_EQ(grid.model.selection(), named({0, 1, 2, 3, 4, 5, 6}));
}

struct ZoneCase {
    const char* name;
    qreal viewHeight;
    qreal y;
    GridSelectionModel::AutoScroll expected;
};

class AutoScrollZoneTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(AutoScrollZoneTest, ZoneChoosesTheDirection) {
    const ZoneCase& c = GetParam();
    Grid grid(60, 0, c.viewHeight);
    // Sixty cells make 20 rows, 20 * 100 + 19 * 2 = 2038 points high, so an offset of 300 leaves
    // room to scroll both ways. With it, each y in the table lands on a cell and not in a gap; 550
    // becomes 850, inside row 8.
    grid.model.setContentY(300);
    grid.model.dragChanged(QPointF(50, 150), QPointF(50, c.y));
    EXPECT_EQ(grid.model.autoScroll(), c.expected);
    EXPECT_EQ(grid.model.autoScrollTimerActive(), c.expected != GridSelectionModel::NoScroll);
}

// In the 150-point view, y 60 is 60 points from the top and 90 from the bottom, and scrolling down
// must win. The lambda turns each name into part of the test's name, so names must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Zones, AutoScrollZoneTest,
    ::testing::Values(ZoneCase{"bottom", 600, 550, GridSelectionModel::ScrollingDown},
                      ZoneCase{"top", 600, 50, GridSelectionModel::ScrollingUp},
                      ZoneCase{"middle", 600, 300, GridSelectionModel::NoScroll},
                      ZoneCase{"short_view_bottom_first", 150, 60, GridSelectionModel::ScrollingDown},
                      ZoneCase{"no_scroll_view_known", 0, 550, GridSelectionModel::NoScroll}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridSelectionModelTest, AutoScrollStepsUntilTheEndAndAStoppedTimerBlocksANewOne) {
    Grid grid(12, 0, 200);  // 4 rows: content 406 high
    grid.model.dragChanged(QPointF(50, 50), QPointF(50, 150));
    ASSERT_EQ(grid.model.autoScroll(), GridSelectionModel::ScrollingDown);
    grid.model.scrollDownStep();
    EXPECT_EQ(grid.model.contentY(), 30);
    // The end is 406 - 200 = 206 points away, which takes seven steps of 30 counting the one
    // above. The remaining calls check that stepping on after the stop does not start the scroll
    // again.
    for (int i = 0; i < 20; ++i)
        grid.model.scrollDownStep();
    EXPECT_GE(grid.model.contentY() + 200, grid.model.contentHeight());
    EXPECT_EQ(grid.model.autoScroll(), GridSelectionModel::Stopped);
    EXPECT_FALSE(grid.model.autoScrollTimerActive());

    // Still in a zone: the stored, stopped timer keeps a new one from starting.
    grid.model.dragChanged(QPointF(50, 50), QPointF(50, 20));
    EXPECT_EQ(grid.model.autoScroll(), GridSelectionModel::Stopped);
    // The middle zone clears it; the top zone then starts scrolling up.
    grid.model.dragChanged(QPointF(50, 50), QPointF(50, 100));
    EXPECT_EQ(grid.model.autoScroll(), GridSelectionModel::NoScroll);
    grid.model.dragChanged(QPointF(50, 50), QPointF(50, 20));
    EXPECT_EQ(grid.model.autoScroll(), GridSelectionModel::ScrollingUp);
    grid.model.dragEnded();
    EXPECT_EQ(grid.model.autoScroll(), GridSelectionModel::NoScroll);
}

TEST(GridSelectionModelTest, TimerScrollsThirtyPointsATickOnItsOwn) {
    Grid grid(60, 0, 300);
    grid.model.dragChanged(QPointF(50, 50), QPointF(50, 250));
    // Here the event loop runs and the model's own timer does the stepping. More than three ticks
    // may pass before the condition is looked at, so the next check asks for a multiple of 30 and
    // not for exactly 90.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.model.contentY() >= 90; }, test::kHangMs));
    EXPECT_EQ(std::fmod(grid.model.contentY(), 30.0), 0.0);
    grid.model.dragEnded();
    const qreal stoppedAt = grid.model.contentY();
    // The wait runs the event loop, so a timer that outlived the drag would get the chance to move
    // the content.
    QTest::qWait(60);
    EXPECT_EQ(grid.model.contentY(), stoppedAt);
}

TEST(GridSelectionModelTest, ColumnsFollowTheWidthClass) {
    GridSelectionModel model;
    model.setCompact(true);
    EXPECT_EQ(model.columns(), 3);
    model.setCompact(false);
    EXPECT_EQ(model.columns(), 4);
    // Four columns have three gaps between them: (206 - 6) / 4 = 50.
    model.setGridWidth(4 * 50 + 3 * 2);
    EXPECT_EQ(model.cellSide(), 50);
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

// The cells' identifier table follows each new list of cells, and every
// way the selection changes shows in isSelected at once.
TEST(GridSelectionModelTest, IdentifierTableAndSelectedStateFollowEveryChange) {
    Grid grid(9);
    GridSelectionModel& model = grid.model;
    struct Step {
        const char* what;
        std::function<void()> run;
        QStringList selected;
    };
    // The steps share one model and run in order, so each expected list builds on the one before.
    // The drag from 0 to 4, for example, starts from {4, 0, 2} and empties it, since all three lie
    // in its range.
    const Step steps[] = {
        {"tap 4", [&] { model.toggleSelection(4); }, named({4})},
        {"drag 0 to 2", [&] { grid.drag(0, {1, 2}); model.dragEnded(); }, named({4, 0, 1, 2})},
        {"tap 1 off", [&] { model.toggleSelection(1); }, named({4, 0, 2})},
        {"drag from 0 (selected) to 4 removes", [&] { grid.drag(0, {3, 4}); model.dragEnded(); }, named({})},
        {"select all", [&] { model.toggleSelectAll(); }, assets(9)},
        {"clear", [&] { model.clearSelection(); }, named({})},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_EQ(model.selection(), step.selected);
        for (int i = 0; i < model.count(); ++i)
            EXPECT_EQ(model.isSelected(i), step.selected.contains(QStringLiteral("a%1").arg(i))) << i;
    }
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(model.indexOf(QStringLiteral("a%1").arg(i)), i);
    // Nine cells end at a8, so a9 is unknown and gives -1.
    EXPECT_EQ(model.indexOf(QStringLiteral("a9")), -1);
    // A new list: the table is the new one, a repeated identifier names its first cell.
    model.setAssets({QStringLiteral("x"), QStringLiteral("a3"), QStringLiteral("x")});
    EXPECT_EQ(model.indexOf(QStringLiteral("a3")), 1);
    EXPECT_EQ(model.indexOf(QStringLiteral("a0")), -1);
    EXPECT_EQ(model.indexOf(QStringLiteral("x")), 0);
    EXPECT_FALSE(model.isSelected(1));
}

}  // namespace
}  // namespace lumo
