/*
 * Stores a colour and hands it to the window once QML has set the declared properties; a later
 * colour change paints nothing until apply() runs.
 */
#include "system/WindowBackgroundColorModifier.h"

#include "system/ApplicationWindows.h"

namespace lumo {

void WindowBackgroundColorModifier::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
}

void WindowBackgroundColorModifier::apply() const {
    ApplicationWindows::setRootViewBackgroundColor(m_color);
}

void WindowBackgroundColorModifier::componentComplete() {
    apply();
}

}  // namespace lumo
