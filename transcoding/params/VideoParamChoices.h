#pragma once
#include "vocabulary/ResolutionType.h"
#include "vocabulary/Video3DFormat.h"
#include "vocabulary/VideoBitrateType.h"
#include "vocabulary/VideoCodec.h"
#include "vocabulary/VideoFileType.h"

#include <vector>

namespace lumo {

// What the movie parameter list offers and shows for a given input and
// output layout. A two-view movie can become any packing or stay two-view;
// a packed or 2D movie can become two-view or keep its own layout.
class VideoParamChoices {
public:
    VideoParamChoices() = delete;

    // The four packings: a guessed layout can be corrected, 2D and two-view
    // are not offered.
    static std::vector<Video3DFormat> inputVideo3DFormats();
    // Two-view first; for a two-view input full over-under comes before half.
    static std::vector<Video3DFormat> outputVideo3DFormats(Video3DFormat input);
    static std::vector<ResolutionType> resolutionTypes();
    static std::vector<VideoBitrateType> bitrateTypes();
    static std::vector<VideoCodec> videoCodecs();
    static std::vector<VideoFileType> videoFileTypes();

    // The "INPUT" section only for a source that is not two-view.
    static bool showsInputSection(Video3DFormat input) { return input != Video3DFormat::mvhevc; }
    // A two-view output is always H.265 in MOV: no codec or file type rows.
    static bool showsCodecAndFileType(Video3DFormat output) { return output != Video3DFormat::mvhevc; }
};

}  // namespace lumo
