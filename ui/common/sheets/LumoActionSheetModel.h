#pragma once

#include "sheets/ActionSheetRowModel.h"
#include "sheets/LumoActionButtonItem.h"
#include "sheets/LumoActionSheetStyleParam.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace lumo {

// The model of a bottom action sheet (LumoActionSheet.qml): an optional
// title, the buttons and the style, laid out for the window's height.
//
// Layout: a card (352 x f wide, corner radius 12 x f) holds the title (at
// least 68 x f high) with a divider under it, then the items that are not
// cancel items, in list order, each 68 x f high with a divider between two of
// them; below the card every cancel item, in list order, is a card of its own
// 20 x f below the element above it. f = max(1, screenHeight / 844).
// A tap runs the item's action and nothing else: the caller closes the sheet.
class LumoActionSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ titleText WRITE setTitleText NOTIFY titleChanged)
    Q_PROPERTY(bool hasTitle READ hasTitle NOTIFY titleChanged)
    // The height of the screen (the window) the sheet is laid out for.
    Q_PROPERTY(double screenHeight READ screenHeight WRITE setScreenHeight NOTIFY layoutChanged)
    Q_PROPERTY(double factor READ factor NOTIFY layoutChanged)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY layoutChanged)
    Q_PROPERTY(double rowHeight READ rowHeight NOTIFY layoutChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY layoutChanged)
    Q_PROPERTY(double cancelSpacing READ cancelSpacing NOTIFY layoutChanged)
    Q_PROPERTY(QColor titleColor READ titleColor NOTIFY styleChanged)
    Q_PROPERTY(QFont titleFont READ titleFont NOTIFY styleChanged)
    Q_PROPERTY(QColor bgColor READ bgColor NOTIFY styleChanged)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY styleChanged)
    Q_PROPERTY(lumo::ActionSheetRowModel* cardRows READ cardRows CONSTANT)
    Q_PROPERTY(lumo::ActionSheetRowModel* cancelRows READ cancelRows CONSTANT)
public:
    static constexpr double kCardWidth = 352;
    static constexpr double kRowHeight = 68;
    static constexpr double kCornerRadius = 12;
    static constexpr double kCancelSpacing = 20;

    explicit LumoActionSheetModel(QObject* parent = nullptr);

    const std::optional<QString>& title() const { return m_title; }
    void setTitle(std::optional<QString> title);
    QString titleText() const { return m_title.value_or(QString()); }
    // An empty text means no title.
    void setTitleText(const QString& title);
    bool hasTitle() const { return m_title.has_value(); }

    const std::vector<LumoActionButtonItem>& buttonItems() const { return m_items; }
    void setButtonItems(std::vector<LumoActionButtonItem> items);
    // A caller's style; without one the defaults for the screen height apply.
    void setStyleParam(std::optional<LumoActionSheetStyleParam> style);
    LumoActionSheetStyleParam styleParam() const;

    double screenHeight() const { return m_screenHeight; }
    void setScreenHeight(double height);
    double factor() const;
    double cardWidth() const { return kCardWidth * factor(); }
    double rowHeight() const { return kRowHeight * factor(); }
    double cornerRadius() const { return kCornerRadius * factor(); }
    double cancelSpacing() const { return kCancelSpacing * factor(); }

    QColor titleColor() const { return styleParam().titleColor; }
    QFont titleFont() const { return styleParam().titleFont; }
    QColor bgColor() const { return styleParam().bgColor; }
    QColor dividerColor() const { return styleParam().dividerColor; }
    ActionSheetRowModel* cardRows() const { return m_cardRows; }
    ActionSheetRowModel* cancelRows() const { return m_cancelRows; }

    // For QML callers: appends an item of type "normal", "destructive" or
    // "cancel" (without action: triggered() reports the tap) and returns its id.
    Q_INVOKABLE QString addItem(const QString& title, const QString& type);
    Q_INVOKABLE void clearItems();
    // A tap on the item with that id: runs its action, then emits triggered().
    // Unknown ids do nothing.
    Q_INVOKABLE void trigger(const QString& itemId);

signals:
    void titleChanged();
    void layoutChanged();
    void styleChanged();
    void triggered(const QString& itemId);

private:
    void rebuildRows();

    std::optional<QString> m_title;
    std::vector<LumoActionButtonItem> m_items;
    std::optional<LumoActionSheetStyleParam> m_style;
    double m_screenHeight = 0;
    ActionSheetRowModel* m_cardRows;
    ActionSheetRowModel* m_cancelRows;
};

}  // namespace lumo
