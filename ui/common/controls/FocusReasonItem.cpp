/*
 * Remembers why the item last received the keyboard focus and announces the derived visual focus
 * when either that reason or the active focus changes.
 */
#include "controls/FocusReasonItem.h"

#include <QFocusEvent>

namespace lumo {

FocusReasonItem::FocusReasonItem(QQuickItem* parent) : QQuickItem(parent) {
    connect(this, &QQuickItem::activeFocusChanged, this, &FocusReasonItem::visualFocusChanged);
}

void FocusReasonItem::setFocusReason(Qt::FocusReason reason) {
    if (reason == m_focusReason)
        return;
    m_focusReason = reason;
    emit focusReasonChanged();
    emit visualFocusChanged();
}

void FocusReasonItem::focusInEvent(QFocusEvent* event) {
    QQuickItem::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // These reasons replace the stored one even on a return: a kept item clicked again takes the
    // mouse reason, while a window reactivation leaves a Tab reason standing.
    const bool givenAnew = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                           reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
    if (!m_keptFocus || givenAnew)
        setFocusReason(reason);
    m_keptFocus = false;
}

void FocusReasonItem::focusOutEvent(QFocusEvent* event) {
    QQuickItem::focusOutEvent(event);
    m_keptFocus = hasFocus();
}

}  // namespace lumo
