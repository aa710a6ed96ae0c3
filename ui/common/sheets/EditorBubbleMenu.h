#pragma once

#include "sheets/BubbleMenuModel.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace lumo {

// An editing timeline's context menu: a row of text buttons on a rounded
// white backing with a small arrow under it (EditorBubbleMenuView.qml draws
// it from this model). Each entry's button is as wide as its caption in the
// system face, 14 points semibold, plus 32, and 48 high; a 1 x 8 separator
// follows every entry but the last. A tap reports the entry to the owner
// (selectModelblock and selected()); the menu does nothing else. The menu
// does not size itself: a container may use totalWidth() and kMenuHeight.
class EditorBubbleMenu : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(double totalWidth READ totalWidth NOTIFY countChanged)
    Q_PROPERTY(double menuHeight READ menuHeight CONSTANT)
    Q_PROPERTY(double itemHeight READ itemHeight CONSTANT)
    Q_PROPERTY(QFont titleFont READ titleFont CONSTANT)
    Q_PROPERTY(QColor titleColor READ titleColor CONSTANT)
    Q_PROPERTY(QColor separatorColor READ titleColor CONSTANT)
    Q_PROPERTY(QColor backingColor READ backingColor CONSTANT)
public:
    static constexpr double kMenuHeight = 58;
    static constexpr double kItemHeight = 48;
    static constexpr double kItemPadding = 32;
    static constexpr int kTitleFontSize = 14;
    static constexpr double kMeasureWidth = 999;
    static constexpr double kMeasureHeight = 20;
    static constexpr double kSeparatorWidth = 1;
    static constexpr double kSeparatorHeight = 8;
    static constexpr double kCornerRadius = 6;
    static constexpr double kBackingOpacity = 0.9;
    static constexpr const char* kArrowImage = "help_arrow_down";
    static constexpr const char* kTitleColorName = "lumo_color_fill_4";
    static constexpr const char* kBackingColorName = "lumo_color_white";

    enum Role {
        TitleRole = Qt::UserRole + 1,
        ActionTypeRole,
        EventNameRole,
        ItemWidthRole,
    };
    Q_ENUM(Role)

    using SelectBlock = std::function<void(const BubbleMenuModel&)>;

    explicit EditorBubbleMenu(QObject* parent = nullptr);
    EditorBubbleMenu(QList<BubbleMenuModel> modelArray, SelectBlock selectModelblock, QObject* parent = nullptr);

    const QList<BubbleMenuModel>& modelArray() const { return m_modelArray; }
    void setModelArray(QList<BubbleMenuModel> modelArray);
    void setSelectModelblock(SelectBlock block) { m_selectModelblock = std::move(block); }
    bool hasSelectModelblock() const { return static_cast<bool>(m_selectModelblock); }

    // The caption's font: the system face, 14 points, semibold (not scaled).
    static QFont titleFont();
    // The caption's width in titleFont(), fractional: its widest line when
    // laid out 999 points wide (breaking at word boundaries, and inside a
    // longer word). The button's width adds 32.
    static double titleWidth(const QString& title);
    static double itemWidthForTitleWidth(double titleWidth) { return titleWidth + kItemPadding; }
    static double itemWidth(const BubbleMenuModel& model);
    static double totalWidth(const QList<BubbleMenuModel>& models);

    int count() const { return static_cast<int>(m_modelArray.size()); }
    double totalWidth() const { return totalWidth(m_modelArray); }
    static double menuHeight() { return kMenuHeight; }
    static double itemHeight() { return kItemHeight; }
    static QColor titleColor();
    static QColor backingColor();

    // For QML owners: appends an entry (`actionType` a BubbleMenuAction value).
    Q_INVOKABLE void addEntry(const QString& title, int actionType, const QString& eventName);
    Q_INVOKABLE void clear();
    // A tap on the entry at `index`: the block gets the entry as stored, then
    // selected() is emitted. An index out of range does nothing.
    Q_INVOKABLE void select(int index);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    void selected(int index, const QString& title, int actionType, const QString& eventName);

private:
    QList<BubbleMenuModel> m_modelArray;
    SelectBlock m_selectModelblock;
};

}  // namespace lumo
