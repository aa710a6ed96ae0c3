// The action sheet's layout, style defaults and taps.

#include "sheets/LumoActionSheetModel.h"
#include "controls/LumoUICommon.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace lumo {
namespace {

using Type = LumoActionButtonItemType;

// With a log, each item's action appends the item's title to it; without one the action is an
// empty function. The actions keep the log by pointer, so it must outlive the items. The title is
// captured by value and does not depend on the list passed in.
std::vector<LumoActionButtonItem> items(std::initializer_list<std::pair<const char*, Type>> list, std::vector<QString>* log = nullptr) {
    std::vector<LumoActionButtonItem> result;
    for (const auto& [title, type] : list) {
        const QString text = QString::fromLatin1(title);
        result.emplace_back(text, std::nullopt, std::nullopt, type,
                            log ? std::function<void()>([log, text] { log->push_back(text); }) : nullptr);
    }
    return result;
}

// Lists the titles in row order, so one comparison checks which rows a group has and how they are
// sorted.
QStringList titles(const ActionSheetRowModel& rows) {
    QStringList result;
    for (const ActionSheetRowModel::Row& row : rows.rows())
        result << row.title;
    return result;
}

// Gives one flag per row in the same order, which lets a test see exactly where the lines between
// rows stop.
QList<bool> dividers(const ActionSheetRowModel& rows) {
    QList<bool> result;
    for (const ActionSheetRowModel::Row& row : rows.rows())
        result << row.showsDivider;
    return result;
}

TEST(LumoActionSheetModel, CardHoldsOrdinaryItemsInOrderAndCancelsGoBelow) {
    LumoActionSheetModel model;
    model.setButtonItems(items({{"Save", Type::normal},
                                {"Cancel", Type::cancel},
                                {"Delete", Type::destructive},
                                {"Share", Type::normal},
                                {"Close", Type::cancel}}));
    EXPECT_EQ(titles(*model.cardRows()), (QStringList{"Save", "Delete", "Share"}));
    // Dividers stand between card rows, so the last one has none. That is Share, although Close
    // comes after it in the input, because cancel items do not count towards the card.
    EXPECT_EQ(dividers(*model.cardRows()), (QList<bool>{true, true, false}));
    EXPECT_EQ(titles(*model.cancelRows()), (QStringList{"Cancel", "Close"}));
    EXPECT_EQ(model.cardRows()->rows().at(1).type, QStringLiteral("destructive"));

    // Setting items replaces the earlier list, so the three card rows are gone and a sheet with
    // nothing but a cancel has an empty card.
    model.setButtonItems(items({{"Only", Type::cancel}}));
    EXPECT_EQ(model.cardRows()->rowCount(), 0);
    EXPECT_EQ(model.cancelRows()->rowCount(), 1);

    model.setTitle(QStringLiteral("Choose"));
    EXPECT_TRUE(model.hasTitle());
    // Setting an empty text clears what setTitle stored, so both setters act on the same title,
    // and an empty one counts as no title.
    model.setTitleText(QString());
    EXPECT_FALSE(model.hasTitle());
}

TEST(LumoActionSheetModel, SizesGrowWithTallScreens) {
    LumoActionSheetModel model;
    // At a height of 844 the sizes are at their base values. Taller screens scale them by height /
    // 844.
    model.setScreenHeight(844);
    EXPECT_DOUBLE_EQ(model.cardWidth(), 352);
    EXPECT_DOUBLE_EQ(model.rowHeight(), 68);
    EXPECT_DOUBLE_EQ(model.cornerRadius(), 12);
    EXPECT_DOUBLE_EQ(model.cancelSpacing(), 20);
    model.setScreenHeight(932);
    // 932 / 844 is about 1.1043, so the width is 352 * 1.1043 = 388.7 and the row height 68 *
    // 1.1043 = 75.1. The radius and the spacing grow by the same factor. The tolerances allow for
    // the rounded figures.
    EXPECT_NEAR(model.cardWidth(), 388.7, 0.05);
    EXPECT_NEAR(model.rowHeight(), 75.1, 0.05);
    EXPECT_NEAR(model.cornerRadius(), 13.25, 0.01);
    EXPECT_NEAR(model.cancelSpacing(), 22.08, 0.01);
}

TEST(LumoActionSheetModel, DefaultStyleAndCallersStyles) {
    LumoActionSheetModel model;
    // Fixes the scale at 1, so the font sizes checked below are the unscaled ones.
    model.setScreenHeight(844);
    model.setButtonItems(items({{"Keep", Type::normal}, {"Delete", Type::destructive}, {"Cancel", Type::cancel}}));
    EXPECT_EQ(model.titleColor(), LumoUICommon::color(QStringLiteral("lumo_color_fill_3")));
    EXPECT_EQ(model.bgColor(), LumoUICommon::color(QStringLiteral("lumo_color_bg_2")));
    EXPECT_EQ(model.dividerColor(), LumoUICommon::color(QStringLiteral("lumo_color_bg_1")));
    EXPECT_EQ(model.titleFont().pixelSize(), 16);
    // These references point into the model's row list. They are used only until the style
    // changes; after that the rows are fetched again.
    const ActionSheetRowModel::Row& keep = model.cardRows()->rows().at(0);
    const ActionSheetRowModel::Row& remove = model.cardRows()->rows().at(1);
    EXPECT_EQ(keep.textColor, LumoUICommon::color(QStringLiteral("lumo_color_fill_1")));
    EXPECT_EQ(remove.textColor, LumoUICommon::color(QStringLiteral("lumo_color_red")));
    EXPECT_EQ(remove.font->pixelSize(), 18);
    EXPECT_EQ(remove.font->weight(), QFont::DemiBold);
    EXPECT_EQ(model.cancelRows()->rows().at(0).textColor, LumoUICommon::color(QStringLiteral("lumo_color_fill_1")));

    // A caller's button styles replace the whole table: cancel keeps no style.
    LumoActionSheetStyleParam::ButtonStyles styles{{Type::normal, {Qt::green, QFont()}}, {Type::destructive, {Qt::magenta, QFont()}}};
    // Only the title colour and the button styles are given. The fields passed as nullopt keep
    // their defaults, as the background colour shows.
    model.setStyleParam(LumoActionSheetStyleParam(Qt::yellow, std::nullopt, std::nullopt, std::nullopt, styles, 844));
    EXPECT_EQ(model.titleColor(), QColor(Qt::yellow));
    EXPECT_EQ(model.bgColor(), LumoUICommon::color(QStringLiteral("lumo_color_bg_2")));
    EXPECT_EQ(model.cardRows()->rows().at(0).textColor, QColor(Qt::green));
    // The table has no entry for cancel. The row is left with no colour or font, where merging
    // with the defaults would have kept the earlier colour.
    EXPECT_FALSE(model.cancelRows()->rows().at(0).textColor.has_value());
    EXPECT_FALSE(model.cancelRows()->rows().at(0).font.has_value());
}

TEST(LumoActionSheetModel, TapRunsTheItemsActionOnly) {
    LumoActionSheetModel model;
    std::vector<QString> log;
    std::vector<LumoActionButtonItem> list = items({{"A", Type::normal}, {"B", Type::cancel}}, &log);
    // Built by hand because the helper gives an action to each item when it has a log. As a second
    // normal item it becomes card row 1, after A.
    list.emplace_back(QStringLiteral("No action"), std::nullopt, std::nullopt, Type::normal, nullptr);
    model.setButtonItems(std::move(list));
    QSignalSpy triggered(&model, &LumoActionSheetModel::triggered);

    // Taps go by item id, so the ids are read back from the rows after the list has been moved
    // into the model.
    model.trigger(model.cancelRows()->rows().at(0).itemId);
    model.trigger(model.cardRows()->rows().at(1).itemId);  // no action: only reported
    // An unknown id runs nothing and is not reported either. The count of 2 comes from B and the
    // item without an action.
    model.trigger(QStringLiteral("not-an-item"));
    EXPECT_EQ(log, std::vector<QString>{"B"});
    EXPECT_EQ(triggered.count(), 2);

    const QString id = model.addItem(QStringLiteral("Added"), QStringLiteral("destructive"));
    // The returned id belongs to the new row, which goes to the end of the card because its type
    // is not cancel.
    EXPECT_EQ(model.cardRows()->rows().back().itemId, id);
    EXPECT_EQ(model.cardRows()->rows().back().type, QStringLiteral("destructive"));
    // Every item has its own id.
    EXPECT_NE(model.cardRows()->rows().at(0).itemId, model.cardRows()->rows().at(1).itemId);
}

}  // namespace
}  // namespace lumo
