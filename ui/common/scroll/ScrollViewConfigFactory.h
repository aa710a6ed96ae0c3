#pragma once

#include "scroll/ScrollViewConfig.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Scroll view configurations for QML, where a value type cannot be built
// from arguments:
//
//   ContentScrollView { config: ScrollViewConfigFactory.forAxes(Qt.Horizontal, true) }
class ScrollViewConfigFactory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static lumo::ScrollViewConfig defaultConfig() { return {}; }
    Q_INVOKABLE static lumo::ScrollViewConfig forAxes(int axes, bool showsIndicators);
    // A configuration with these two indicators.
    Q_INVOKABLE static lumo::ScrollViewConfig make(bool showsHorizontalIndicator, bool showsVerticalIndicator);
};

}  // namespace lumo
