/*
 * Serves a vector of rows to views by role, and swaps the whole vector through a model reset when
 * its contents differ.
 */
#include "PermissionsKit/PermissionListModel.h"

namespace lumo {

int PermissionListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant PermissionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case CodeRole: return row.code;
    case Qt::DisplayRole:
    case NameRole: return row.name;
    case SymbolNameRole: return row.symbolName;
    case UsageTextRole: return row.usageText;
    case HasUsageTextRole: return row.hasUsageText;
    default: return {};
    }
}

QHash<int, QByteArray> PermissionListModel::roleNames() const {
    return {
        {CodeRole, "code"},
        {NameRole, "name"},
        {SymbolNameRole, "symbolName"},
        {UsageTextRole, "usageText"},
        {HasUsageTextRole, "hasUsageText"},
    };
}

void PermissionListModel::setRows(std::vector<Row> rows) {
    if (rows == m_rows)
        return;
    // Worked out before the move overwrites m_rows; the signal waits until after the reset, so its
    // listeners read the new size.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

}  // namespace lumo
