#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace lumo {

// The buttons of one part of an action sheet (the card's rows, or the cancel
// buttons below it), as LumoActionSheetModel lays them out.
class ActionSheetRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows come from LumoActionSheetModel")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,  // the item's id, for trigger()
        TitleRole,                      // empty when the item has none
        TypeRole,                       // "normal", "destructive", "cancel"
        HasStyleRole,                   // whether the type has a style
        TextColorRole,                  // the type's colour (when styled)
        FontRole,                       // the type's font (when styled)
        ShowsDividerRole,               // a divider follows this row
    };
    Q_ENUM(Role)

    struct Row {
        QString itemId;
        QString title;
        QString type;
        std::optional<QColor> textColor;
        std::optional<QFont> font;
        bool showsDivider = false;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Row>& rows() const { return m_rows; }
    void setRows(std::vector<Row> rows);

signals:
    void countChanged();

private:
    std::vector<Row> m_rows;
};

}  // namespace lumo
