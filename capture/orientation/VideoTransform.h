#pragma once

#include "metrics/DeviceOrientation.h"
#include "movie/Asset.h"

namespace lumo {

// The track transform of a 2D recording made in `orientation`: a quarter
// turn for the portrait poses, a half turn or none for the landscape ones,
// the other way round on a device whose diagonal camera pair is mounted
// inverted (CameraCompatibility::hasInvertedDiagonalPair, read at each call).
// The identity for `unknown`, `faceUp` and `faceDown`.
AffineTransform videoTransform(DeviceOrientation orientation);

}  // namespace lumo
