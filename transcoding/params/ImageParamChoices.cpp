/*
 * Works out the image format choices for input, output and compression: two of the lists filter
 * the full set of cases in its order, while the output list depends on the chosen input.
 */
#include "params/ImageParamChoices.h"

namespace lumo {

std::vector<Image3DFormat> ImageParamChoices::inputImage3DFormats() {
    std::vector<Image3DFormat> formats;
    for (Image3DFormat format : image3DFormat::allCases()) {
        if (format != Image3DFormat::SpatialPhoto)
            formats.push_back(format);
    }
    return formats;
}

std::vector<Image3DFormat> ImageParamChoices::outputImage3DFormats(Image3DFormat input) {
    std::vector<Image3DFormat> formats{Image3DFormat::SpatialPhoto,
                                       input == Image3DFormat::SpatialPhoto ? Image3DFormat::fsbs : input};
    // A mono input starts as SpatialPhoto and mono and ends as SpatialPhoto alone; a SpatialPhoto
    // input gives SpatialPhoto and fsbs.
    std::erase(formats, Image3DFormat::mono);
    return formats;
}

std::vector<ImageCompressFormat> ImageParamChoices::imageCompressFormats() {
    std::vector<ImageCompressFormat> formats;
    for (ImageCompressFormat format : imageCompressFormat::allCases()) {
        if (format != ImageCompressFormat::unknown)
            formats.push_back(format);
    }
    return formats;
}

}  // namespace lumo
