#pragma once

#include "PermissionsKit/Permission.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace lumo {

// The rows of the permission request screen: one per listed permission that
// is not authorized, in list order. PermissionScreenModel fills it.
class PermissionListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows come from PermissionScreenModel.rows")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        CodeRole = Qt::UserRole + 1,  // the kind's code ("camera"), never translated
        NameRole,                     // Permission::localizedName()
        SymbolNameRole,               // icon symbol: iconAction's, else the kind's
        UsageTextRole,                // the usage description, empty when none
        HasUsageTextRole,
    };
    Q_ENUM(Role)

    struct Row {
        QString code;
        QString name;
        QString symbolName;
        QString usageText;
        bool hasUsageText = false;

        bool operator==(const Row& other) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Row>& rows() const { return m_rows; }
    // Replaces the rows; views are told only when something changed.
    void setRows(std::vector<Row> rows);

signals:
    void countChanged();

private:
    std::vector<Row> m_rows;
};

}  // namespace lumo
