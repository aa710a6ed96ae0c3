#pragma once
#include "vocabulary/Image3DFormat.h"
#include "vocabulary/ImageCompressFormat.h"

#include <vector>

namespace lumo {

// What the photo parameter list offers and shows for a given input and
// output layout. A stereo HEIC can become a full side-by-side photo or stay
// a stereo HEIC; a packed photo can become a stereo HEIC or keep its own
// packing; a 2D photo can only become a stereo HEIC. 2D is never an output.
class ImageParamChoices {
public:
    ImageParamChoices() = delete;

    // Every layout but the stereo HEIC, in declaration order: the input's
    // layout can be corrected when it was guessed from the aspect ratio.
    static std::vector<Image3DFormat> inputImage3DFormats();
    static std::vector<Image3DFormat> outputImage3DFormats(Image3DFormat input);
    // HEIC, JPG, PNG: never "Unknown".
    static std::vector<ImageCompressFormat> imageCompressFormats();

    // The "INPUT" section only for an input that is not a stereo HEIC.
    static bool showsInputSection(Image3DFormat input) { return input != Image3DFormat::SpatialPhoto; }
    // A stereo HEIC output's file type is decided by the conversion.
    static bool showsFileType(Image3DFormat output) { return output != Image3DFormat::SpatialPhoto; }
    // A 2D input has no eyes to swap.
    static bool showsSwapToggle(Image3DFormat input) { return input != Image3DFormat::mono; }
};

}  // namespace lumo
