#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// An item that knows how the keyboard focus came to it, as a control does:
// `focusReason` is the reason the focus was last given to it for. The focus
// that comes back to it as it was (the item kept it among its neighbours
// while a popup or another window had the keyboard) keeps the reason it
// had, unless the keyboard or a click gives it anew. `visualFocus` says it
// has the focus and shows it: a click (Qt::MouseFocusReason) gives the
// focus without showing it, the keyboard or a screen that hands it on with
// it.
class FocusReasonItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Qt::FocusReason focusReason READ focusReason WRITE setFocusReason NOTIFY focusReasonChanged)
    Q_PROPERTY(bool visualFocus READ visualFocus NOTIFY visualFocusChanged)
public:
    explicit FocusReasonItem(QQuickItem* parent = nullptr);

    Qt::FocusReason focusReason() const { return m_focusReason; }
    void setFocusReason(Qt::FocusReason reason);
    bool visualFocus() const { return hasActiveFocus() && m_focusReason != Qt::MouseFocusReason; }

signals:
    void focusReasonChanged();
    void visualFocusChanged();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Qt::FocusReason m_focusReason = Qt::OtherFocusReason;
    // The active focus went elsewhere while the item kept the focus of its
    // scope: what gives the active focus back returns it as it was.
    bool m_keptFocus = false;
};

}  // namespace lumo
