/*
 * Each setter compares the inset before and after its write, so screenInsetChanged fires only on a
 * real change: bottom going from 0 to 40 with screensBelow true leaves it at 0.
 */
#include "system/WindowNotices.h"

namespace lumo {

void WindowNotices::setBottom(double bottom) {
    if (bottom == m_bottom)
        return;
    const double inset = screenInset();
    m_bottom = bottom;
    emit bottomChanged();
    if (screenInset() != inset)
        emit screenInsetChanged();
}

void WindowNotices::setScreensBelow(bool screensBelow) {
    if (screensBelow == m_screensBelow)
        return;
    const double inset = screenInset();
    m_screensBelow = screensBelow;
    emit screensBelowChanged();
    if (screenInset() != inset)
        emit screenInsetChanged();
}

}  // namespace lumo
