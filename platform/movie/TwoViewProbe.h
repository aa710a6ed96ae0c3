#pragma once

#include "movie/FFmpegHandles.h"

#include <string>

namespace lumo {

// Whether a movie's video track holds two views (MV-HEVC), by either of two
// signs: the HEVC decoder finds two views in the track's parameter sets
// ('lhvC' as the x265 encoder and FFmpeg's muxer write it), or the track's
// sample entry carries the stereo view-extension box 'vexu' (as our
// recorder writes it). The cheap answers come first: the demuxer's
// multilayer mark, the views the configuration's VPS declares (what the
// decoder would count; the decoder itself only when the configuration has
// no VPS), and the box walk only for a track with stereo side data.
class TwoViewProbe {
public:
    TwoViewProbe() = delete;

    // `input` is open on `path`; `streamIndex` names its video stream.
    static bool isTwoView(AVFormatContext& input, int streamIndex, const std::string& path);

    // The HEVC decoder's view count for the stream's configuration
    // ("view_ids_available"); 0 when it names none.
    static int decoderViewCount(const AVCodecParameters& parameters);
    // Whether a video sample entry in the movie's 'moov' holds a 'vexu' box.
    // Reads box headers and the 'moov' box only (at most 64 MiB).
    static bool hasViewExtensionBox(const std::string& path);
};

}  // namespace lumo
