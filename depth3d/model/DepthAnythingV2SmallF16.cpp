/*
 * Wraps a depth model behind typed calls: it finds the model file, loads it with a fixed
 * description of its input and output, and turns raw predictions into outputs known to hold a
 * depth image. Loading goes through create(), which the callback and future forms run on a load
 * queue. Single predictions go through the predict() overload with options, which predictAsync()
 * runs on a queue of its own. Both single and batch results pass checkedOutput(), and errors are
 * returned as values.
 */
#include "model/DepthAnythingV2SmallF16.h"

#include "dispatch/SerialQueue.h"
#include "resources/LumoAIStereoPairBundle.h"

namespace lumo {

namespace {

// One queue for the process, made on first use and shared by all instances. Predictions have a
// separate one, so they do not line up behind a model being loaded.
SerialQueue& loadQueue() {
    static SerialQueue queue("DepthAnythingV2SmallF16.load");
    return queue;
}

SerialQueue& predictionQueue() {
    static SerialQueue queue("DepthAnythingV2SmallF16.prediction");
    return queue;
}

// The model's result, refused when it lacks the "depth" image.
Result<DepthAnythingV2SmallF16Output> checkedOutput(std::shared_ptr<MLFeatureProvider> provider) {
    DepthAnythingV2SmallF16Output output(std::move(provider));
    // Checked here, in one place, so that callers of predict() and predictions() need not test for
    // a missing image themselves.
    if (output.depth().empty())
        return Error{ErrorKind::Codec, MLModel::kErrorDomain, 3, "The model gave no \"depth\" image"};
    return output;
}

}  // namespace

// The path found in the bundle is handed on as plain text, which create() passes to
// MLModel::load().
Result<std::string> DepthAnythingV2SmallF16::shippedModelURL() {
    Result<QString> path = LumoAIStereoPairBundle::pathForResource(QString::fromLatin1(kModelResourceName),
                                                                   QString::fromLatin1(kModelResourceExtension));
    if (!path.ok())
        return path.error();
    return path.value().toStdString();
}

MLModelDescription DepthAnythingV2SmallF16::modelDescription() {
    MLModelDescription description;
    // The values are matched by position, so their order must follow the fields of the description
    // type. The feature name and the size come from the input type's constants, which keeps the
    // two in step.
    description.imageInputs.push_back(MLImageInputDescription{DepthAnythingV2SmallF16Input::kImageFeature,
                                                              DepthAnythingV2SmallF16Input::kWidth,
                                                              DepthAnythingV2SmallF16Input::kHeight,
                                                              {0.485f, 0.456f, 0.406f},
                                                              {0.229f, 0.224f, 0.225f}});
    description.floatImageOutputs.push_back(
        MLFloatImageOutputDescription{DepthAnythingV2SmallF16Output::kDepthFeature, true});
    return description;
}

DepthAnythingV2SmallF16::DepthAnythingV2SmallF16(std::shared_ptr<MLModel> model) : m_model(std::move(model)) {}

Result<DepthAnythingV2SmallF16> DepthAnythingV2SmallF16::create(const MLModelConfiguration& configuration) {
    // A failed lookup returns its own error, and no load is attempted.
    Result<std::string> path = shippedModelURL();
    if (!path.ok())
        return path.error();
    return create(path.value(), configuration);
}

Result<DepthAnythingV2SmallF16> DepthAnythingV2SmallF16::create(const std::string& path,
                                                                const MLModelConfiguration& configuration) {
    Result<std::shared_ptr<MLModel>> model = MLModel::load(path, modelDescription(), configuration);
    if (!model.ok())
        return model.error();
    return DepthAnythingV2SmallF16(std::move(model.value()));
}

void DepthAnythingV2SmallF16::load(const MLModelConfiguration& configuration, LoadCompletion completion) {
    // The configuration and the completion are captured by value because the caller's references
    // may be gone when the queued work runs. The completion is called from that work, for failures
    // as well as for success.
    loadQueue().async([configuration, completion = std::move(completion)] { completion(create(configuration)); });
}

void DepthAnythingV2SmallF16::load(const std::string& path, const MLModelConfiguration& configuration,
                                   LoadCompletion completion) {
    loadQueue().async(
        [path, configuration, completion = std::move(completion)] { completion(create(path, configuration)); });
}

std::future<Result<DepthAnythingV2SmallF16>> DepthAnythingV2SmallF16::loadAsync(
    const MLModelConfiguration& configuration) {
    // A std::promise can only be moved; holding it by shared pointer lets the lambda be copied and
    // keeps the promise alive after this function returns. Unlike one from std::async, this future
    // does not block when it is destroyed.
    auto promise = std::make_shared<std::promise<Result<DepthAnythingV2SmallF16>>>();
    load(configuration, [promise](Result<DepthAnythingV2SmallF16> result) { promise->set_value(std::move(result)); });
    return promise->get_future();
}

std::future<Result<DepthAnythingV2SmallF16>> DepthAnythingV2SmallF16::loadAsync(
    const std::string& path, const MLModelConfiguration& configuration) {
    auto promise = std::make_shared<std::promise<Result<DepthAnythingV2SmallF16>>>();
    // A load that fails also fulfils the promise, with the error inside the Result, so the waiting
    // side gets a value rather than an exception.
    load(path, configuration,
         [promise](Result<DepthAnythingV2SmallF16> result) { promise->set_value(std::move(result)); });
    return promise->get_future();
}

Result<DepthAnythingV2SmallF16Output> DepthAnythingV2SmallF16::predict(const DepthAnythingV2SmallF16Input& input) const {
    return predict(input, MLPredictionOptions{});
}

Result<DepthAnythingV2SmallF16Output> DepthAnythingV2SmallF16::predict(const DepthAnythingV2SmallF16Input& input,
                                                                       const MLPredictionOptions& options) const {
    // Two kinds of error can come out: the model's own, passed on unchanged, and code 3 from
    // checkedOutput() when the prediction succeeded without a depth image.
    Result<std::shared_ptr<MLFeatureProvider>> result = m_model->prediction(input, options);
    if (!result.ok())
        return result.error();
    return checkedOutput(std::move(result.value()));
}

std::future<Result<DepthAnythingV2SmallF16Output>> DepthAnythingV2SmallF16::predictAsync(
    DepthAnythingV2SmallF16Input input, const MLPredictionOptions& options) const {
    auto promise = std::make_shared<std::promise<Result<DepthAnythingV2SmallF16Output>>>();
    // The task works on its own copy of this object and its own input, so the caller may drop both
    // before the prediction runs.
    predictionQueue().async([model = *this, input = std::move(input), options, promise] {
        promise->set_value(model.predict(input, options));
    });
    return promise->get_future();
}

Result<DepthAnythingV2SmallF16Output> DepthAnythingV2SmallF16::predict(PixelBufferRef image) const {
    return predict(DepthAnythingV2SmallF16Input(std::move(image)));
}

Result<std::vector<DepthAnythingV2SmallF16Output>> DepthAnythingV2SmallF16::predictions(
    const std::vector<DepthAnythingV2SmallF16Input>& inputs, const MLPredictionOptions& options) const {
    // These are bare pointers into `inputs`, in the same order; they need to last only for the
    // batch call below, which returns its results directly.
    std::vector<const MLFeatureProvider*> providers;
    providers.reserve(inputs.size());
    for (const DepthAnythingV2SmallF16Input& input : inputs)
        providers.push_back(&input);
    Result<std::vector<std::shared_ptr<MLFeatureProvider>>> results = m_model->predictions(providers, options);
    if (!results.ok())
        return results.error();
    std::vector<DepthAnythingV2SmallF16Output> outputs;
    outputs.reserve(results.value().size());
    for (std::shared_ptr<MLFeatureProvider>& provider : results.value()) {
        // One bad result fails the whole batch: if the second of three lacks its depth image, the
        // first output is dropped and the third is not looked at.
        Result<DepthAnythingV2SmallF16Output> output = checkedOutput(std::move(provider));
        if (!output.ok())
            return output.error();
        outputs.push_back(std::move(output.value()));
    }
    return outputs;
}

}  // namespace lumo
