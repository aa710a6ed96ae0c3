/*
 * Turns scroll directions into indicator flags: for Qt::Vertical with indicators wanted, the
 * vertical flag is true and the horizontal one false.
 */
#include "scroll/ScrollViewConfig.h"

namespace lumo {

ScrollViewConfig ScrollViewConfig::forAxes(Qt::Orientations axes, bool showsIndicators) {
    ScrollViewConfig config;
    config.showsHorizontalIndicator = showsIndicators && axes.testFlag(Qt::Horizontal);
    config.showsVerticalIndicator = showsIndicators && axes.testFlag(Qt::Vertical);
    return config;
}

}  // namespace lumo
