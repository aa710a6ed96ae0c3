#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// How a scroll view shows its indicators (scroll bars). The default shows
// both; forAxes() is the rule of a scroll view made from its directions: an
// indicator shows exactly when indicators are wanted and the view scrolls
// along its axis.
class ScrollViewConfig {
    Q_GADGET
    QML_VALUE_TYPE(scrollViewConfig)
    Q_PROPERTY(bool showsHorizontalIndicator MEMBER showsHorizontalIndicator)
    Q_PROPERTY(bool showsVerticalIndicator MEMBER showsVerticalIndicator)
public:
    bool showsHorizontalIndicator = true;
    bool showsVerticalIndicator = true;

    bool operator==(const ScrollViewConfig&) const = default;

    // The default configuration with the indicators set from `axes`
    // (Qt::Horizontal, Qt::Vertical or both) and `showsIndicators`; nothing
    // else changed.
    static ScrollViewConfig forAxes(Qt::Orientations axes, bool showsIndicators);
};

}  // namespace lumo
