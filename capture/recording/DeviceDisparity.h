#pragma once

#include "media/Geometry.h"

namespace lumo {

// The horizontal disparity adjustment of stereo recordings and stereo
// photos on the running device: 124, 144 or 200 by model (200 for a model
// the table does not know), read afresh at every call.
int deviceDisparityAdjustment();

// The square that a frame of `height` x `width` keeps once turned by
// `angleDegrees` (the diagonal lens pair); the whole frame for angle 0.
Size diagonalCropSize(double angleDegrees, double height, double width);

}  // namespace lumo
