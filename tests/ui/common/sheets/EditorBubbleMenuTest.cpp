// The bubble menu's entries, widths and tap reporting, and the editor's
// identifier enumerations.

#include "sheets/BubbleMenuModel.h"
#include "sheets/BubbleMenuType.h"
#include "sheets/EditorBubbleMenu.h"
#include "theme/FontDefine.h"
#include "support/QtPrinters.h"
#include "controls/ShortcutDefine.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QSet>
#include <QSignalSpy>

#include <iterator>
#include <vector>

namespace lumo {
namespace {

// Covers the bubble menu as a width calculator, as a list model and as the reporter of taps.
// Entries go in through the constructor or addEntry() and come back out through select(), which
// hands the stored entry to the owner's block and emits selected() with its data. Caption widths
// depend on the system font, so they are compared with a fresh measurement or a sum and not with
// fixed numbers. The helper below builds one entry from UTF-8 literals.
BubbleMenuModel entry(const char* title, BubbleMenuAction action, const char* eventName) {
    return BubbleMenuModel{QString::fromUtf8(title), action, QString::fromUtf8(eventName)};
}

TEST(EditorBubbleMenu, ItemWidthIsTheCaptionPlus32) {
    EXPECT_DOUBLE_EQ(EditorBubbleMenu::itemWidthForTitleWidth(40.5), 72.5);
    // The 32 is added even when the caption takes no room, so an untitled entry still occupies 32
    // points.
    EXPECT_DOUBLE_EQ(EditorBubbleMenu::itemWidthForTitleWidth(0), 32);
    const QFont font = EditorBubbleMenu::titleFont();
    EXPECT_EQ(font.pixelSize(), 14);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_EQ(font.family(), FontDefine::systemFamily());

    const QFontMetricsF metrics(font);
    for (const char* title : {"Cut", "Copy", "Paste and Insert", "删除", ""}) {
        SCOPED_TRACE(title);
        const QString text = QString::fromUtf8(title);
        const double width = EditorBubbleMenu::titleWidth(text);
        // One point of tolerance leaves room for the two ways of measuring to round differently.
        EXPECT_NEAR(width, metrics.horizontalAdvance(text), 1.0);
        // Only the title decides an item's width: the action is fixed and the event name empty for
        // every caption here.
        EXPECT_DOUBLE_EQ(EditorBubbleMenu::itemWidth(BubbleMenuModel{text, BubbleMenuAction::cut, {}}), width + 32);
    }
    // A null QString, as opposed to the empty but non-null one from the loop, also measures as
    // zero.
    EXPECT_DOUBLE_EQ(EditorBubbleMenu::titleWidth(QString()), 0);
    // A caption longer than the 999-point box wraps inside it, between words
    // and inside a word too long for a line.
    const QString words = QString(60, QLatin1Char('W')) + QLatin1Char(' ') + QString(400, QLatin1Char('W'));
    // 60 letters, a space and 400 letters cannot fit on one line, so the result is the width of a
    // wrapped line and stays within the box.
    EXPECT_LE(EditorBubbleMenu::titleWidth(words), 999);
    // The 400-letter word has to be broken, and its pieces fill a line nearly to the edge. A
    // result above 900 therefore shows that the widest line counts, not a short one left at the
    // end.
    EXPECT_GT(EditorBubbleMenu::titleWidth(words), 900);
    // The same limit with narrow letters, where many more fit before the break and a short word
    // follows the long one.
    EXPECT_LE(EditorBubbleMenu::titleWidth(QString(400, QLatin1Char('i')) + QStringLiteral(" end")), 999);
}

TEST(EditorBubbleMenu, TotalWidthSumsTheItems) {
    // The underscore in delete_ is needed because delete is a C++ keyword.
    const QList<BubbleMenuModel> three{entry("Cut", BubbleMenuAction::cut, "cut"), entry("Copy", BubbleMenuAction::copy, "copy"),
                                       entry("Delete", BubbleMenuAction::delete_, "delete")};
    struct Case {
        const char* name;
        QList<BubbleMenuModel> models;
    };
    for (const Case& c : {Case{"empty", {}}, Case{"one", {three[0]}}, Case{"three", three}}) {
        SCOPED_TRACE(c.name);
        double sum = 0;
        for (const BubbleMenuModel& model : c.models)
            sum += EditorBubbleMenu::titleWidth(model.title) + 32;
        // The sum has no term besides the items, so any padding or separator added between entries
        // would fail the case with three entries, and an outer margin the empty one.
        EXPECT_DOUBLE_EQ(EditorBubbleMenu::totalWidth(c.models), sum);
        EditorBubbleMenu menu(c.models, nullptr);
        // The member function without arguments must agree with the static one that takes a list.
        EXPECT_DOUBLE_EQ(menu.totalWidth(), sum);
        EXPECT_EQ(menu.rowCount(), c.models.size());
    }
    // Checked against a plain 0, since the sum in the loop is itself made with titleWidth().
    EXPECT_DOUBLE_EQ(EditorBubbleMenu::totalWidth({}), 0);
    EXPECT_DOUBLE_EQ(EditorBubbleMenu::kMenuHeight, 58);
}

TEST(EditorBubbleMenu, TapsReportTheEntryAsStored) {
    const QList<BubbleMenuModel> entries{entry("Insert", BubbleMenuAction::pasteAndInsert, "paste_insert"),
                                         entry("Cover", BubbleMenuAction::pasteAndCover, "paste_cover")};
    QList<BubbleMenuModel> received;
    // The block appends a copy of the entry, so the test can compare it after select() has
    // returned.
    EditorBubbleMenu menu(entries, [&received](const BubbleMenuModel& model) { received.append(model); });
    QSignalSpy selected(&menu, &EditorBubbleMenu::selected);
    menu.select(1);
    // With two entries the valid places are 0 and 1. The indexes 2 and -1 lie just outside either
    // end and must reach neither the block nor the signal, which is why both counts below stay at
    // 1.
    menu.select(2);
    menu.select(-1);
    // An assertion that stops the test, because the next lines read element 0.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], entries[1]);
    EXPECT_EQ(received[0].eventName, QStringLiteral("paste_cover"));
    ASSERT_EQ(selected.count(), 1);
    // Argument 2 of selected() is the action as a number; argument 1 is the title, as the last
    // menu test reads it.
    EXPECT_EQ(selected.at(0).at(2).toInt(), static_cast<int>(BubbleMenuAction::pasteAndCover));

    // Without a block a tap changes nothing.
    EditorBubbleMenu silent(entries, nullptr);
    silent.select(0);
    EXPECT_EQ(silent.modelArray(), entries);

    // A block that empties the menu while it runs is safe.
    EditorBubbleMenu* self = nullptr;
    // The block needs the menu it belongs to, which does not exist while the lambda is written. It
    // therefore captures the pointer by reference and the pointer is filled in on the next line,
    // before the first tap.
    EditorBubbleMenu clearing(entries, [&self](const BubbleMenuModel&) { self->clear(); });
    self = &clearing;
    // clear() drops the very entry being reported while select() is still on the stack, so code
    // after the block's call cannot count on the entry still being in the list.
    clearing.select(0);
    EXPECT_EQ(clearing.count(), 0);
}

TEST(EditorBubbleMenu, ModelRolesAndQmlEntries) {
    EditorBubbleMenu menu;
    // Adds the entry the way QML does, with the action as a plain number, to a menu made without
    // entries or block.
    menu.addEntry(QStringLiteral("Move"), static_cast<int>(BubbleMenuAction::move), QStringLiteral("move"));
    ASSERT_EQ(menu.count(), 1);
    const QModelIndex index = menu.index(0);
    EXPECT_EQ(menu.data(index, EditorBubbleMenu::TitleRole).toString(), QStringLiteral("Move"));
    EXPECT_EQ(menu.data(index, EditorBubbleMenu::ActionTypeRole).toInt(), static_cast<int>(BubbleMenuAction::move));
    EXPECT_EQ(menu.data(index, EditorBubbleMenu::EventNameRole).toString(), QStringLiteral("move"));
    EXPECT_DOUBLE_EQ(menu.data(index, EditorBubbleMenu::ItemWidthRole).toDouble(), EditorBubbleMenu::titleWidth(QStringLiteral("Move")) + 32);
    // Row 1 is one past the only entry; data() answers with an invalid QVariant instead of reading
    // beyond the list.
    EXPECT_FALSE(menu.data(menu.index(1), EditorBubbleMenu::TitleRole).isValid());
    // QML delegates look the role up by this text, so renaming it breaks them without a compile
    // error.
    EXPECT_EQ(menu.roleNames().value(EditorBubbleMenu::ItemWidthRole), QByteArray("itemWidth"));
}

TEST(BubbleMenuModel, EqualityAndHashCoverAllThreeFields) {
    const BubbleMenuModel a = entry("Copy", BubbleMenuAction::copy, "copy");
    const BubbleMenuModel sameAsA = entry("Copy", BubbleMenuAction::copy, "copy");
    const BubbleMenuModel otherEvent = entry("Copy", BubbleMenuAction::copy, "copy_clip");
    const BubbleMenuModel otherAction = entry("Copy", BubbleMenuAction::cut, "copy");
    // Differs from the first entry by a trailing space only, so titles must not be trimmed before
    // comparing.
    const BubbleMenuModel otherTitle = entry("Copy ", BubbleMenuAction::copy, "copy");
    EXPECT_EQ(a, sameAsA);
    // Equal entries need equal hashes or QSet would keep both. Unequal entries are not held to
    // different hashes, since collisions are allowed.
    EXPECT_EQ(qHash(a), qHash(sameAsA));
    for (const BubbleMenuModel& other : {otherEvent, otherAction, otherTitle})
        EXPECT_NE(a, other);
    const QSet<BubbleMenuModel> set{a, sameAsA, otherEvent, otherAction, otherTitle};
    // Five entries go in and the two equal ones collapse into one, leaving 4.
    EXPECT_EQ(set.size(), 4);
    // Fields swapped between title and event name are different entries.
    EXPECT_NE(entry("a", BubbleMenuAction::none, "b"), entry("b", BubbleMenuAction::none, "a"));
}

// A QML owner names an action by its number: every action reaches the
// owner's block and the selected() signal as the action it added, for an
// entry at any place in the menu.
TEST(EditorBubbleMenu, EveryActionAddedByNumberComesBackAsItself) {
    // The place in this array is also the row in the menu, so actions[i] is what row i must
    // report.
    const BubbleMenuAction actions[] = {
        BubbleMenuAction::none,           BubbleMenuAction::insert,        BubbleMenuAction::cover,
        BubbleMenuAction::cut,            BubbleMenuAction::copy,          BubbleMenuAction::paste,
        BubbleMenuAction::delete_,        BubbleMenuAction::pasteAndInsert, BubbleMenuAction::pasteAndCover,
        BubbleMenuAction::moveAndInsert,  BubbleMenuAction::moveAndCover,  BubbleMenuAction::move,
    };
    std::vector<BubbleMenuAction> reachedBlock;
    EditorBubbleMenu menu({}, [&](const BubbleMenuModel& model) { reachedBlock.push_back(model.actionType); });
    QSignalSpy selected(&menu, &EditorBubbleMenu::selected);
    for (const BubbleMenuAction action : actions)
        menu.addEntry(QStringLiteral("entry %1").arg(static_cast<int>(action)), static_cast<int>(action),
                      QStringLiteral("event"));
    // Each number must have been accepted, the one for none included; a skipped entry would shift
    // the rows against the array.
    ASSERT_EQ(menu.count(), static_cast<int>(std::size(actions)));
    // Tapped from the last to the first, so that a mix-up of places shows.
    for (int i = menu.count() - 1; i >= 0; --i) {
        SCOPED_TRACE(i);
        menu.select(i);
        // Calling back() on an empty vector is undefined, so the test stops here if the block was
        // not reached.
        ASSERT_FALSE(reachedBlock.empty());
        EXPECT_EQ(reachedBlock.back(), actions[i]);
        EXPECT_EQ(menu.data(menu.index(i), EditorBubbleMenu::ActionTypeRole).toInt(), static_cast<int>(actions[i]));
        EXPECT_EQ(selected.constLast().at(2).toInt(), static_cast<int>(actions[i]));
        EXPECT_EQ(selected.constLast().at(1).toString(), QStringLiteral("entry %1").arg(static_cast<int>(actions[i])));
    }
    // One call for each tap: a block called twice would pass the checks on the last element but
    // not this one.
    EXPECT_EQ(reachedBlock.size(), std::size(actions));
    // Stored in one byte each, as the identifiers are.
    static_assert(sizeof(BubbleMenuAction) == 1 && sizeof(BubbleMenuType) == 1 && sizeof(ShortcutDefine) == 1);
    EXPECT_EQ(static_cast<int>(ShortcutDefine::timelineZoomOut), kShortcutDefineCount) << "32 shortcuts after Unset";
}

}  // namespace
}  // namespace lumo
