/*
 * Turns frames of one or two views into an HEVC stream with x265 and hands each encoded frame back
 * through the handler that came with it. Settings are checked and stored first; preparing the
 * session turns them into x265 parameters, opens the encoder, keeps its stream headers and starts
 * a serial output queue. A frame is converted to planar 4:2:0 on the caller's thread, entered in
 * m_pending under its time in ticks, then encoded on the output queue, where the same tick leads
 * from x265's output back to the waiting entry. Frames that x265 still holds come out when the
 * session is completed, which has to happen before it is invalidated.
 */
#include "codec/CompressionSession.h"
#include "movie/FFmpegPixelFormats.h"

#include "codec/EncoderMemoryBudget.h"
#include "codec/HevcStereoSei.h"

#include <x265.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

namespace lumo {

namespace {

// The time scale of the pts given to x265: frames at 30 a second lie 3000 ticks apart.
constexpr int32_t kTicksPerSecond = 90000;

int64_t toTicks(const MediaTime& time) {
    return time.convertScale(kTicksPerSecond).value;
}


// Null when the property is unset or holds another type. The pointer leads into the map's own
// value, so it must not be kept across a later setProperty of the same key.
template <typename T>
const T* get(const std::map<CompressionProperty, CompressionPropertyValue>& properties, CompressionProperty key) {
    auto it = properties.find(key);
    return it == properties.end() ? nullptr : std::get_if<T>(&it->second);
}

// HEVC numbers the video, sequence and picture parameter sets 32, 33 and 34. 39 is a prefix SEI
// message, let through here so that the stored headers keep it too.
bool isParameterSet(int nalType) {
    return nalType == 32 || nalType == 33 || nalType == 34 || nalType == 39;
}

}  // namespace

// One view converted to the encoder's planar 4:2:0 input.
struct CompressionSession::Picture {
    // Follows the encoder's internal depth; above 8 a sample takes two bytes.
    int bitDepth = 8;
    // Y, U and V. x265 is given bare pointers into these, so the Picture has to live until
    // encoder_encode returns.
    std::vector<uint8_t> planes[3];
    // Bytes, not samples, from one row to the next.
    int strides[3] = {0, 0, 0};
};

// Both sides must be even because the chroma planes are half as wide and half as high: 1920x1080
// gives 960x540, while 1921 would leave half a column. No encoder is opened yet, so properties can
// still be set on the result.
Result<std::unique_ptr<CompressionSession>> CompressionSession::create(int width, int height,
                                                                       PixelFormat sourcePixelFormat) {
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || width > 8192 || height > 8192)
        return Error::make(ErrorKind::InvalidInput,
                           "compression session: unsupported size " + std::to_string(width) + "x" +
                               std::to_string(height));
    if (toAVPixelFormat(sourcePixelFormat) == AV_PIX_FMT_NONE)
        return Error::make(ErrorKind::InvalidInput, "compression session: no source pixel format");
    return std::unique_ptr<CompressionSession>(new CompressionSession(width, height, sourcePixelFormat));
}

CompressionSession::CompressionSession(int width, int height, PixelFormat sourcePixelFormat)
    : m_width(width), m_height(height), m_sourcePixelFormat(sourcePixelFormat) {}

CompressionSession::~CompressionSession() {
    invalidate();
}

// Checks a value's type and range before storing it, since the code that reads it later does not:
// get takes a wrong type for an unset property, and stereoInfo indexes the view ids without
// looking at their number. A refused value leaves the earlier one in place.
Status CompressionSession::setProperty(CompressionProperty property, CompressionPropertyValue value) {
    if (m_encoder)
        return Error::make(ErrorKind::InvalidInput, "compression session: properties are fixed once prepared");
    auto refuse = [&](const char* why) {
        return Status(Error::make(ErrorKind::InvalidInput, std::string("compression session: ") + why));
    };
    switch (property) {
    case CompressionProperty::ProfileLevel: {
        const auto* text = std::get_if<std::string>(&value);
        if (!text || (*text != "HEVC_Main_AutoLevel" && *text != "HEVC_Main10_AutoLevel"))
            return refuse("unknown profile");
        break;
    }
    case CompressionProperty::MVHEVCVideoLayerIDs:
    case CompressionProperty::MVHEVCViewIDs: {
        const auto* ids = std::get_if<std::vector<int64_t>>(&value);
        // Two views at most, with layer/view ids 0 and 1.
        if (!ids || ids->empty() || ids->size() > 2)
            return refuse("MV-HEVC takes one or two layers");
        // {0} and {0, 1} pass; {1, 0} fails at its first id. Layer ids can therefore serve
        // directly as indexes into the views of a frame.
        for (size_t i = 0; i < ids->size(); ++i)
            if ((*ids)[i] != int64_t(i))
                return refuse("layer and view ids must count from 0");
        // The layer ids alone set the layer count, on which the memory checks, the x265 settings
        // and the number of buffers per frame depend. View ids are checked the same way but change
        // nothing else.
        if (property == CompressionProperty::MVHEVCVideoLayerIDs)
            m_layerCount = int(ids->size());
        break;
    }
    case CompressionProperty::MVHEVCLeftAndRightViewIDs: {
        const auto* ids = std::get_if<std::vector<int64_t>>(&value);
        // The first id is the left eye's, the second the right eye's: {1, 0} says that the left
        // eye is view 1.
        if (!ids || ids->size() != 2 || (*ids)[0] == (*ids)[1] || (*ids)[0] < 0 || (*ids)[0] > 1 || (*ids)[1] < 0 ||
            (*ids)[1] > 1)
            return refuse("left and right view ids must be 0 and 1 in some order");
        break;
    }
    case CompressionProperty::HeroEye:
    case CompressionProperty::ColorPrimaries:
    case CompressionProperty::TransferFunction:
    case CompressionProperty::YCbCrMatrix:
    case CompressionProperty::StereoCameraBaseline:
    case CompressionProperty::HorizontalDisparityAdjustment:
    case CompressionProperty::ExpectedFrameRate:
    case CompressionProperty::MaxKeyFrameInterval:
    case CompressionProperty::AverageBitRate:
        if (!std::holds_alternative<int64_t>(value))
            return refuse("expects a number");
        if (property == CompressionProperty::HorizontalDisparityAdjustment &&
            (std::get<int64_t>(value) < -10000 || std::get<int64_t>(value) > 10000))
            return refuse("disparity adjustment out of range");
        // 0 is accepted and acts like an unset value: prepareToEncodeFrames then assumes 30 frames
        // a second, or leaves the key frame interval to the preset.
        if ((property == CompressionProperty::ExpectedFrameRate ||
             property == CompressionProperty::MaxKeyFrameInterval) &&
            std::get<int64_t>(value) < 0)
            return refuse("negative count");
        break;
    case CompressionProperty::HasLeftStereoEyeView:
    case CompressionProperty::HasRightStereoEyeView:
    case CompressionProperty::AllowFrameReordering:
    case CompressionProperty::RealTime:
        if (!std::holds_alternative<bool>(value))
            return refuse("expects a boolean");
        break;
    case CompressionProperty::Unset:
        return refuse("no property");
    }
    m_properties[property] = std::move(value);
    return {};
}

std::optional<CompressionPropertyValue> CompressionSession::property(CompressionProperty property) const {
    auto it = m_properties.find(property);
    if (it == m_properties.end())
        return std::nullopt;
    return it->second;
}

// Gathers the stereo properties; one that was not set keeps the default of StereoEncodingInfo. As
// properties are fixed once the encoder is open, the view ids written into the headers and those
// written into later frames agree.
StereoEncodingInfo CompressionSession::stereoInfo() const {
    StereoEncodingInfo info;
    if (const auto* ids = get<std::vector<int64_t>>(m_properties, CompressionProperty::MVHEVCLeftAndRightViewIDs)) {
        info.leftViewId = (*ids)[0];
        info.rightViewId = (*ids)[1];
    }
    if (const auto* eye = get<int64_t>(m_properties, CompressionProperty::HeroEye))
        info.heroEye = StereoView(*eye);
    if (const auto* baseline = get<int64_t>(m_properties, CompressionProperty::StereoCameraBaseline))
        info.baselineMicrometers = *baseline;
    if (const auto* disparity = get<int64_t>(m_properties, CompressionProperty::HorizontalDisparityAdjustment))
        info.horizontalDisparityAdjustment = *disparity;
    if (const auto* left = get<bool>(m_properties, CompressionProperty::HasLeftStereoEyeView))
        info.hasLeftEye = *left;
    if (const auto* right = get<bool>(m_properties, CompressionProperty::HasRightStereoEyeView))
        info.hasRightEye = *right;
    return info;
}

// An unset RealTime counts as false. The preset and both memory checks take their answer from
// here, so that the budget is worked out for the preset really used.
bool CompressionSession::takesFastestPreset() const {
    const auto* realTime = get<bool>(m_properties, CompressionProperty::RealTime);
    return realTime && *realTime;
}

// Opens the encoder from the stored properties; a second call on a prepared session does nothing.
// The memory check comes first, before x265 has allocated anything. Failures after the encoder has
// opened go through invalidate, which leaves m_encoder null again.
Status CompressionSession::prepareToEncodeFrames() {
    if (m_encoder)
        return {};
    const bool fastest = takesFastestPreset();
    if (Status room = EncoderMemoryBudget::check(m_width, m_height, m_layerCount, fastest); !room.ok())
        return room.error();
    const auto* profile = get<std::string>(m_properties, CompressionProperty::ProfileLevel);
    // Two-view streams are Multiview Main, 8-bit only; a Main10 request for
    // two views still encodes 8-bit and keeps its colour tags.
    const bool main10 = profile && *profile == "HEVC_Main10_AutoLevel" && m_layerCount == 1;
    // x265 has a separate function table for each bit depth, and null means that the library was
    // built without this one. The calls that follow have to go through the same table, as
    // parameters and pictures made by one depth do not fit another.
    m_api = x265_api_get(main10 ? 10 : 8);
    if (!m_api)
        return Error::make(ErrorKind::Unsupported, "compression session: x265 lacks the requested bit depth");

    m_param = m_api->param_alloc();
    if (!m_param)
        return Error::make(ErrorKind::Internal, "compression session: out of memory");
    // A camera's frames (a recording) take the quickest preset: on a CPU two
    // views of a second of 1080p cost the encoder seconds even so.
    m_api->param_default_preset(m_param, fastest ? "ultrafast" : "fast", nullptr);
    // Has to follow the preset, which fills in the whole parameter set and would undo it.
    if (main10)
        m_api->param_apply_profile(m_param, "main10");
    m_param->logLevel = X265_LOG_WARNING;
    m_param->sourceWidth = m_width;
    m_param->sourceHeight = m_height;
    m_param->internalCsp = X265_CSP_I420;
    const auto* frameRate = get<int64_t>(m_properties, CompressionProperty::ExpectedFrameRate);
    // An unset or zero rate becomes 30.
    m_param->fpsNum = frameRate && *frameRate > 0 ? uint32_t(*frameRate) : 30;
    m_param->fpsDenom = 1;
    // NAL units carry start codes, so their payloads can simply be joined end to end, as
    // collectParameterSets and deliver do.
    m_param->bAnnexB = 1;
    // The headers are fetched once through encoder_headers instead of coming with the key frames.
    m_param->bRepeatHeaders = 0;
    // Samples go to the movie in decode order with no reordering delay.
    m_param->bframes = 0;
    m_param->bBPyramid = 0;
    if (const auto* interval = get<int64_t>(m_properties, CompressionProperty::MaxKeyFrameInterval);
        interval && *interval > 0) {
        // Counted in frames: 30 at 30 frames a second allows at most a second between key frames.
        // The minimum of 1 lets x265 place them closer, and closed groups of pictures keep frames
        // after a key frame from referring to those before it.
        m_param->keyframeMax = int(*interval);
        m_param->keyframeMin = 1;
        m_param->bOpenGOP = 0;
        // When each frame is a key frame, looking ahead would only hold frames back.
        if (*interval == 1)
            m_param->lookaheadDepth = 0;
    }
    // The property is in bits a second and x265 wants kilobits: 8000000 becomes 8000, and anything
    // from 1 to 999 is raised to 1 because the division gives 0. Without a positive rate the
    // quality is held constant and the size varies.
    if (const auto* bitRate = get<int64_t>(m_properties, CompressionProperty::AverageBitRate); bitRate && *bitRate > 0) {
        m_param->rc.rateControlMode = X265_RC_ABR;
        m_param->rc.bitrate = int(std::max<int64_t>(1, *bitRate / 1000));
    } else {
        m_param->rc.rateControlMode = X265_RC_CRF;
        m_param->rc.rfConstant = 20;
    }

    m_param->vui.bEnableVideoSignalTypePresentFlag = 1;
    m_param->vui.videoFormat = 5;
    // Marks the samples as video range, which has to agree with the destination range that convert
    // asks of swscale.
    m_param->vui.bEnableVideoFullRangeFlag = 0;
    m_param->vui.bEnableColorDescriptionPresentFlag = 1;
    const auto* primaries = get<int64_t>(m_properties, CompressionProperty::ColorPrimaries);
    const auto* transfer = get<int64_t>(m_properties, CompressionProperty::TransferFunction);
    const auto* matrix = get<int64_t>(m_properties, CompressionProperty::YCbCrMatrix);
    // 9 stands for BT.2020 and 1 for BT.709, in the matrix below as well; 18 is HLG. Unset or
    // other values fall back to BT.709. convert picks its coefficients by matrixCoeffs, so the tag
    // and the pixels cannot drift apart.
    m_param->vui.colorPrimaries = primaries && ColorPrimaries(*primaries) == ColorPrimaries::BT2020 ? 9 : 1;
    m_param->vui.transferCharacteristics = transfer && TransferFunction(*transfer) == TransferFunction::HLG ? 18 : 1;
    m_param->vui.matrixCoeffs = matrix && YCbCrMatrix(*matrix) == YCbCrMatrix::BT2020 ? 9 : 1;

    // The views come as two separate pictures, the way encodeOne passes them, not packed into one.
    if (m_layerCount == 2) {
        m_param->numViews = 2;
        m_param->numLayers = 2;
        m_param->format = 0;
    }

    m_encoder = m_api->encoder_open(m_param);
    if (!m_encoder) {
        // m_encoder is still null here, so setProperty keeps accepting changes and preparing can
        // be tried again.
        m_api->param_free(m_param);
        m_param = nullptr;
        return Error::make(ErrorKind::Codec, "compression session: x265 refused the settings");
    }

    x265_nal* nals = nullptr;
    uint32_t nalCount = 0;
    if (m_api->encoder_headers(m_encoder, &nals, &nalCount) < 0) {
        invalidate();
        return Error::make(ErrorKind::Codec, "compression session: x265 gave no stream headers");
    }
    collectParameterSets(nals, nalCount);
    // Only m_parameterSets is rewritten. The messages in m_headerSeis keep the ids x265 gave them,
    // and deliver corrects them after putting them into a frame.
    if (m_layerCount == 2) {
        const StereoEncodingInfo info = stereoInfo();
        HevcStereoSei::setLeftAndRightViewIds(m_parameterSets, uint32_t(info.leftViewId), uint32_t(info.rightViewId));
    }
    // Starting the queue starts a thread, which can fail with a system_error; the encoder opened
    // above is then closed again.
    try {
        m_outputQueue = std::make_unique<SerialQueue>("com.Lumo.encoder.output");
    } catch (const std::system_error& error) {
        invalidate();
        return Error::make(ErrorKind::NoSpace,
                           std::string("compression session: the encoder's thread cannot start: ") + error.what());
    }
    return {};
}

// Copies the payloads, because the NAL units belong to x265. SEI messages go into both stores: the
// header bytes, and m_headerSeis for deliver to repeat.
void CompressionSession::collectParameterSets(void* nalsPointer, uint32_t nalCount) {
    auto* nals = static_cast<x265_nal*>(nalsPointer);
    for (uint32_t i = 0; i < nalCount; ++i) {
        if (!isParameterSet(int(nals[i].type)))
            continue;
        m_parameterSets.insert(m_parameterSets.end(), nals[i].payload, nals[i].payload + nals[i].sizeBytes);
        if (nals[i].type == 39)
            m_headerSeis.insert(m_headerSeis.end(), nals[i].payload, nals[i].payload + nals[i].sizeBytes);
    }
}

// Makes the encoder's input from a buffer, scaling it if its size differs from the session's.
// Needs a prepared session, as depth and colour matrix are read from m_param.
Result<std::shared_ptr<CompressionSession::Picture>> CompressionSession::convert(const PixelBuffer& buffer) const {
    const AVPixelFormat source = toAVPixelFormat(buffer.format());
    if (source == AV_PIX_FMT_NONE)
        return Error::make(ErrorKind::InvalidInput, "compression session: unsupported pixel format");
    const int bitDepth = m_param->internalBitDepth;
    const AVPixelFormat target = bitDepth > 8 ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
    // Held until the scaling is done: callers share one converter, and a buffer of another size or
    // format would replace it in the middle of another's conversion.
    std::lock_guard converterLock(m_converterMutex);
    // Returns the same context while sizes and formats stay the same; otherwise it frees the old
    // one and makes a new one. The result must therefore replace m_converter, even when it is
    // null.
    m_converter = sws_getCachedContext(m_converter, buffer.width(), buffer.height(), source, m_width, m_height,
                                       target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    SwsContext* context = m_converter;
    if (!context)
        return Error::make(ErrorKind::Codec, "compression session: no converter for this frame");
    const bool bt2020 = m_param->vui.matrixCoeffs == 9;
    const int* table = sws_getCoefficients(bt2020 ? SWS_CS_BT2020 : SWS_CS_ITU709);
    const bool sourceIsRgb = buffer.format() == PixelFormat::BGRA32;
    // RGB input is read as full range and YUV input as video range; the output is video range. 1
    // << 16 is 1.0 in 16.16 fixed point, so contrast and saturation stay as they are.
    sws_setColorspaceDetails(context, table, sourceIsRgb ? 1 : 0, table, 0, 0, 1 << 16, 1 << 16);

    std::shared_ptr<Picture> picture;
    const int bytesPerSample = bitDepth > 8 ? 2 : 1;
    uint8_t* destination[4] = {};
    int destinationStrides[4] = {};
    try {
        picture = std::make_shared<Picture>();
        picture->bitDepth = bitDepth;
        // For 1920x1080 at 8 bits the luma plane has a stride of 1920 and 1920 * 1080 + 64 =
        // 2073664 bytes, each chroma plane a stride of 960 and 960 * 540 + 64 = 518464. At 10 bits
        // the strides double. The 64 bytes are spare room after the last row.
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? m_width : m_width / 2;
            const int h = plane == 0 ? m_height : m_height / 2;
            picture->strides[plane] = w * bytesPerSample;
            picture->planes[plane].resize(size_t(picture->strides[plane]) * h + 64);
            destination[plane] = picture->planes[plane].data();
            destinationStrides[plane] = picture->strides[plane];
        }
    } catch (const std::bad_alloc&) {
        return Error::make(ErrorKind::NoSpace, "compression session: no memory for the frame");
    }
    // A format with a single plane, such as BGRA, leaves the second pointer null and its stride 0.
    const uint8_t* sourcePlanes[4] = {buffer.data(0), buffer.planeCount() > 1 ? buffer.data(1) : nullptr, nullptr,
                                      nullptr};
    const int sourceStrides[4] = {int(buffer.bytesPerRow(0)), buffer.planeCount() > 1 ? int(buffer.bytesPerRow(1)) : 0,
                                  0, 0};
    const int rows = sws_scale(context, sourcePlanes, sourceStrides, 0, buffer.height(), destination,
                               destinationStrides);
    if (rows <= 0)
        return Error::make(ErrorKind::Codec, "compression session: frame conversion failed");
    return picture;
}

// Checks and converts the views on the caller's thread, then queues them as one frame. When an
// error is returned, the frame was not queued and its handler is not called.
Status CompressionSession::encodeMultiImageFrame(const TaggedBufferGroup& group, MediaTime presentationTime,
                                                 MediaTime duration, EncodeFrameOptions options,
                                                 OutputHandler handler) {
    if (!m_encoder)
        return Error::make(ErrorKind::InvalidInput, "compression session: not prepared");
    if (int(group.size()) != m_layerCount)
        return Error::make(ErrorKind::InvalidInput, "compression session: the frame needs one buffer per layer");
    if (Status room = EncoderMemoryBudget::checkFrame(m_framesHanded, m_width, m_height, m_layerCount,
                                                          takesFastestPreset());
        !room.ok())
        return room;
    // Counted after the budget check, which sees 0 for the first frame, and before conversion, so
    // a frame refused further down counts as well.
    ++m_framesHanded;
    std::vector<std::shared_ptr<Picture>> views(static_cast<size_t>(m_layerCount));
    for (const TaggedBuffer& tagged : group) {
        // The group may list its layers in any order. As its size equals the layer count, refusing
        // ids out of range and repeated ones is enough to fill each place: layers 1, 0 pass,
        // layers 0, 0 fail at the second.
        if (tagged.videoLayerId < 0 || tagged.videoLayerId >= m_layerCount || !tagged.buffer ||
            views[size_t(tagged.videoLayerId)])
            return Error::make(ErrorKind::InvalidInput, "compression session: each layer needs exactly one buffer");
        auto picture = convert(*tagged.buffer);
        if (!picture.ok())
            return picture.error();
        views[size_t(tagged.videoLayerId)] = picture.value();
    }
    return submit(std::move(views), presentationTime, duration, options, std::move(handler));
}

// Wraps the buffer as layer 0 with no eye given, so single frames take the same path as pairs.
Status CompressionSession::encodeFrame(const PixelBufferRef& buffer, MediaTime presentationTime, MediaTime duration,
                                       EncodeFrameOptions options, OutputHandler handler) {
    if (!buffer)
        return Error::make(ErrorKind::InvalidInput, "compression session: no frame");
    TaggedBufferGroup group{TaggedBuffer{0, StereoView::Unset, buffer}};
    if (m_layerCount != 1)
        return Error::make(ErrorKind::InvalidInput, "compression session: a two-view session takes frame pairs");
    return encodeMultiImageFrame(group, presentationTime, duration, options, std::move(handler));
}

Status CompressionSession::submit(std::vector<std::shared_ptr<Picture>> views, MediaTime presentationTime,
                                  MediaTime duration, EncodeFrameOptions options, OutputHandler handler) {
    if (!presentationTime.isNumeric())
        return Error::make(ErrorKind::InvalidInput, "compression session: invalid presentation time");
    // The tick is the key in m_pending as well as the pts x265 carries through. Two times that
    // differ but fall on the same tick are therefore refused as duplicates.
    const int64_t pts = toTicks(presentationTime);
    try {
        {
            // The entry must be there before the task is queued, since the output thread may look
            // for it at once. The lock ends with this block and is not held while queueing.
            std::lock_guard lock(m_pendingMutex);
            if (m_pending.count(pts))
                return Error::make(ErrorKind::InvalidInput, "compression session: two frames at one time");
            m_pending[pts] = Pending{presentationTime, duration, std::move(handler)};
        }
        // The task holds a plain this, which is why invalidate empties the queue before it frees
        // anything.
        m_outputQueue->async([this, views = std::move(views), pts, options]() mutable {
            encodeOnOutputThread(std::move(views), pts, options.forceKeyFrame);
        });
    } catch (const std::bad_alloc&) {
        // Without its task the entry would never be answered and would block this time for another
        // try.
        takePending(pts);
        return Error::make(ErrorKind::NoSpace, "compression session: no memory for the frame");
    }
    return {};
}

// Moves the handler out under the lock and leaves calling it to the caller, so that a handler
// which submits another frame does not wait on a mutex its own thread holds. Null when the frame
// has already been answered.
CompressionSession::OutputHandler CompressionSession::takePending(int64_t pts) {
    std::lock_guard lock(m_pendingMutex);
    auto it = m_pending.find(pts);
    if (it == m_pending.end())
        return nullptr;
    OutputHandler handler = std::move(it->second.handler);
    m_pending.erase(it);
    return handler;
}

void CompressionSession::encodeOnOutputThread(std::vector<std::shared_ptr<Picture>> views, int64_t pts,
                                              bool forceKeyFrame) {
    // Runs on the output queue, which nothing may leave by an exception: a
    // frame that finds no memory fails like one the encoder refused.
    try {
        encodeOne(std::move(views), pts, forceKeyFrame);
    } catch (const std::bad_alloc&) {
        ++m_failedFrames;
        // If deliver took the entry before memory ran out, there is no handler left to find and
        // none is called twice.
        if (OutputHandler handler = takePending(pts))
            handler(-1, nullptr);
    }
}

// Passes one frame to x265. What comes out need not be that frame: x265 may hold some back, so the
// call can return nothing, or the output of an earlier time.
void CompressionSession::encodeOne(std::vector<std::shared_ptr<Picture>> views, int64_t pts, bool forceKeyFrame) {
    // Arrays of two even for one view; the unused picture is only initialised.
    x265_picture pictures[2];
    x265_picture output[2];
    for (int i = 0; i < 2; ++i) {
        m_api->picture_init(m_param, &pictures[i]);
        m_api->picture_init(m_param, &output[i]);
    }
    for (size_t view = 0; view < views.size(); ++view) {
        x265_picture& picture = pictures[view];
        picture.bitDepth = views[view]->bitDepth;
        picture.colorSpace = X265_CSP_I420;
        // Both views carry the same pts, which ties them together as one moment.
        picture.pts = pts;
        picture.sliceType = forceKeyFrame ? X265_TYPE_IDR : X265_TYPE_AUTO;
        for (int plane = 0; plane < 3; ++plane) {
            picture.planes[plane] = views[view]->planes[plane].data();
            picture.stride[plane] = views[view]->strides[plane];
        }
    }
    x265_nal* nals = nullptr;
    uint32_t nalCount = 0;
    const int result = m_api->encoder_encode(m_encoder, &nals, &nalCount, pictures, output);
    if (result < 0) {
        // x265 refused the frame, or stopped encoding altogether (it could
        // not allocate): every later frame fails the same way.
        ++m_failedFrames;
        if (OutputHandler handler = takePending(pts))
            handler(-1, nullptr);
        return;
    }
    // 0 means x265 kept the frame for later. Its entry stays in m_pending until a later call or
    // completeFrames brings it out.
    if (result > 0)
        deliver(nals, nalCount, &output[0]);
}

// Builds the sample for one output of x265 and answers the frame it belongs to. Runs on the output
// queue, from encodeOne and from completeFrames.
void CompressionSession::deliver(void* nalsPointer, uint32_t nalCount, const void* outputPointer) {
    auto* nals = static_cast<x265_nal*>(nalsPointer);
    const auto* output = static_cast<const x265_picture*>(outputPointer);
    auto data = std::make_shared<EncodedData>();
    // The NAL units of both views go into one sample, in the order x265 gave them.
    for (uint32_t i = 0; i < nalCount; ++i)
        data->bytes.insert(data->bytes.end(), nals[i].payload, nals[i].payload + nals[i].sizeBytes);
    data->isKeyFrame = IS_X265_TYPE_I(output->sliceType);
    // The stream's SEI messages (the eye of each view among them) come with
    // the headers only; repeat them in every key frame so that a decoder
    // starting there, or one that skips the sample description's SEI, knows
    // which view is which eye. SEI is not a parameter set, so 'hvc1' allows it in band.
    if (data->isKeyFrame && !m_headerSeis.empty())
        data->bytes.insert(data->bytes.begin(), m_headerSeis.begin(), m_headerSeis.end());
    // Has to come after the header messages were put in front, because those still hold x265's own
    // ids.
    if (m_layerCount == 2) {
        const StereoEncodingInfo info = stereoInfo();
        HevcStereoSei::setLeftAndRightViewIds(data->bytes, uint32_t(info.leftViewId), uint32_t(info.rightViewId));
    }

    Pending pending;
    {
        std::lock_guard lock(m_pendingMutex);
        auto it = m_pending.find(output->pts);
        // No one is waiting for this time, so the encoded data is dropped.
        if (it == m_pending.end())
            return;
        pending = std::move(it->second);
        m_pending.erase(it);
    }
    // Decode time can equal presentation time only because B-frames are switched off in
    // prepareToEncodeFrames; with reordering the two would differ.
    SampleTiming timing;
    timing.presentationTimeStamp = pending.presentationTime;
    timing.decodeTimeStamp = pending.presentationTime;
    timing.duration = pending.duration;
    SampleBufferRef sample = SampleBuffer::makeWithEncoded(std::move(data), timing);
    // Called with the lock released. Status 0 comes with a sample, -1 with none.
    if (pending.handler)
        pending.handler(0, std::move(sample));
}

// Waits for the frames already queued, as the queue is serial, then draws out what x265 still
// holds by encoding with no input until it returns 0 or an error.
Status CompressionSession::completeFrames() {
    if (!m_encoder)
        return Error::make(ErrorKind::InvalidInput, "compression session: not prepared");
    m_outputQueue->sync([this] {
        x265_picture output[2];
        m_api->picture_init(m_param, &output[0]);
        m_api->picture_init(m_param, &output[1]);
        // Caught inside the task because no exception may leave the output queue.
        try {
            for (;;) {
                x265_nal* nals = nullptr;
                uint32_t nalCount = 0;
                const int result = m_api->encoder_encode(m_encoder, &nals, &nalCount, nullptr, output);
                if (result <= 0)
                    break;
                deliver(nals, nalCount, &output[0]);
            }
        } catch (const std::bad_alloc&) {
            // What is still pending counts as lost below.
        }
    });
    std::lock_guard lock(m_pendingMutex);
    if (!m_pending.empty()) {
        // Entries still left got no output. They count as failed and are removed without a call to
        // their handlers; the returned error stands for them.
        m_failedFrames += int(m_pending.size());
        m_pending.clear();
        return Error::make(ErrorKind::Codec, "compression session: frames were lost in the encoder");
    }
    return {};
}

// Frees everything prepareToEncodeFrames made, in an order that matters: queued tasks use the
// encoder, so the queue goes first, then the encoder, then its parameters. Pointers are set to
// null, so a second call, such as the destructor's, finds nothing to free. Frames held inside x265
// are not drawn out here; that takes completeFrames beforehand.
void CompressionSession::invalidate() {
    m_outputQueue.reset();  // finishes queued frames first
    if (m_encoder) {
        m_api->encoder_close(m_encoder);
        m_encoder = nullptr;
    }
    if (m_param) {
        m_api->param_free(m_param);
        m_param = nullptr;
    }
    // A conversion runs on its caller's thread, not on the queue emptied above, so the converter
    // needs its own lock. Freeing a null context does nothing.
    std::lock_guard converterLock(m_converterMutex);
    sws_freeContext(m_converter);
    m_converter = nullptr;
}

}  // namespace lumo
