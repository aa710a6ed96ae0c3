/*
 * Serves a flat list of button rows to QML by role name. setRows() replaces the whole list inside
 * a model reset, and data() then reads from it by row. A missing colour or font falls back to
 * black or the default font, so hasStyle is what tells whether a colour was set.
 */
#include "sheets/ActionSheetRowModel.h"

namespace lumo {

int ActionSheetRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ActionSheetRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ItemIdRole: return row.itemId;
    case Qt::DisplayRole:
    case TitleRole: return row.title;
    case TypeRole: return row.type;
    case HasStyleRole: return row.textColor.has_value();
    case TextColorRole: return row.textColor.value_or(QColor(Qt::black));
    case FontRole: return row.font.value_or(QFont());
    case ShowsDividerRole: return row.showsDivider;
    default: return {};
    }
}

QHash<int, QByteArray> ActionSheetRowModel::roleNames() const {
    return {
        {ItemIdRole, "itemId"},         {TitleRole, "title"},   {TypeRole, "type"},
        {HasStyleRole, "hasStyle"},     {TextColorRole, "textColor"}, {FontRole, "font"},
        {ShowsDividerRole, "showsDivider"},
    };
}

void ActionSheetRowModel::setRows(std::vector<Row> rows) {
    // Compared before the move replaces the old rows; the signal waits until the reset is over, so
    // listeners read the new count.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

}  // namespace lumo
