/*
 * Turns a photo into a stereo HEIC file by predicting its depth and warping it once for each eye.
 * loadModel must have brought the state to Ready before process does any work. From there encoded
 * bytes are decoded and capped in width, predictDepth fills the shared model input and scales the
 * depth map back to the photo, renderViews makes the two views, and renderStereoPair writes them.
 * m_mutex guards the model, state and callback, while m_processMutex lets one photo through at a
 * time.
 */
#include "warp/DepthWarp.h"

#include "warp/DepthPreparation.h"
#include "warp/DepthWarpKernels.h"
#include "warp/PhotoLoader.h"
#include "warp/StereoHeicWriter.h"

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace lumo {

namespace {

// The kind tells callers the broad cause: a bad photo is InvalidInput, a model not ready is
// Unsupported, and the other codes are Internal. The exact code stays in the error's number.
Error warpError(DepthWarp::ErrorCode code, const std::string& text) {
    const ErrorKind kind = code == DepthWarp::ErrorCode::UndecodablePhoto ? ErrorKind::InvalidInput
                           : code == DepthWarp::ErrorCode::ModelNotReady   ? ErrorKind::Unsupported
                                                                           : ErrorKind::Internal;
    return Error{kind, DepthWarp::kErrorDomain, int64_t(code), text};
}

void plainLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line so that progress shows at once even when stdout is a pipe or a file.
    std::fflush(stdout);
}

// "1 sec, 250 ms", "250 ms": seconds and milliseconds, zero units left out.
std::string elapsedText(std::chrono::steady_clock::duration elapsed) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    const long long seconds = milliseconds / 1000;
    const long long rest = milliseconds % 1000;
    std::string text;
    if (seconds > 0)
        text = std::to_string(seconds) + " sec";
    // 2000 ms gives "2 sec" with no second part, while a time under 1 ms still gives "0 ms"
    // instead of an empty text.
    if (rest > 0 || seconds == 0)
        text += (text.empty() ? "" : ", ") + std::to_string(rest) + " ms";
    return text;
}

// The Mat shares the buffer's memory and does not own it, so the buffer must outlive the view. The
// const is cast away because cv::Mat takes a plain pointer; writing through the view changes the
// buffer.
cv::Mat bgraView(const PixelBuffer& buffer) {
    return cv::Mat(buffer.height(), buffer.width(), CV_8UC4, const_cast<uint8_t*>(buffer.data(0)), buffer.bytesPerRow(0));
}

}  // namespace

Result<std::shared_ptr<DepthWarp>> DepthWarp::create(CommandQueueRef commandQueue) {
    if (!commandQueue)
        commandQueue = std::make_shared<CommandQueue>("DepthWarp");
    // One model input buffer is made here and reused for each prediction, so a failed allocation
    // shows up at creation.
    PixelBufferRef input = PixelBuffer::create(PixelFormat::BGRA32, kModelInputWidth, kModelInputHeight);
    if (!input)
        return warpError(ErrorCode::PixelBufferFatalError, "Failed to create pixel buffer");
    return std::shared_ptr<DepthWarp>(new DepthWarp(std::move(commandQueue), std::move(input)));
}

DepthWarp::DepthWarp(CommandQueueRef commandQueue, PixelBufferRef inputPixelBuffer)
    : m_commandQueue(std::move(commandQueue)), m_inputPixelBuffer(std::move(inputPixelBuffer)) {}

DepthWarp::~DepthWarp() = default;

DepthWarp::State DepthWarp::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void DepthWarp::setCallback(Callback callback) {
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
}

// Starts at most one load: m_loadStarted stays set after the load ends, even in failure, so
// further calls do nothing until cancelModelLoading clears it. The load runs on m_loadQueue and
// reports through the callback.
void DepthWarp::loadModel(std::optional<std::string> path) {
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_loadStarted)
            return;
        m_loadStarted = true;
        generation = ++m_loadGeneration;
    }
    m_loadQueue.async([this, path, generation] {
        plainLine("Loading model...");
        const auto start = std::chrono::steady_clock::now();
        Result<DepthAnythingV2SmallF16> model =
            path ? DepthAnythingV2SmallF16::create(*path) : DepthAnythingV2SmallF16::create();
        // The model runs on the CPU only: compute units 0.
        plainLine(model.ok() ? "computeUnits:Optional(0)" : "computeUnits:nil");
        Callback callback;
        State reported;
        {
            std::lock_guard lock(m_mutex);
            // If this load is number 1 and cancelModelLoading has raised the counter to 2, its
            // result is dropped: no state change and no callback. A later load gets number 3 and
            // is not confused with this one.
            if (generation != m_loadGeneration)
                return;  // cancelled meanwhile
            m_modelPath = path;
            if (model.ok()) {
                m_model = std::move(model.value());
                m_state = State{StateKind::Ready, std::nullopt};
            } else {
                m_state = State{StateKind::InitializationError, model.error()};
            }
            // State and callback are copied under the lock and the call is made after it is
            // released, so a callback may itself use state() or setCallback(), which take m_mutex.
            reported = m_state;
            callback = m_callback;
        }
        if (reported.kind == StateKind::Ready)
            plainLine("Model loaded (took " + elapsedText(std::chrono::steady_clock::now() - start) + ")");
        if (callback)
            callback(reported);
    });
}

// Does not interrupt a load that is running; it only makes its result stale and allows a new
// loadModel. The current state and model stay as they are.
void DepthWarp::cancelModelLoading() {
    std::lock_guard lock(m_mutex);
    m_loadStarted = false;
    ++m_loadGeneration;
}

// Returns a copy that shares the underlying MLModel, so a prediction can run without holding
// m_mutex.
std::optional<DepthAnythingV2SmallF16> DepthWarp::readyModel() const {
    std::lock_guard lock(m_mutex);
    if (m_state.kind != StateKind::Ready || !m_model)
        return std::nullopt;
    return m_model;
}

Result<std::string> DepthWarp::process(std::span<const uint8_t> imageData, std::optional<std::string> outputPath) {
    // Checked before decoding, so that no photo is decoded in vain; the overload called at the end
    // checks again.
    if (!readyModel())
        return warpError(ErrorCode::ModelNotReady, "The depth model is not loaded");
    Result<PixelBufferRef> photo = PhotoLoader::loadImage(imageData);
    if (!photo.ok())
        return warpError(ErrorCode::UndecodablePhoto, photo.error().description);
    PixelBufferRef capped = PhotoLoader::capWidth(photo.value());
    photo.value().reset();  // the capped copy is all that is needed from here
    if (!capped)
        return warpError(ErrorCode::UndecodablePhoto, "The photo cannot be scaled");
    return process(capped, std::move(outputPath));
}

Result<std::string> DepthWarp::process(const PixelBufferRef& pixelBuffer, std::optional<std::string> outputPath) {
    if (!readyModel())
        return warpError(ErrorCode::ModelNotReady, "The depth model is not loaded");
    if (!pixelBuffer || pixelBuffer->format() != PixelFormat::BGRA32)
        return warpError(ErrorCode::UndecodablePhoto, "The photo is not a BGRA picture");
    // Held through prediction and rendering, because predictDepth overwrites the one
    // m_inputPixelBuffer.
    std::lock_guard processing(m_processMutex);
    Result<cv::Mat> depth = predictDepth(pixelBuffer);
    if (!depth.ok())
        return depth.error();
    return renderStereoPair(pixelBuffer, depth.value(), std::move(outputPath));
}

// Skips the prediction and uses the caller's depth map, which must be CV_32FC1 and of the photo's
// size or renderViews refuses it. The state must still be Ready.
Result<std::string> DepthWarp::process(const PixelBufferRef& pixelBuffer, const cv::Mat& depth,
                                       std::optional<std::string> outputPath) {
    if (state().kind != StateKind::Ready)
        return warpError(ErrorCode::ModelNotReady, "The depth model is not loaded");
    std::lock_guard processing(m_processMutex);
    return renderStereoPair(pixelBuffer, depth, std::move(outputPath));
}

Result<cv::Mat> DepthWarp::predictDepth(const PixelBufferRef& photo) {
    const std::optional<DepthAnythingV2SmallF16> model = readyModel();
    if (!model)
        return warpError(ErrorCode::ModelNotReady, "The depth model is not loaded");
    // The photo squeezed (each axis apart) into the model input.
    cv::Mat input = bgraView(*m_inputPixelBuffer);
    // The target already has the requested size and type, so OpenCV writes straight into
    // m_inputPixelBuffer instead of allocating a new image.
    cv::resize(bgraView(*photo), input, input.size(), 0, 0, cv::INTER_AREA);

    const auto start = std::chrono::steady_clock::now();
    Result<DepthAnythingV2SmallF16Output> output = model->predict(DepthAnythingV2SmallF16Input(m_inputPixelBuffer));
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!output.ok())
        return output.error();
    plainLine("model 执行时间: " + std::to_string(milliseconds) + " 毫秒");

    cv::Mat depth;
    // Undoes the squeeze axis by axis: a 2072 x 1176 photo was shrunk 4 times across and 3 times
    // down, and the map is stretched by the same factors. renderViews needs this exact match in
    // size.
    cv::resize(output.value().depth(), depth, cv::Size(photo->width(), photo->height()), 0, 0, cv::INTER_LINEAR);
    return depth;
}

Result<std::pair<PixelBufferRef, PixelBufferRef>> DepthWarp::renderViews(const PixelBufferRef& photo,
                                                                          const cv::Mat& depth) {
    // Photo and depth must match pixel for pixel, so a wrong format or size is refused before any
    // work is queued.
    if (!photo || photo->format() != PixelFormat::BGRA32 || depth.type() != CV_32FC1 ||
        depth.cols != photo->width() || depth.rows != photo->height())
        return warpError(ErrorCode::DepthWarpError, "depthWarpError Filter ");
    return m_commandQueue->run([&]() -> Result<std::pair<PixelBufferRef, PixelBufferRef>> {
        Result<cv::Mat> prepared = DepthPreparation::prepareDepth(depth);
        if (!prepared.ok())
            return warpError(ErrorCode::DepthWarpError, "depthWarpError Filter ");
        // Each warped view is dropped once its alpha pass is done.
        PixelBufferRef warped = DepthWarpKernels::depthWarpFilter(*photo, prepared.value(), kIntensity);
        PixelBufferRef left = warped ? DepthWarpKernels::processAlpha(*warped) : nullptr;
        // The same prepared depth serves both eyes; only the sign of the intensity differs,
        // positive for the left view and negative for the right.
        warped = DepthWarpKernels::depthWarpFilter(*photo, prepared.value(), -kIntensity);
        PixelBufferRef right = warped ? DepthWarpKernels::processAlpha(*warped) : nullptr;
        warped.reset();
        // A failed warp or alpha pass leaves a null view, and one null is enough to fail the pair.
        if (!left || !right)
            return warpError(ErrorCode::MissingResource, "DepthWarp handle error");
        return std::make_pair(left, right);
    });
}

Result<std::string> DepthWarp::renderStereoPair(const PixelBufferRef& photo, const cv::Mat& depth,
                                                std::optional<std::string> outputPath) {
    Result<std::pair<PixelBufferRef, PixelBufferRef>> views = renderViews(photo, depth);
    if (!views.ok())
        return views.error();
    const std::string path = outputPath ? *outputPath : StereoHeicWriter::defaultOutputURL();
    Status written = StereoHeicWriter::writeStereoHEIC(views.value().first, views.value().second, path);
    if (!written.ok())
        return written.error();
    // With an error code the file check reports trouble as false instead of throwing. A path that
    // is missing or not a regular file gives NoOutput even though the writer reported success.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return warpError(ErrorCode::NoOutput, "The stereo photo was not written to \"" + path + "\"");
    plainLine("空间照片生成");
    return path;
}

}  // namespace lumo
