/*
 * Decides what a photo conversion will do without touching any file. A 2D source leaves early for
 * the depth road; the other sources are checked for combinations that are refused, then given a
 * file name and an engine record. The record's handling code starts from the direction of the
 * conversion and is replaced when source and output share a layout.
 */
#include "conversion/ImageConversionPlan.h"
#include "conversion/TranscodingError.h"

namespace lumo {
namespace {

ImageCompressFormat written(ImageCompressFormat compression) {
    // Used for both the file extension and the type given to the engine, so the two agree when the
    // compression is unknown.
    return compression == ImageCompressFormat::unknown ? ImageCompressFormat::heic : compression;
}

// Whatever is neither spatial nor 2D counts as packed, so a layout added to the enumeration falls
// in here by default.
bool isPacked(Image3DFormat format) { return format != Image3DFormat::SpatialPhoto && format != Image3DFormat::mono; }

}  // namespace

QString ImageConversionPlan::outputFileName(const QString& title, Image3DFormat format,
                                            ImageCompressFormat compression) {
    return title + u'_' + image3DFormat::rawValue(format) + u'.' +
           imageCompressFormat::fileExtension(written(compression));
}

Result<ImageConversionPlan> ImageConversionPlan::make(const ImageInfoModel& input, const ImageInfoModel& output,
                                                      bool inverse, const QString& title, const QString& maker) {
    const Image3DFormat from = input.image3DFormat();
    const Image3DFormat to = output.image3DFormat();
    ImageConversionPlan plan;
    // Tested before the 2D output check below, so a 2D source takes the depth road even when the
    // output also asks for 2D. The setting stays null, which is how the caller recognises this
    // road.
    if (from == Image3DFormat::mono) {
        // The depth warp writes a stereo HEIC whatever the output asks for.
        plan.depthRoad = true;
        plan.fileName = outputFileName(title, Image3DFormat::SpatialPhoto, ImageCompressFormat::heic);
        return plan;
    }
    if (to == Image3DFormat::mono)
        return TranscodingError::make(ErrorKind::InvalidInput, TranscodingError::kUnsupportedCombination,
                                      "A stereo photo cannot be converted to 2D")
            .error();
    // Packed to the same layout passes, for instance to swap the eyes; packed to a different
    // packed layout does not.
    if (isPacked(from) && isPacked(to) && from != to)
        return TranscodingError::make(ErrorKind::InvalidInput, TranscodingError::kUnsupportedCombination,
                                      "A packed photo converts only to a spatial photo or to its own layout")
            .error();

    const bool fromStereo = from == Image3DFormat::SpatialPhoto;
    const bool toStereo = to == Image3DFormat::SpatialPhoto;
    // Set only when the output model asks for something other than HEIC, unknown included, so the
    // caller knows that the model has to be corrected.
    plan.writesHeic = toStereo && output.imageCompressFormat() != ImageCompressFormat::heic;
    const ImageCompressFormat compression = toStereo ? ImageCompressFormat::heic : written(output.imageCompressFormat());
    plan.fileName = outputFileName(title, to, compression);

    // The layout code describes the side that is not the spatial source: the output when the
    // source is spatial, otherwise the source. For a packed source going to spatial that is the
    // source's own layout.
    const int64_t layoutCode = image3DFormat::hsbsCode(fromStereo ? to : from);
    // The empty strings are the paths, filled in once the output file is reserved. The handling
    // code begins as 4 for a spatial source and 5 for a packed one.
    plan.setting = ImageSetting::initWithUrl(std::string(), 0, 0, std::string(),
                                             imageCompressFormat::utType(compression).toStdString(), layoutCode,
                                             fromStereo ? 4 : 5, std::string(), maker.toStdString());
    plan.setting->inverse = inverse;
    // With equal layouts the code also carries the swap, so isReversed is left alone. A packed
    // photo kept in its layout with the eyes swapped starts at 5 and ends at 11; a spatial one
    // starts at 4 and ends at 13. When the layouts differ the code stays 4 or 5 and the swap goes
    // into isReversed.
    if (from == to) {
        const bool swap = output.swapLeftRightEyes();
        plan.setting->handleCode = toStereo ? (swap ? 13 : 12) : (swap ? 11 : 10);
    } else if (output.swapLeftRightEyes()) {
        plan.setting->isReversed = true;
    }
    return plan;
}

}  // namespace lumo
