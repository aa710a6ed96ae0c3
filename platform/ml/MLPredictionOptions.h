#pragma once

namespace lumo {

// Options of one prediction. Models run on the CPU only, so there is nothing
// to choose yet; the type keeps the prediction calls' shape.
struct MLPredictionOptions {};

}  // namespace lumo
