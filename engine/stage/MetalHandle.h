#pragma once

#include "media/CameraCalibrationData.h"
#include "dispatch/CommandQueue.h"
#include "media/Geometry.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "media/SampleBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace lumo {

// Parameter block of the merge pass (2 bytes).
struct MergeParameters {
    bool sideBySide = true;  // A left, B right; false: A on top, B below
    bool half = false;       // half layout: the caller sized the target to one view instead of two
};
static_assert(sizeof(MergeParameters) == 2);

// Parameter block of the split pass (8 bytes).
struct SplitParameters {
    // Where the first view ends, as a fraction of the packed frame's width;
    // anything outside (0, 1) means the middle.
    float splitPosition = 0.5f;
    // The packed frame holds the right view in its first half. The completion
    // then receives the second half first, so it always gets (left, right).
    bool rightViewFirst = false;
    // Set by the stage for each of its two passes: the first half (into
    // handleBuffer) or the second (into handleBuffer1).
    bool firstHalf = false;
};
static_assert(sizeof(SplitParameters) == 8);

// Parameter block of the scale-rotate-crop pass (16 bytes).
struct ScaleRotateCropParameters {
    float angle = 0;    // radians; positive turns the picture clockwise as shown
    float scale = 1;    // magnification about the centre
    float centerX = 0;  // centre of the crop, source pixels
    float centerY = 0;
};
static_assert(sizeof(ScaleRotateCropParameters) == 16);

// The engine's frame stage: owns the command queue every frame pass runs on,
// the kernels, and two BGRA work buffers that most operations render into
// and return. A returned work buffer is borrowed: the next operation that
// writes the same work buffer overwrites it. Each operation holds the command
// queue while it writes a work buffer, so two callers never interleave
// inside one pass; the engine still runs one job at a time, and a caller
// must use a result before the next job writes it.
class MetalHandle {
public:
    // A render pipeline (a vertex and a fragment kernel) and a compute pipeline.
    struct RenderPipeline;
    struct ComputePipeline;
    using RenderPipelineRef = std::shared_ptr<const RenderPipeline>;
    using ComputePipelineRef = std::shared_ptr<const ComputePipeline>;

    enum class TextureFormat { Unset = 0, BGRA8Unorm, R8Unorm, RG8Unorm, R16Unorm, RG16Unorm };

    // One plane of a pixel buffer seen as a texture, without a copy. Keeps
    // the buffer alive.
    struct Texture {
        PixelBufferRef buffer;
        int plane = 0;
        TextureFormat format = TextureFormat::Unset;
        int width = 0;
        int height = 0;
        size_t bytesPerRow = 0;
        uint8_t* bytes = nullptr;
    };

    using SplitCompletion = std::function<void(PixelBufferRef first, PixelBufferRef second)>;
    using CalibrationCompletion = std::function<void(double factor, Rect cropRect)>;

    // The stage every engine worker shares; made on first use.
    static MetalHandle& sharedInstance();

    // A stage of its own (the shared one is made the same way): a new command
    // queue, every pipeline initialised, no work buffers yet.
    MetalHandle();
    ~MetalHandle();
    MetalHandle(const MetalHandle&) = delete;
    MetalHandle& operator=(const MetalHandle&) = delete;

    const CommandQueueRef& commandQueue() const { return m_commandQueue; }

    // The work buffers (null until refreshBuffer or checkDisplayBuffer).
    PixelBufferRef handleBuffer() const;
    PixelBufferRef handleBuffer1() const;

    // --- Pipelines -----------------------------------------------------

    void initializeRenderPipelineState();       // "vertexShader" + "fragmentShader"
    void initializeSplitRenderPipelineState();  // "vertexSplitShader" + "fragmentSplitShader", then the split quad
    void initializeMergeRenderPipelineState();  // "vertexMergeShader" + "fragmentMergeShader", then the merge quad
    void initializeScaleRotateCropPipelineState();  // "scaleRotateCrop"
    // Stores the split quad as the vertex buffer.
    void setupVertexBuffer();

    RenderPipelineRef renderPipelineState() const;
    RenderPipelineRef splitPipelineState() const;
    RenderPipelineRef mergePipelineState() const;
    ComputePipelineRef scaleRotateCropPipelineState() const;
    // The vertex data of the split and merge passes: the quad stored last.
    std::vector<float> vertexBuffer() const;

    // Pipelines from kernels looked up by name. An unknown name, or a kernel
    // of the wrong stage, logs "Failed creating a render state pipeline: ..."
    // and gives null.
    static RenderPipelineRef makeRenderPipeline(std::string_view vertexFunction, std::string_view fragmentFunction);
    static ComputePipelineRef makeComputePipeline(std::string_view function);

    // --- Textures ------------------------------------------------------

    // Plane 0 of a BGRA buffer at its full size; otherwise logs
    // "Error creating Metal texture" and gives nothing.
    static std::optional<Texture> textureFromPixelBuffer(const PixelBufferRef& pixelBuffer);
    // Plane `planeIndex` (the plane's size) in `pixelFormat`; nothing when the
    // buffer or plane is missing or the format's texel size does not match
    // the plane's.
    static std::optional<Texture> textureWithPixelBuffer(const PixelBufferRef& pixelBuffer, int planeIndex,
                                                         TextureFormat pixelFormat);

    // --- Frame operations (GPU-style passes) -----------------------------

    // Draws the region `cropRect` of `pixelBuffer` enlarged by `scaleFactor`
    // over the whole of handleBuffer. Null without a source, a usable factor
    // or a work buffer.
    PixelBufferRef resizeAndCropPixelBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor, const Rect& cropRect);
    // The same into handleBuffer1.
    PixelBufferRef resizeAndCropOtherPixelBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor,
                                                 const Rect& cropRect);

    // The clean aperture through which a YCbCr frame, cropped and scaled by a
    // pixel transfer, shows the zoom that resizeAndCropPixelBuffer draws: a
    // width and height of the frame's over `scaleFactor`, centred as
    // `cropRect` is on the enlarged frame. A 10-bit frame's calibration
    // already gives the rectangle's y as the offset from the centre, and it
    // is taken as it is. Nothing without a usable factor.
    static std::optional<CleanAperture> zoomCleanAperture(const PixelBuffer& pixelBuffer, double scaleFactor,
                                                          const Rect& cropRect);

    // Fills handleBuffer1 (isHandleBuffer1) or handleBuffer with the source
    // turned by the angle, magnified by `scaleFactor` about `cropCenter`.
    // `rotateAngle` is in degrees: 0 means no turn, otherwise the turn is
    // rotateAngle - 90.
    PixelBufferRef scaleRotateCropPixelBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor, Point cropCenter,
                                              double rotateAngle, bool isHandleBuffer1);
    static ScaleRotateCropParameters scaleRotateCropParameters(double scaleFactor, Point cropCenter,
                                                               double rotateAngle);

    // Packs `buffer` into the left (side by side) or top half of handleBuffer
    // and `buffer2` into the other half, each stretched to fill its half.
    // The caller sizes handleBuffer to the packed frame first.
    PixelBufferRef mergePixelBuffer(const PixelBufferRef& buffer, const PixelBufferRef& buffer2,
                                    MergeParameters parameters);

    // Splits a side-by-side frame: the first part into handleBuffer, the
    // second into handleBuffer1, each stretched to its work buffer; then
    // completion(first, second), or (second, first) when rightViewFirst.
    // completion(null, null) without a source or work buffers.
    void splitPixelBuffer(const PixelBufferRef& pixelBuffer, SplitParameters parameters,
                          const SplitCompletion& completion);

    // --- CPU joins -------------------------------------------------------

    // Copies A and B side by side (or A above B) into handleBuffer1, pixel
    // for pixel, limited to what handleBuffer1 holds. Null when a buffer is
    // missing, A and B differ in height or format, or handleBuffer1 has
    // another format.
    PixelBufferRef mergePixelBuffers(const PixelBufferRef& pixelBuffer, const PixelBufferRef& pixelBuffer2,
                                     bool verticalMerge);
    // Two biplanar frames side by side into a new buffer from `pool` (owned
    // by the caller). Null without a pool, or on the same mismatches as above.
    static PixelBufferRef mergeHDRPixelBuffers(const PixelBufferRef& pixelBuffer, const PixelBufferRef& pixelBuffer2,
                                               const PixelBufferPoolRef& pool);

    // --- Work buffers ----------------------------------------------------

    void refreshBuffer(int width, int height);
    void refreshBuffer(int width1, int height1, int width2, int height2);
    // Makes the work buffers (frame size, and twice its width) unless both exist.
    void checkDisplayBuffer(const PixelBufferRef& pixelBuffer);
    void cleanBuffer();

    // --- Pools -----------------------------------------------------------

    // BGRA, BT.709 tags. Null (logged) when the size is impossible.
    static PixelBufferPoolRef createPixelBufferPool(int width, int height);
    // 'x420', BT.2020 primaries and matrix, HLG transfer.
    static PixelBufferPoolRef createHDRPixelBufferPool(int width, int height);
    static PixelBufferRef getPixelBufferFromPool(const PixelBufferPoolRef& pool);

    // --- Calibration -------------------------------------------------------

    // Ratio of the 35 mm focal lengths in the Exif data, right over left.
    // 0 (no zoom) when the left one is missing or zero.
    double scaleBufferFactor(const SampleBufferRef& leftBuffer, const SampleBufferRef& rightBuffer) const;

    // Zoom factor and crop rectangle from the two camera intrinsic matrices.
    // The completion runs before returning, and not at all when a matrix is
    // missing or its focal length gives no finite positive factor.
    // matrixAlgorithm picks the vertical correction (0, 1, 2, 3 and above).
    static void scaleBufferFactor(const SampleBufferRef& leftBuffer, const SampleBufferRef& rightBuffer,
                                  Size previewSize, int matrixAlgorithm, const CalibrationCompletion& completion);
    // Crop from the maker data's key "6" (ratio capped at 1.3); factor 1.04.
    // The preview size and the calibration's contents are not read.
    static void scaleBufferFactor(const SampleBufferRef& leftBuffer, const SampleBufferRef& rightBuffer,
                                  Size previewSize, const CameraCalibrationData* cameraCalibration,
                                  const CalibrationCompletion& completion);

    // The crop that zooms a frame by `scaleFactor` about its centre: the
    // frame's size, placed centrally on the frame enlarged by the factor.
    // A zoom below 1 (or no usable factor) has nothing to crop: the whole frame.
    static Rect videoCropBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor);

    // A rectangle of `size` centred on `oldRect` when their aspect ratios
    // differ by more than 0.001, else `oldRect`.
    static Rect calculateNewFrameWithSize(Size size, Rect oldRect);

private:
    PixelBufferRef resizeAndCrop(const PixelBufferRef& pixelBuffer, double scaleFactor, const Rect& cropRect,
                                 bool intoHandleBuffer1);
    void makeWorkBuffer(PixelBufferRef& buffer, int width, int height);

    CommandQueueRef m_commandQueue;
    // Everything below is read and written while holding the command queue.
    RenderPipelineRef m_renderPipelineState;
    RenderPipelineRef m_splitPipelineState;
    RenderPipelineRef m_mergePipelineState;
    ComputePipelineRef m_scaleRotateCropPipelineState;
    std::vector<float> m_vertexBuffer;
    PixelBufferRef m_handleBuffer;
    PixelBufferRef m_handleBuffer1;
};

}  // namespace lumo
