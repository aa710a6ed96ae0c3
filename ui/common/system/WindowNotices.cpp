#include "system/WindowNotices.h"

namespace lumo {

void WindowNotices::setBottom(double bottom) {
    if (bottom == m_bottom)
        return;
    m_bottom = bottom;
    emit bottomChanged();
}

}  // namespace lumo
