/*
 * Picks the orientation to show a picture with, falling back to upright.
 */
#include "image/ImageProperties.h"

namespace lumo {

int ImageProperties::effectiveOrientation() const {
    if (orientation)
        return *orientation;
    if (tiff && tiff->orientation)
        return *tiff->orientation;
    return 1;
}

}  // namespace lumo
