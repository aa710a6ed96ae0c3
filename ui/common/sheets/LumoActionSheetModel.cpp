/*
 * Turns a list of action items and a style into the two row models a sheet displays, one for the
 * card and one for the cancel buttons. The items are the source; the rows are derived copies, so a
 * change of items or style has to pass through rebuildRows(). Rows carry the item's id as text,
 * and trigger() uses that text to find the item and run its action.
 */
#include "sheets/LumoActionSheetModel.h"

#include "metrics/ScreenMetrics.h"

namespace lumo {

LumoActionSheetModel::LumoActionSheetModel(QObject* parent)
    : QObject(parent), m_cardRows(new ActionSheetRowModel(this)), m_cancelRows(new ActionSheetRowModel(this)) {}

void LumoActionSheetModel::setTitle(std::optional<QString> title) {
    if (title == m_title)
        return;
    m_title = std::move(title);
    emit titleChanged();
}

void LumoActionSheetModel::setTitleText(const QString& title) {
    setTitle(title.isEmpty() ? std::nullopt : std::optional<QString>(title));
}

void LumoActionSheetModel::setButtonItems(std::vector<LumoActionButtonItem> items) {
    m_items = std::move(items);
    rebuildRows();
}

void LumoActionSheetModel::setStyleParam(std::optional<LumoActionSheetStyleParam> style) {
    m_style = std::move(style);
    emit styleChanged();
    rebuildRows();
}

LumoActionSheetStyleParam LumoActionSheetModel::styleParam() const {
    // Defaults are built anew on each call and follow the current screen height; a caller's style
    // is returned as given.
    return m_style ? *m_style : LumoActionSheetStyleParam::defaults(m_screenHeight);
}

void LumoActionSheetModel::setScreenHeight(double height) {
    if (height == m_screenHeight)
        return;
    m_screenHeight = height;
    emit layoutChanged();
    // A caller's style does not depend on the height, so its rows can stay.
    if (!m_style) {
        // The default fonts are presets of the screen height.
        emit styleChanged();
        rebuildRows();
    }
}

double LumoActionSheetModel::factor() const {
    return ScreenMetrics::factor(m_screenHeight);
}

void LumoActionSheetModel::rebuildRows() {
    const LumoActionSheetStyleParam style = styleParam();
    std::vector<ActionSheetRowModel::Row> card;
    std::vector<ActionSheetRowModel::Row> cancel;
    for (const LumoActionButtonItem& item : m_items) {
        ActionSheetRowModel::Row row;
        row.itemId = item.id.toString(QUuid::WithoutBraces);
        row.title = item.title.value_or(QString());
        row.type = actionButtonItemTypeCode(item.type);
        // A type the style has no entry for leaves the row's colour and font as Row initialises
        // them.
        if (const std::optional<LumoActionButtonItemStyleParam> typeStyle = style.styleFor(item.type)) {
            row.textColor = typeStyle->color;
            row.font = typeStyle->font;
        }
        (item.type == LumoActionButtonItemType::cancel ? cancel : card).push_back(std::move(row));
    }
    // Written as i + 1 < size because size - 1 would wrap around for an empty card. Three rows get
    // dividers on rows 0 and 1.
    for (std::size_t i = 0; i + 1 < card.size(); ++i)
        card[i].showsDivider = true;
    m_cardRows->setRows(std::move(card));
    m_cancelRows->setRows(std::move(cancel));
}

QString LumoActionSheetModel::addItem(const QString& title, const QString& type) {
    // Only a null string counts as no title here; an empty one is stored as a title.
    m_items.emplace_back(title.isNull() ? std::nullopt : std::optional<QString>(title), std::nullopt, std::nullopt,
                         actionButtonItemTypeFromCode(type), nullptr);
    const QString id = m_items.back().id.toString(QUuid::WithoutBraces);
    rebuildRows();
    return id;
}

void LumoActionSheetModel::clearItems() {
    m_items.clear();
    rebuildRows();
}

void LumoActionSheetModel::trigger(const QString& itemId) {
    for (const LumoActionButtonItem& item : m_items) {
        if (item.id.toString(QUuid::WithoutBraces) != itemId)
            continue;
        // Copy first: the action may replace the items.
        const std::function<void()> action = item.action;
        if (action)
            action();
        emit triggered(itemId);
        // Leaves at once: the action or a slot may have replaced m_items, which would make the
        // loop's iterators invalid.
        return;
    }
}

}  // namespace lumo
