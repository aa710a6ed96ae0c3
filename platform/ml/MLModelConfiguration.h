#pragma once

namespace lumo {

// How a model is loaded. Models run on the CPU through OpenCV's own backend
// with OpenCV's thread pool, so there is nothing to choose yet; the type keeps
// the loading calls' shape.
struct MLModelConfiguration {};

}  // namespace lumo
