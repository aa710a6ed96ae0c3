#pragma once

#include "media/Error.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "media/SampleBuffer.h"
#include "movie/FFmpegHandles.h"

#include <map>
#include <string>

namespace lumo {

// Turns what an FFmpeg video decoder hands out into our pictures: each frame
// a BGRA pixel buffer with its colour tags, and each view of a two-view
// stream tagged with the eye the stream gives it. One converter serves one
// decoder; it keeps its scaler, its pool and the eyes it has learnt.
class DecodedPictureConverter {
public:
    // `subject` names the stream in error texts (the movie's path).
    explicit DecodedPictureConverter(std::string subject);

    Result<PixelBufferRef> toBgra(const AVFrame& picture);
    // The picture in `format`: BGRA, or its own 4:2:0 samples repacked into
    // two planes ('420v', 'x420') with no colour conversion.
    Result<PixelBufferRef> toPixelBuffer(const AVFrame& picture, PixelFormat format);
    // The picture converted (as toPixelBuffer does) and scaled straight into
    // a region of `target`: `width` x `height` pixels at `x`, `y`, all even
    // for 4:2:0. Regions side by side or over-under are to be filled left to
    // right and top to bottom: the scaler may write a little past a region's
    // right edge. Attachments of `target` are left alone.
    lumo::Status convertInto(const AVFrame& picture, PixelBuffer& target, int x, int y, int width, int height);
    // The colour tags and pixel aspect ratio of a decoded picture.
    static PixelBufferAttachments attachmentsOf(const AVFrame& picture);
    // The eye of view `viewId`: from the frame's stereo side data, else from
    // the view positions the decoder found in the stream's headers; Unset
    // when neither names it.
    StereoView eyeForView(int viewId, const AVFrame& picture, AVCodecContext& decoder);
    // The view id the decoder attached to the frame; 0 without one.
    static int viewIdOf(const AVFrame& picture);
    // How many views the decoder reports for the stream; 0 when it says nothing.
    static int availableViewCount(AVCodecContext& decoder);
    // Orders the views of one frame by id and names an eye nobody named: the
    // other eye of a named one; with no names at all, the base view is the
    // left eye.
    static void completeGroup(TaggedBufferGroup& views);

private:
    // An 8-bit 4:2:0 picture halved exactly across or down into a '420v'
    // region by averaging pairs; false, with nothing written, for any other case.
    bool halveInto(const AVFrame& picture, PixelBuffer& target, int x, int y, int width, int height);

    std::string m_subject;
    ScalerPtr m_scaler;
    int m_scalerWidth = 0;
    int m_scalerHeight = 0;
    int m_scalerFormat = -1;
    int m_scalerTarget = -1;
    int m_scalerTargetWidth = 0;
    int m_scalerTargetHeight = 0;
    PixelBufferPoolRef m_pool;
    std::map<int, StereoView> m_eyeOfView;
};

}  // namespace lumo
