#pragma once

#include <QStringList>

#include <string>

namespace lumo::test {

// Small ONNX models with the depth model's contract, made at test time by
// generate_depth_model.py under /usr/bin/python3 (python3-onnx). Their
// "depth" is, before the per-image mapping onto 0 to 1,
//     mean over the 3x3 neighbourhood (zero padding) of the luma
//     0.299 R + 0.587 G + 0.114 B (R, G, B in 0 to 1)  +  0.001 * row.
struct DepthModelOptions {
    std::string inputName = "image";
    std::string outputName = "depth";
    int rank = 3;  // of the output: [1, H, W] or [1, 1, H, W]
};

// Runs a generator script under /usr/bin/python3; fails the current test
// (and returns false) when it does not run or fails.
bool runModelGenerator(const char* script, const QStringList& arguments);

// Writes the model to `path`; fails the current test (and returns false) when
// the generator does not run.
bool writeDepthModel(const std::string& path, const DepthModelOptions& options = {});

// The row gradient the generated models add.
constexpr float kDepthModelRowStep = 0.001f;

}  // namespace lumo::test
