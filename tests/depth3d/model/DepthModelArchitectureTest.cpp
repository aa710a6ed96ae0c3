// Whether OpenCV's DNN module here runs an ONNX export of the depth model's
// architecture: a ViT-S/14 encoder with a DPT head, made small and with
// random weights by generate_vit_dpt_model.py, which also computes the
// output in numpy. What the README says about which export runs rests on
// this table.

#include "depth3d/support/DepthModelFiles.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <opencv2/dnn.hpp>

#include <QStringList>

#include <cmath>
#include <fstream>
#include <optional>
#include <vector>

namespace lumo {
namespace {

struct ArchitectureCase {
    const char* name;
    QStringList arguments;
    bool runs;
    // Where a refused form is refused, in OpenCV's words.
    const char* refusal;
};

void PrintTo(const ArchitectureCase& row, std::ostream* out) {
    *out << row.name;
}

std::vector<float> readFloats(const std::string& path, size_t count) {
    std::vector<float> values(count);
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(values.data()), std::streamsize(count * sizeof(float)));
    values.resize(file ? count : 0);
    return values;
}

// The output of the generated model in `folder` for its input, or OpenCV's
// message when it cannot be loaded or run.
struct ModelRun {
    std::optional<cv::Mat> output;
    std::string failure;
};

ModelRun runModel(const std::string& folder, const std::vector<int>& inputShape) {
    ModelRun run;
    try {
        cv::dnn::Net net = cv::dnn::readNetFromONNX(folder + "/model.onnx");
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        size_t count = 1;
        for (int side : inputShape)
            count *= size_t(side);
        std::vector<float> input = readFloats(folder + "/input.bin", count);
        if (input.empty()) {
            run.failure = "no input.bin";
            return run;
        }
        net.setInput(cv::Mat(int(inputShape.size()), inputShape.data(), CV_32F, input.data()), "image");
        run.output = net.forward("depth").clone();
    } catch (const cv::Exception& exception) {
        run.failure = exception.what();
    }
    return run;
}

class DepthModelArchitectureTest : public ::testing::TestWithParam<ArchitectureCase> {};

TEST_P(DepthModelArchitectureTest, RunsAsTheNumpyReferenceOrIsRefused) {
    const ArchitectureCase& row = GetParam();
    test::TemporaryDirectory folder;
    ASSERT_TRUE(test::runModelGenerator(LUMO_VIT_DPT_MODEL_GENERATOR,
                                        QStringList{QString::fromStdString(folder.path().string())} + row.arguments));
    std::ifstream shapes(folder.file("shape.txt"));
    std::vector<int> inputShape(4);
    std::vector<int> outputShape(3);
    for (int& side : inputShape)
        shapes >> side;
    for (int& side : outputShape)
        shapes >> side;
    ASSERT_TRUE(shapes) << "shape.txt";

    const ModelRun run = runModel(folder.path().string(), inputShape);
    if (!row.runs) {
        EXPECT_FALSE(run.output) << "OpenCV now runs this form: say so in the README";
        EXPECT_NE(run.failure.find(row.refusal), std::string::npos) << run.failure;
        return;
    }
    ASSERT_TRUE(run.output) << run.failure;
    const cv::Mat& output = *run.output;
    ASSERT_EQ(output.total(), size_t(outputShape[1]) * size_t(outputShape[2]));
    const std::vector<float> expected =
        readFloats(folder.file("expected.bin"), size_t(outputShape[1]) * size_t(outputShape[2]));
    ASSERT_FALSE(expected.empty());
    double largest = 0;
    double worst = 0;
    const auto* values = reinterpret_cast<const float*>(output.data);
    for (size_t index = 0; index < expected.size(); ++index) {
        largest = std::max(largest, double(std::abs(expected[index])));
        worst = std::max(worst, double(std::abs(values[index] - expected[index])));
    }
    ASSERT_GT(largest, 0.1) << "a reference this flat proves nothing";
    EXPECT_LT(worst, 1e-4 * largest) << "largest difference " << worst << " of " << largest;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DepthModelArchitectureTest,
    ::testing::Values(
        // Opset 17: LayerNorm as one operator, which OpenCV 4.6 does not know.
        ArchitectureCase{"Opset17LayerNormalization", {"--layernorm", "op"}, false,
                         "Can't create layer \"onnx_node_output_0!layernormalization"},
        // Opset 16: LayerNorm decomposed. Attention, GELU and the head run,
        // but multiplying [1, tokens, channels] by a [channels] weight (the
        // LayerNorm's, the layer scales') fails OpenCV's shape check.
        ArchitectureCase{"Opset16Decomposed", {"--layernorm", "decomposed"}, false, "shape.size()"},
        // The same with those weights stored at the tokens' shape runs.
        ArchitectureCase{"Opset16DecomposedTokenShapedWeights", {"--layernorm", "decomposed", "--tile"}, true, ""}),
    [](const ::testing::TestParamInfo<ArchitectureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo
