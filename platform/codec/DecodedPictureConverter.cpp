/*
 * Turns decoded FFmpeg frames into pixel buffers, either whole or into a region of a larger
 * buffer, and works out which eye each view shows. A whole-frame conversion draws a buffer from a
 * pool, fills it through the region conversion and then attaches the colour description. The
 * region conversion tries a direct halving loop first and falls back to swscale. Pool and scaler
 * are kept between calls and rebuilt when size or format changes, so alternating sizes through one
 * converter costs a rebuild each time. Eyes learned from frames or from the decoder are remembered
 * per view id, and pairs with eyes still unset can be completed at the end.
 */
#include "codec/DecodedPictureConverter.h"

#include "movie/FFmpegError.h"
#include "movie/FFmpegPixelFormats.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/stereo3d.h>
}

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lumo {

namespace {

ColorPrimaries primariesOf(AVColorPrimaries primaries) {
    switch (primaries) {
    case AVCOL_PRI_BT709: return ColorPrimaries::BT709;
    case AVCOL_PRI_BT2020: return ColorPrimaries::BT2020;
    default: return ColorPrimaries::Unset;
    }
}

// A transfer with no case here, PQ for instance, comes out as Unset rather than as the nearest
// match.
TransferFunction transferOf(AVColorTransferCharacteristic transfer) {
    switch (transfer) {
    case AVCOL_TRC_BT709: return TransferFunction::BT709;
    case AVCOL_TRC_ARIB_STD_B67: return TransferFunction::HLG;
    default: return TransferFunction::Unset;
    }
}

// Constant-luminance BT.2020 gives Unset here, although swsMatrix below accepts it: this value
// labels the buffer, while that one has to pick some coefficients.
YCbCrMatrix matrixOf(AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT709: return YCbCrMatrix::BT709;
    case AVCOL_SPC_BT2020_NCL: return YCbCrMatrix::BT2020;
    default: return YCbCrMatrix::Unset;
    }
}

// The coefficients for turning YCbCr into RGB. A conversion cannot go without them, so an
// unspecified or unlisted space is treated as BT.709.
int swsMatrix(AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    default: return SWS_CS_ITU709;
    }
}

// Takes a plain int because the value comes both from a frame's stereo side data and from the
// decoder's option array. Anything but left or right, such as a packed view, is Unset.
StereoView eyeOf(int view) {
    return view == AV_STEREO3D_VIEW_LEFT ? StereoView::Left : view == AV_STEREO3D_VIEW_RIGHT ? StereoView::Right
                                                                                              : StereoView::Unset;
}

// Rounded means of byte pairs: `count` bytes from pairs of neighbours in
// one row (across) or from two rows (down).
void averageAcross(const uint8_t* in, uint8_t* out, int count) {
    // Shared by both loops: the vector loop stops at the last full block of 16 outputs and the
    // scalar loop goes on from there. Without SSE2 the scalar loop does the whole row.
    int x = 0;
#ifdef __SSE2__
    // Each 16-bit lane holds one pair of neighbours: the mask keeps the left byte, and the shift
    // by 8 brings down the right one.
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; x + 16 <= count; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * x + 16));
        const __m128i first = _mm_avg_epu16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8));
        const __m128i second = _mm_avg_epu16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8));
        // The means never exceed 255, so the saturating pack only narrows them and keeps their
        // order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(first, second));
    }
#endif
    // The added 1 rounds halves up, as the SSE2 average does, so a sample does not depend on which
    // loop made it: 10 and 13 give 24 / 2 = 12.
    for (; x < count; ++x)
        out[x] = uint8_t((in[2 * x] + in[2 * x + 1] + 1) / 2);
}

void averageDown(const uint8_t* first, const uint8_t* second, uint8_t* out, int count) {
    int x = 0;
#ifdef __SSE2__
    for (; x + 16 <= count; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_avg_epu8(a, b));
    }
#endif
    for (; x < count; ++x)
        out[x] = uint8_t((first[x] + second[x] + 1) / 2);
}

// Cb and Cr rows woven into one row of pairs.
void interleave(const uint8_t* cb, const uint8_t* cr, uint8_t* out, int count) {
    int x = 0;
#ifdef __SSE2__
    // Sixteen samples of each plane make 32 output bytes, the low halves first; `out` must have
    // room for 2 * count bytes.
    for (; x + 16 <= count; x += 16) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi8(u, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi8(u, v));
    }
#endif
    for (; x < count; ++x) {
        out[2 * x] = cb[x];
        out[2 * x + 1] = cr[x];
    }
}

}  // namespace

DecodedPictureConverter::DecodedPictureConverter(std::string subject) : m_subject(std::move(subject)) {}

// A frame without view id side data counts as view 0, so single-view streams need no special case.
int DecodedPictureConverter::viewIdOf(const AVFrame& picture) {
    if (const AVFrameSideData* side = av_frame_get_side_data(&picture, AV_FRAME_DATA_VIEW_ID))
        return *reinterpret_cast<const int*>(side->data);
    return 0;
}

// The search flag reaches the codec's private options. A decoder without this option gives 0, the
// same as one that lists no views.
int DecodedPictureConverter::availableViewCount(AVCodecContext& decoder) {
    unsigned available = 0;
    if (av_opt_get_array_size(&decoder, "view_ids_available", AV_OPT_SEARCH_CHILDREN, &available) < 0)
        return 0;
    return int(available);
}

// Asks three sources in turn: the frame's own side data, what was remembered for this view id,
// then the decoder's options. An answer from side data replaces the remembered one.
StereoView DecodedPictureConverter::eyeForView(int viewId, const AVFrame& picture, AVCodecContext& decoder) {
    if (const AVFrameSideData* side = av_frame_get_side_data(&picture, AV_FRAME_DATA_STEREO3D)) {
        const StereoView eye = eyeOf(reinterpret_cast<const AVStereo3D*>(side->data)->view);
        if (eye != StereoView::Unset) {
            m_eyeOfView[viewId] = eye;
            return eye;
        }
    }
    if (auto known = m_eyeOfView.find(viewId); known != m_eyeOfView.end())
        return known->second;
    // The positions the decoder found for each view in the stream's headers.
    unsigned idCount = 0;
    unsigned positionCount = 0;
    // The two arrays are parallel, position i belonging to id i, so they are used only when their
    // lengths agree.
    if (av_opt_get_array_size(&decoder, "view_ids_available", AV_OPT_SEARCH_CHILDREN, &idCount) >= 0 &&
        av_opt_get_array_size(&decoder, "view_pos_available", AV_OPT_SEARCH_CHILDREN, &positionCount) >= 0 &&
        idCount > 0 && idCount == positionCount) {
        std::vector<unsigned> ids(idCount);
        std::vector<unsigned> positions(positionCount);
        if (av_opt_get_array(&decoder, "view_ids_available", AV_OPT_SEARCH_CHILDREN, 0, idCount, AV_OPT_TYPE_UINT,
                             ids.data()) >= 0 &&
            av_opt_get_array(&decoder, "view_pos_available", AV_OPT_SEARCH_CHILDREN, 0, positionCount,
                             AV_OPT_TYPE_UINT, positions.data()) >= 0) {
            for (unsigned i = 0; i < idCount; ++i)
                if (const StereoView eye = eyeOf(int(positions[i])); eye != StereoView::Unset)
                    m_eyeOfView[int(ids[i])] = eye;
        }
    }
    // Looked up again because the decoder's list may lack this view or give it no eye.
    if (auto known = m_eyeOfView.find(viewId); known != m_eyeOfView.end())
        return known->second;
    // Nothing is remembered for an unknown eye, so the next call asks the decoder again.
    return StereoView::Unset;
}

Result<PixelBufferRef> DecodedPictureConverter::toBgra(const AVFrame& picture) {
    return toPixelBuffer(picture, PixelFormat::BGRA32);
}

Result<PixelBufferRef> DecodedPictureConverter::toPixelBuffer(const AVFrame& picture, PixelFormat format) {
    // The new pool replaces the old one only once it has been created; after a failure the old
    // pool stays.
    if (!m_pool || m_pool->attributes().width != picture.width || m_pool->attributes().height != picture.height ||
        m_pool->attributes().pixelFormat != format) {
        PixelBufferPool::Attributes attributes;
        attributes.pixelFormat = format;
        attributes.width = picture.width;
        attributes.height = picture.height;
        attributes.minimumBufferCount = 3;
        auto created = PixelBufferPool::create(attributes);
        if (!created.ok())
            return created.error();
        m_pool = created.value();
    }
    auto buffer = m_pool->createPixelBuffer();
    if (!buffer.ok())
        return buffer.error();
    PixelBufferRef converted = buffer.value();
    // The region is the whole buffer, so nothing is scaled. A two-plane format needs even picture
    // dimensions, or convertInto refuses it.
    if (lumo::Status status = convertInto(picture, *converted, 0, 0, picture.width, picture.height); !status.ok())
        return status.error();
    converted->attachments() = attachmentsOf(picture);
    return converted;
}

lumo::Status DecodedPictureConverter::convertInto(const AVFrame& picture, PixelBuffer& target, int x, int y, int width,
                                                  int height) {
    const bool yuv = target.planeCount() > 1;
    // In 4:2:0 one chroma pair covers 2x2 luma samples, so a region of a two-plane target must
    // start and end on even positions. OR-ing the four numbers leaves the low bit set if any is
    // odd: x = 1 with the others even is refused.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > target.width() || y + height > target.height() ||
        (yuv && ((x | y | width | height) & 1) != 0))
        return Error::make(ErrorKind::InvalidInput, "No such region in the picture for " + m_subject);
    const AVPixelFormat targetFormat = toAVPixelFormat(target.format());
    if (targetFormat == AV_PIX_FMT_NONE)
        return Error::make(ErrorKind::InvalidInput, "Pictures of " + m_subject + " cannot be converted to " +
                                                        fourCharCode(target.format()));
    // Tried before the scaler is looked at, so an exact halving neither builds nor replaces one.
    if (halveInto(picture, target, x, y, width, height))
        return {};
    // x and y are not compared, since they only move the plane pointers: two regions of equal size
    // in one target share a scaler.
    if (!m_scaler || m_scalerWidth != picture.width || m_scalerHeight != picture.height ||
        m_scalerFormat != picture.format || m_scalerTarget != targetFormat || m_scalerTargetWidth != width ||
        m_scalerTargetHeight != height) {
        m_scaler.reset(sws_getContext(picture.width, picture.height, AVPixelFormat(picture.format), width, height,
                                      targetFormat, SWS_BILINEAR, nullptr, nullptr, nullptr));
        // Recorded even when creation failed; the null scaler alone makes the next call try again.
        m_scalerWidth = picture.width;
        m_scalerHeight = picture.height;
        m_scalerFormat = picture.format;
        m_scalerTarget = targetFormat;
        m_scalerTargetWidth = width;
        m_scalerTargetHeight = height;
        if (!m_scaler)
            return makeFFmpegError(AVERROR(EINVAL), "sws_getContext", m_subject);
    }
    // Set for each frame because matrix and range may change without a new scaler being built. The
    // output is full-range RGB, with neutral brightness, contrast and saturation (1 << 16 is 1.0
    // in fixed point).
    if (targetFormat == AV_PIX_FMT_BGRA) {
        const int* table = sws_getCoefficients(swsMatrix(picture.colorspace));
        sws_setColorspaceDetails(m_scaler.get(), table, picture.color_range == AVCOL_RANGE_JPEG ? 1 : 0, table, 1, 0,
                                 1 << 16, 1 << 16);
    }
    // YCbCr targets keep the stream's samples: the planes repacked, no colour
    // conversion. Across a row, the interleaved chroma plane has as many
    // bytes before the region as the luma plane.
    const size_t sampleBytes = target.format() == PixelFormat::BGRA32            ? 4
                               : target.format() == PixelFormat::YUV420BiPlanar10 ? 2
                                                                                  : 1;
    // For x = 8 in an 8-bit target, luma skips 8 bytes and chroma skips 4 pairs of 2 bytes, also
    // 8; at 10 bits both skip 16. Chroma has half the rows, hence y / 2.
    uint8_t* planes[4] = {target.row(0, y) + size_t(x) * sampleBytes,
                          yuv ? target.row(1, y / 2) + size_t(x) * sampleBytes : nullptr, nullptr, nullptr};
    const int strides[4] = {int(target.bytesPerRow(0)), yuv ? int(target.bytesPerRow(1)) : 0, 0, 0};
    // The whole picture goes in as one slice; a result of no output rows counts as failure, like a
    // negative code.
    if (sws_scale(m_scaler.get(), picture.data, picture.linesize, 0, picture.height, planes, strides) <= 0)
        return makeFFmpegError(AVERROR(EINVAL), "sws_scale", m_subject);
    return {};
}

// Handles exactly half the width or half the height, from planar to biplanar 8-bit 4:2:0, e.g.
// 3840x2160 to 1920x2160. Returns false before writing anything when the case does not fit, which
// leaves the work to the scaler.
bool DecodedPictureConverter::halveInto(const AVFrame& picture, PixelBuffer& target, int x, int y, int width,
                                        int height) {
    const bool across = width * 2 == picture.width && height == picture.height;
    const bool down = width == picture.width && height * 2 == picture.height;
    // Multiples of 4 keep the halved luma even, so its chroma has whole pairs: width 1920 becomes
    // 960 luma samples and 480 pairs. A height of 1078 goes to the scaler.
    if (picture.format != AV_PIX_FMT_YUV420P || target.format() != PixelFormat::YUV420BiPlanar8 || (!across && !down) ||
        picture.width % 4 != 0 || picture.height % 4 != 0)
        return false;
    // Luma: each pair of neighbours (across) or of rows (down) averaged.
    for (int row = 0; row < height; ++row) {
        uint8_t* out = target.row(0, y + row) + x;
        if (across)
            averageAcross(picture.data[0] + ptrdiff_t(row) * picture.linesize[0], out, width);
        else
            averageDown(picture.data[0] + ptrdiff_t(2 * row) * picture.linesize[0],
                        picture.data[0] + ptrdiff_t(2 * row + 1) * picture.linesize[0], out, width);
    }
    // Chroma: Cb and Cr halved the same way, then woven into pairs.
    const int pairs = width / 2;
    // One row of each chroma plane, overwritten for every output row.
    std::vector<uint8_t> cb(static_cast<size_t>(pairs));
    std::vector<uint8_t> cr(static_cast<size_t>(pairs));
    for (int row = 0; row < height / 2; ++row) {
        for (int plane = 1; plane <= 2; ++plane) {
            uint8_t* out = plane == 1 ? cb.data() : cr.data();
            const uint8_t* in = picture.data[plane];
            // Kept signed, since FFmpeg allows a negative line size for pictures stored bottom-up.
            const ptrdiff_t stride = picture.linesize[plane];
            if (across)
                averageAcross(in + ptrdiff_t(row) * stride, out, pairs);
            else
                averageDown(in + ptrdiff_t(2 * row) * stride, in + ptrdiff_t(2 * row + 1) * stride, out, pairs);
        }
        // The region's byte offset is x here too: x / 2 pairs of two bytes each.
        interleave(cb.data(), cr.data(), target.row(1, y / 2 + row) + x, pairs);
    }
    return true;
}

PixelBufferAttachments DecodedPictureConverter::attachmentsOf(const AVFrame& picture) {
    PixelBufferAttachments attachments;
    attachments.colorPrimaries = primariesOf(picture.color_primaries);
    attachments.transferFunction = transferOf(picture.color_trc);
    attachments.yCbCrMatrix = matrixOf(picture.colorspace);
    // FFmpeg marks an unknown ratio with a zero numerator; the attachment then keeps its default.
    if (picture.sample_aspect_ratio.num > 0 && picture.sample_aspect_ratio.den > 0)
        attachments.pixelAspectRatio = av_q2d(picture.sample_aspect_ratio);
    return attachments;
}

// Orders the views by layer and, for exactly two, fills in missing eyes. Eyes already set are
// never changed, even if both are the same.
void DecodedPictureConverter::completeGroup(TaggedBufferGroup& views) {
    std::sort(views.begin(), views.end(),
              [](const TaggedBuffer& a, const TaggedBuffer& b) { return a.videoLayerId < b.videoLayerId; });
    if (views.size() != 2)
        return;
    TaggedBuffer& first = views[0];
    TaggedBuffer& second = views[1];
    // Called only with an eye that is set; Unset would come out as Left.
    auto other = [](StereoView eye) { return eye == StereoView::Left ? StereoView::Right : StereoView::Left; };
    if (first.eye == StereoView::Unset && second.eye != StereoView::Unset)
        first.eye = other(second.eye);
    else if (second.eye == StereoView::Unset && first.eye != StereoView::Unset)
        second.eye = other(first.eye);
    else if (first.eye == StereoView::Unset && second.eye == StereoView::Unset) {
        // With no hint on either view, the lower layer is taken as the left eye, which is why the
        // sort comes first.
        first.eye = StereoView::Left;
        second.eye = StereoView::Right;
    }
}

}  // namespace lumo
