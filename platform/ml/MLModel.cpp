/*
 * Runs an ONNX network through OpenCV's dnn module, with image buffers in and float images out.
 * load() reads the graph and checks that it has the described inputs and outputs, so a mismatch
 * shows before the first prediction. prediction() and predictions() take the mutex and call
 * predictLocked(), which turns each image into a tensor, runs the net and turns each output tensor
 * into an image. The net holds its inputs between setting them and running, so the lock must cover
 * the whole run. OpenCV exceptions raised while reading the graph or predicting come back as
 * errors.
 */
#include "ml/MLModel.h"

#include "ml/MLDictionaryFeatureProvider.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <filesystem>
#include <map>

namespace lumo {

struct MLModel::Graph {
    cv::dnn::Net net;
};

namespace {

Error modelError(ErrorKind kind, std::string description) {
    // The code follows the kind: 1 for Io, 2 for InvalidInput and 3 for the rest, which here is
    // Codec.
    return Error{kind, MLModel::kErrorDomain, kind == ErrorKind::Io ? 1 : (kind == ErrorKind::InvalidInput ? 2 : 3),
                 std::move(description)};
}

}  // namespace

// R, G, B planes in that order, each value / 255, then (value - mean) / deviation.
Result<cv::Mat> MLModel::imageTensor(const MLImageInputDescription& input, const PixelBuffer& buffer) {
    if (buffer.format() != PixelFormat::BGRA32)
        return modelError(ErrorKind::InvalidInput, "Input \"" + input.name + "\" needs a 32-bit BGRA image buffer");
    // Nothing is scaled here: the caller must bring the exact size, as MLFeatureValue::fromImage()
    // does when given the input's width and height.
    if (buffer.width() != input.width || buffer.height() != input.height)
        return modelError(ErrorKind::InvalidInput, "Input \"" + input.name + "\" needs " +
                                                       std::to_string(input.width) + " x " +
                                                       std::to_string(input.height) + " pixels, not " +
                                                       std::to_string(buffer.width()) + " x " +
                                                       std::to_string(buffer.height()));
    // One picture, three channels, then rows and columns.
    const int shape[] = {1, 3, input.height, input.width};
    cv::Mat tensor(4, shape, CV_32F);
    const size_t planeSize = size_t(input.width) * size_t(input.height);
    // The planes lie one after the other in a single block. For a 4 x 2 input each holds 8 floats,
    // so G starts at float 8 and B at float 16.
    float* planes[3] = {tensor.ptr<float>(), tensor.ptr<float>() + planeSize, tensor.ptr<float>() + 2 * planeSize};
    // Source byte offsets of R, G and B in a BGRA pixel.
    constexpr int kChannelOffset[3] = {2, 1, 0};
    float scale[3];
    float offset[3];
    for (int channel = 0; channel < 3; ++channel) {
        // Folds the two steps into one multiply and one add per value. With mean 0.5 and deviation
        // 0.25 the scale is 1 / 63.75 and the offset -2, so 255 becomes 4 - 2 = 2 and 0 becomes
        // -2. The deviation must not be 0.
        scale[channel] = 1.f / (255.f * input.deviation[size_t(channel)]);
        offset[channel] = -input.mean[size_t(channel)] / input.deviation[size_t(channel)];
    }
    for (int y = 0; y < input.height; ++y) {
        // The source row is looked up each time because the buffer has its own row stride, while
        // the tensor's rows are packed at `width` floats.
        const uint8_t* row = buffer.row(0, y);
        const size_t rowStart = size_t(y) * size_t(input.width);
        for (int x = 0; x < input.width; ++x) {
            const uint8_t* pixel = row + size_t(x) * 4;
            for (int channel = 0; channel < 3; ++channel)
                planes[channel][rowStart + size_t(x)] = pixel[kChannelOffset[channel]] * scale[channel] + offset[channel];
        }
    }
    return tensor;
}

Result<cv::Mat> MLModel::floatImage(const MLFloatImageOutputDescription& output, const cv::Mat& tensor) {
    const bool rank3 = tensor.dims == 3 && tensor.size[0] == 1;
    const bool rank4 = tensor.dims == 4 && tensor.size[0] == 1 && tensor.size[1] == 1;
    // CV_32F also means a single channel, so a tensor with several channels per element is
    // refused.
    if (tensor.type() != CV_32F || !(rank3 || rank4))
        return modelError(ErrorKind::Codec, "Output \"" + output.name +
                                                "\" is not a float tensor [1, height, width] or [1, 1, height, width]");
    // Height and width are the last two dimensions in both accepted shapes: [1, 300, 400] and [1,
    // 1, 300, 400] both give 300 rows of 400.
    const int height = tensor.size[tensor.dims - 2];
    const int width = tensor.size[tensor.dims - 1];
    if (height < 1 || width < 1)
        return modelError(ErrorKind::Codec, "Output \"" + output.name + "\" is empty");
    // The inner Mat only borrows the tensor's memory, and the clone gives the image its own. The
    // normalising below thus leaves the tensor alone, and the result does not depend on the net's
    // buffers.
    cv::Mat image = cv::Mat(height, width, CV_32FC1, const_cast<float*>(tensor.ptr<float>())).clone();
    if (output.normalise) {
        double minimum = 0;
        double maximum = 0;
        // Must come before the minimum and maximum are taken. A patched NaN counts as 0 and so can
        // widen the range. Without `normalise`, NaN and infinite values are passed on as they are.
        cv::patchNaNs(image, 0.0);
        cv::minMaxLoc(image, &minimum, &maximum);
        if (!std::isfinite(minimum) || !std::isfinite(maximum))
            return modelError(ErrorKind::Codec, "Output \"" + output.name + "\" holds infinite values");
        // Maps the minimum to 0 and the maximum to 1: for a range of 2 to 10 the factor is 0.125
        // and the shift -0.25, so 6 becomes 0.5. A flat image has no range to divide by and
        // becomes all 0.
        if (maximum > minimum)
            image.convertTo(image, CV_32F, 1.0 / (maximum - minimum), -minimum / (maximum - minimum));
        else
            image.setTo(0.f);
    }
    return image;
}

MLModel::MLModel(std::unique_ptr<Graph> graph, MLModelDescription description, MLModelConfiguration configuration)
    : m_graph(std::move(graph)), m_description(std::move(description)), m_configuration(configuration) {}

// Defined here, where Graph is complete, as the unique_ptr needs that to delete it.
MLModel::~MLModel() = default;

Result<std::shared_ptr<MLModel>> MLModel::load(const std::string& path, const MLModelDescription& description,
                                               const MLModelConfiguration& configuration) {
    std::error_code error;
    std::filesystem::path file(path);
    // A path to a directory stands for the model file of fixed name inside it. The error_code
    // overloads keep these checks from throwing on a bad path.
    if (std::filesystem::is_directory(file, error))
        file /= kModelFileName;
    if (!std::filesystem::is_regular_file(file, error))
        return modelError(ErrorKind::Io, "No model file at \"" + file.string() + "\"");
    auto graph = std::make_unique<Graph>();
    try {
        graph->net = cv::dnn::readNetFromONNX(file.string());
    } catch (const cv::Exception& exception) {
        return modelError(ErrorKind::InvalidInput,
                          "\"" + file.string() + "\" is not a model OpenCV can read: " + exception.err);
    }
    if (graph->net.empty())
        return modelError(ErrorKind::InvalidInput, "\"" + file.string() + "\" holds an empty graph");
    graph->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    graph->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);

    // The graph's inputs are the outputs of its input layer (id 0).
    cv::Ptr<cv::dnn::Layer> inputLayer = graph->net.getLayer(0);
    for (const MLImageInputDescription& input : description.imageInputs) {
        // A negative index means that the layer does not know the name.
        if (!inputLayer || inputLayer->outputNameToIndex(input.name) < 0)
            return modelError(ErrorKind::InvalidInput,
                              "The model in \"" + file.string() + "\" has no input \"" + input.name + "\"");
    }
    // Only layers whose output feeds no other layer are listed, so a description cannot ask for an
    // intermediate result.
    const std::vector<cv::String> outputs = graph->net.getUnconnectedOutLayersNames();
    for (const MLFloatImageOutputDescription& output : description.floatImageOutputs) {
        if (std::find(outputs.begin(), outputs.end(), output.name) == outputs.end())
            return modelError(ErrorKind::InvalidInput,
                              "The model in \"" + file.string() + "\" has no output \"" + output.name + "\"");
    }
    return std::shared_ptr<MLModel>(new MLModel(std::move(graph), description, configuration));
}

Result<std::shared_ptr<MLFeatureProvider>> MLModel::prediction(const MLFeatureProvider& input,
                                                               const MLPredictionOptions& /*options*/) {
    std::lock_guard lock(m_mutex);
    return predictLocked(input);
}

Result<std::vector<std::shared_ptr<MLFeatureProvider>>> MLModel::predictions(
    const std::vector<const MLFeatureProvider*>& inputs, const MLPredictionOptions& /*options*/) {
    // Held for the whole batch, so predictions from other threads wait until it ends. The loop
    // calls predictLocked() because prediction() would lock m_mutex again.
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<MLFeatureProvider>> results;
    results.reserve(inputs.size());
    for (const MLFeatureProvider* input : inputs) {
        if (!input)
            return modelError(ErrorKind::InvalidInput, "A batch input is missing");
        Result<std::shared_ptr<MLFeatureProvider>> result = predictLocked(*input);
        // One failing input ends the batch, and the results already made are dropped.
        if (!result.ok())
            return result.error();
        results.push_back(std::move(result.value()));
    }
    return results;
}

Result<std::shared_ptr<MLFeatureProvider>> MLModel::predictLocked(const MLFeatureProvider& input) {
    // The caller must hold m_mutex.
    try {
        for (const MLImageInputDescription& description : m_description.imageInputs) {
            const std::optional<MLFeatureValue> value = input.featureValueForName(description.name);
            // After this check the buffer can be dereferenced: withPixelBuffer() sets the
            // ImageBuffer type only for a buffer that is not null.
            if (!value || value->type() != MLFeatureValue::Type::ImageBuffer)
                return modelError(ErrorKind::InvalidInput,
                                  "Input \"" + description.name + "\" is missing or is not an image buffer");
            Result<cv::Mat> tensor = imageTensor(description, *value->imageBufferValue());
            if (!tensor.ok())
                return tensor.error();
            m_graph->net.setInput(tensor.value(), description.name);
        }
        std::vector<cv::String> names;
        for (const MLFloatImageOutputDescription& description : m_description.floatImageOutputs)
            names.push_back(description.name);
        std::vector<cv::Mat> tensors;
        // The tensors come back in the order of `names`, which follows floatImageOutputs. The loop
        // below relies on that to pair each tensor with its description by index.
        m_graph->net.forward(tensors, names);
        if (tensors.size() != names.size())
            return modelError(ErrorKind::Codec, "The model gave " + std::to_string(tensors.size()) +
                                                    " outputs for " + std::to_string(names.size()) + " asked");
        std::map<std::string, MLFeatureValue> values;
        for (size_t index = 0; index < names.size(); ++index) {
            Result<cv::Mat> image = floatImage(m_description.floatImageOutputs[index], tensors[index]);
            if (!image.ok())
                return image.error();
            // floatImage() gives a two-dimensional CV_32FC1 image that is not empty, which is what
            // withFloatImage() needs to set a type. If two outputs share a name, emplace keeps the
            // first.
            values.emplace(names[index], MLFeatureValue::withFloatImage(std::move(image.value())));
        }
        return std::shared_ptr<MLFeatureProvider>(std::make_shared<MLDictionaryFeatureProvider>(std::move(values)));
    } catch (const cv::Exception& exception) {
        return modelError(ErrorKind::Codec, std::string("The prediction failed: ") + exception.err);
    }
}

}  // namespace lumo
