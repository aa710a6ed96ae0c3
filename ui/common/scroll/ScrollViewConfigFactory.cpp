/*
 * Builds configurations from plain QML arguments: forAxes() casts the integer back to orientation
 * flags and hands over to ScrollViewConfig, while make() overwrites both flags of a default
 * configuration.
 */
#include "scroll/ScrollViewConfigFactory.h"

namespace lumo {

ScrollViewConfig ScrollViewConfigFactory::forAxes(int axes, bool showsIndicators) {
    return ScrollViewConfig::forAxes(Qt::Orientations(static_cast<Qt::Orientations::Int>(axes)), showsIndicators);
}

ScrollViewConfig ScrollViewConfigFactory::make(bool showsHorizontalIndicator, bool showsVerticalIndicator) {
    ScrollViewConfig config;
    config.showsHorizontalIndicator = showsHorizontalIndicator;
    config.showsVerticalIndicator = showsVerticalIndicator;
    return config;
}

}  // namespace lumo
