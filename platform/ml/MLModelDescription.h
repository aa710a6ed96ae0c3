#pragma once

#include <array>
#include <string>
#include <vector>

namespace lumo {

// An image input of a model file: the buffer is scaled by nothing (it must
// already be width x height), its R, G, B channels are taken in that order,
// divided by 255, then normalised as (value - mean) / deviation per channel,
// and passed as a float32 tensor [1, 3, height, width] (NCHW).
struct MLImageInputDescription {
    std::string name;
    int width = 0;
    int height = 0;
    std::array<float, 3> mean{0.f, 0.f, 0.f};
    std::array<float, 3> deviation{1.f, 1.f, 1.f};
};

// A one-component image output: a float32 tensor [1, height, width] or
// [1, 1, height, width], given as a float image. With normalise set, the
// values are mapped per image onto 0 to 1 (minimum to 0, maximum to 1; a
// constant map gives 0 everywhere).
struct MLFloatImageOutputDescription {
    std::string name;
    bool normalise = false;
};

// What the loader needs to know about a model file besides its graph: ONNX
// files do not say how images become tensors, so the model's wrapper states it.
struct MLModelDescription {
    std::vector<MLImageInputDescription> imageInputs;
    std::vector<MLFloatImageOutputDescription> floatImageOutputs;
};

}  // namespace lumo
