/*
 * Encodes one BGRA picture as a single HEVC still picture with x265. The picture is padded to a
 * size the encoder accepts, converted to planar 4:2:0 and submitted as the only frame, after which
 * the encoder is flushed. The resulting NAL units are sorted into parameter sets, stored without
 * their length prefix, and slice data, which keeps it. The result carries both the visible and the
 * coded size, since padding can make them differ. Library handles have owners, so the early error
 * returns release them.
 */
#include "codec/HevcStillImageEncoder.h"

#include <x265.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace lumo {

namespace {

// Owners of the x265 and swscale handles of one encode.
struct ParamDeleter {
    // x265's functions are reached through this table, so the deleter carries the one its handle
    // came from. EncoderDeleter does the same.
    const x265_api* api = nullptr;
    void operator()(x265_param* param) const {
        if (param)
            api->param_free(param);
    }
};
struct EncoderDeleter {
    const x265_api* api = nullptr;
    void operator()(x265_encoder* encoder) const {
        if (encoder)
            api->encoder_close(encoder);
    }
};
struct ScalerDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using ParamPointer = std::unique_ptr<x265_param, ParamDeleter>;
using EncoderPointer = std::unique_ptr<x265_encoder, EncoderDeleter>;
using ScalerPointer = std::unique_ptr<SwsContext, ScalerDeleter>;

constexpr int kMinCodedSize = 16;

bool isParameterSet(uint32_t type) {
    return type == NAL_UNIT_VPS || type == NAL_UNIT_SPS || type == NAL_UNIT_PPS;
}

// In HEVC, NAL unit types below 32 carry coded slices; parameter sets and SEI messages come above.
bool isSlice(uint32_t type) {
    return type < 32;
}

Error codecError(const std::string& what) {
    return Error::make(ErrorKind::Codec, "HEVC still image: " + what);
}

// The picture's rows with the last column and row repeated up to the coded
// size; nothing is copied when the sizes already match.
const PixelBuffer& padded(const PixelBuffer& picture, int codedWidth, int codedHeight, PixelBufferRef& storage) {
    // The result refers either to the caller's picture or to `storage`, so both must outlive its
    // use.
    if (picture.width() == codedWidth && picture.height() == codedHeight)
        return picture;
    storage = PixelBuffer::create(PixelFormat::BGRA32, codedWidth, codedHeight);
    for (int y = 0; y < codedHeight; ++y) {
        // Rows beyond the end repeat the last one. For a 5x3 picture coded as 16x16, rows 3 to 15
        // copy row 2, and pixels 5 to 15 of each row copy pixel 4. Repeating the edge avoids a
        // hard border that would cost bits and bleed into the visible part.
        const uint8_t* source = picture.row(0, std::min(y, picture.height() - 1));
        uint8_t* destination = storage->row(0, y);
        std::memcpy(destination, source, size_t(picture.width()) * 4);
        for (int x = picture.width(); x < codedWidth; ++x)
            std::memcpy(destination + size_t(x) * 4, source + size_t(picture.width() - 1) * 4, 4);
    }
    return *storage;
}

}  // namespace

Result<HevcStillImage> HevcStillImageEncoder::encode(const PixelBuffer& picture) const {
    if (picture.format() != PixelFormat::BGRA32 || picture.width() <= 0 || picture.height() <= 0 ||
        picture.width() > kMaxDimension || picture.height() > kMaxDimension)
        return Error::make(ErrorKind::InvalidInput, "HEVC still image: needs a BGRA picture of 1 to " +
                                                        std::to_string(kMaxDimension) + " pixels a side");
    HevcStillImage image;
    image.width = picture.width();
    image.height = picture.height();
    // x265 needs even sizes in 4:2:0 and at least one coding tree unit.
    image.codedWidth = std::max(kMinCodedSize, picture.width() + (picture.width() & 1));
    // A side of 17 becomes 18; a side of 5 becomes 6 and is then raised to 16.
    image.codedHeight = std::max(kMinCodedSize, picture.height() + (picture.height() & 1));

    // An x265 library can be built without 8-bit support, in which case this returns null.
    const x265_api* api = x265_api_get(8);
    if (!api)
        return codecError("x265 has no 8-bit encoder");
    ParamPointer param(api->param_alloc(), ParamDeleter{api});
    if (!param)
        return codecError("out of memory");
    // The preset fills in the whole parameter set, so it has to come before the individual
    // settings below, which override it.
    if (api->param_default_preset(param.get(), m_options.preset.c_str(), nullptr) < 0)
        return codecError("unknown preset " + m_options.preset);
    x265_param& p = *param;
    p.logLevel = X265_LOG_NONE;
    const int smaller = std::min(image.codedWidth, image.codedHeight);
    // Takes the largest block size of 64, 32 or 16 that fits the smaller side: a side of 40 gives
    // 32. The minimum coded size ensures that 16 fits.
    p.maxCUSize = smaller >= 64 ? 64 : smaller >= 32 ? 32 : 16;
    p.minCUSize = 8;
    p.sourceWidth = image.codedWidth;
    p.sourceHeight = image.codedHeight;
    p.internalCsp = X265_CSP_I420;
    p.fpsNum = 1;
    p.fpsDenom = 1;
    p.totalFrames = 1;
    // There is one frame and nothing to look ahead to, so frame threads, B-frames, look-ahead and
    // scene cuts are all kept to the minimum.
    p.frameNumThreads = 1;
    p.keyframeMax = 1;
    p.keyframeMin = 1;
    p.bframes = 0;
    p.lookaheadDepth = 0;
    p.scenecutThreshold = 0;
    p.bOpenGOP = 0;
    p.bAnnexB = 0;  // each NAL unit after a 4-byte length, as HEIF stores them
    p.bRepeatHeaders = 0;
    p.bEmitInfoSEI = 0;
    p.rc.rateControlMode = X265_RC_CRF;
    p.rc.rfConstant = m_options.constantRateFactor;
    // These tags tell a decoder how to turn the samples back into colours. They must agree with
    // the conversion further down: a change of matrix or range there without one here would shift
    // the colours.
    p.vui.bEnableVideoSignalTypePresentFlag = 1;
    p.vui.videoFormat = 5;
    p.vui.bEnableVideoFullRangeFlag = image.fullRange ? 1 : 0;
    p.vui.bEnableColorDescriptionPresentFlag = 1;
    p.vui.colorPrimaries = image.colourPrimaries;
    p.vui.transferCharacteristics = image.transferCharacteristics;
    p.vui.matrixCoeffs = image.matrixCoefficients;
    // Applied last, so that the profile's limits act on the settings made above.
    if (api->param_apply_profile(param.get(), "mainstillpicture") < 0)
        return codecError("x265 refused the still picture profile");

    // Declared after `param`, so the encoder is closed before its parameters are freed.
    EncoderPointer encoder(api->encoder_open(param.get()), EncoderDeleter{api});
    if (!encoder)
        return codecError("x265 refused the settings for " + std::to_string(image.codedWidth) + "x" +
                          std::to_string(image.codedHeight));

    // Copies the units out at once, because x265 owns this memory and may reuse it at the next
    // encoder call.
    auto collect = [&](x265_nal* nals, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const x265_nal& nal = nals[i];
            // The first four bytes are the length prefix, so a unit this small has no content.
            if (nal.sizeBytes <= 4)
                continue;
            if (isParameterSet(nal.type)) {
                // x265 repeats the headers with the picture; keep each once.
                std::vector<uint8_t> unit(nal.payload + 4, nal.payload + nal.sizeBytes);
                // Both the header call and the picture's output pass through here, so sets are
                // compared byte for byte before being added.
                if (std::find(image.parameterSets.begin(), image.parameterSets.end(), unit) == image.parameterSets.end())
                    image.parameterSets.push_back(std::move(unit));
            }
            else if (isSlice(nal.type))
                image.data.insert(image.data.end(), nal.payload, nal.payload + nal.sizeBytes);
        }
    };
    x265_nal* nals = nullptr;
    uint32_t nalCount = 0;
    if (api->encoder_headers(encoder.get(), &nals, &nalCount) < 0)
        return codecError("x265 gave no stream headers");
    collect(nals, nalCount);

    // BGRA to full-range BT.601 4:2:0.
    PixelBufferRef paddedStorage;
    const PixelBuffer& source = padded(picture, image.codedWidth, image.codedHeight, paddedStorage);
    // Source and destination sizes are equal, so the luma plane is not resized; only the chroma
    // planes are reduced.
    ScalerPointer scaler(sws_getContext(image.codedWidth, image.codedHeight, AV_PIX_FMT_BGRA, image.codedWidth,
                                        image.codedHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                        nullptr));
    if (!scaler)
        return codecError("no colour converter");
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    // The first 1 marks the BGRA input as full range, and the output range follows the same flag
    // as the stream's tag. Brightness 0 with contrast and saturation at 1 << 16, which is 1.0 in
    // 16.16 fixed point, leaves the picture unadjusted.
    sws_setColorspaceDetails(scaler.get(), coefficients, 1, coefficients, image.fullRange ? 1 : 0, 0, 1 << 16,
                             1 << 16);
    // The coded sides are even, so these halves are exact: 18x16 has chroma planes of 9x8.
    const int chromaWidth = image.codedWidth / 2;
    const int chromaHeight = image.codedHeight / 2;
    std::vector<uint8_t> planes[3] = {
        std::vector<uint8_t>(size_t(image.codedWidth) * image.codedHeight),
        std::vector<uint8_t>(size_t(chromaWidth) * chromaHeight),
        std::vector<uint8_t>(size_t(chromaWidth) * chromaHeight),
    };
    uint8_t* destination[4] = {planes[0].data(), planes[1].data(), planes[2].data(), nullptr};
    int destinationStrides[4] = {image.codedWidth, chromaWidth, chromaWidth, 0};
    const uint8_t* sourcePlanes[4] = {source.data(0), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {int(source.bytesPerRow(0)), 0, 0, 0};
    // sws_scale returns the number of rows written, so zero is a failure as well as a negative
    // result.
    if (sws_scale(scaler.get(), sourcePlanes, sourceStrides, 0, image.codedHeight, destination, destinationStrides) <=
        0)
        return codecError("colour conversion failed");

    x265_picture input;
    // Fills the structure with defaults first; the fields set below would be lost if this came
    // later.
    api->picture_init(param.get(), &input);
    input.bitDepth = 8;
    input.colorSpace = X265_CSP_I420;
    input.sliceType = X265_TYPE_IDR;
    for (int plane = 0; plane < 3; ++plane) {
        // Only pointers are handed over, so the planes must stay alive while the picture is being
        // submitted.
        input.planes[plane] = planes[plane].data();
        input.stride[plane] = destinationStrides[plane];
    }
    if (api->encoder_encode(encoder.get(), &nals, &nalCount, &input, nullptr) < 0)
        return codecError("x265 failed on the picture");
    collect(nals, nalCount);
    // The encoder may hold the picture back, so it is called without input until it returns 0,
    // meaning that nothing is left.
    for (;;) {
        const int result = api->encoder_encode(encoder.get(), &nals, &nalCount, nullptr, nullptr);
        if (result < 0)
            return codecError("x265 failed while flushing");
        if (result == 0)
            break;
        collect(nals, nalCount);
    }
    // The calls can all succeed without a slice having come out, and an image with headers alone
    // could not be shown.
    if (image.data.empty())
        return codecError("x265 produced no picture");
    return image;
}

}  // namespace lumo
