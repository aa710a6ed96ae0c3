/*
 * Writes two camera pictures as one stereo photo, and converts photos from and to stereo pairs and
 * packed pictures that hold both eyes. The camera methods zoom one picture to match the other,
 * build a property set and end in writeStereoPhoto; the conversions start in openConversion,
 * rearrange the pictures and finalize the destination. The frame methods share the work buffers of
 * m_metalHandle: refreshBuffer comes first, results are copied out at once, and cleanBuffer runs
 * before the completion. A completion, if given, is called once, before the method returns.
 */
#include "photo/ImageEncode.h"

#include "image/ImageDestination.h"
#include "image/ImageOperations.h"
#include "image/ImageSource.h"
#include "media/Log.h"
#include "stage/MetalHandle.h"
#include "facade/SpatialEngineError.h"

#include <array>
#include <cmath>
#include <ctime>
#include <string_view>

namespace lumo {

namespace {

constexpr const char* kHeicType = "public.heic";
constexpr const char* kPngType = "public.png";
constexpr const char* kCreateFailedLog = "❌CGImageDestinationCreateWithURL失败";
constexpr const char* kFinalizeFailedLog = "❌CGImageDestinationFinalize失败";
constexpr const char* kCleanApertureRegion = "CleanAperture";

// The stereo photo property set's fixed values.
constexpr int64_t kPairDisparityAdjustment = -390;
constexpr int64_t kBaselineMicrometers = 19240;
// The same distance as kBaselineMicrometers in another unit (19240 micrometres = 19.24 mm): a
// change to one needs the other.
constexpr double kRightCameraPositionMillimetres = 19.24;
// Row by row: focal length 2016 on both axes, principal point (2016, 1512), then 0, 0, 1. Both
// eyes get this same matrix.
constexpr std::array<double, 9> kIntrinsics = {2016, 0, 2016, 0, 2016, 1512, 0, 0, 1};
constexpr int kTileSize = 512;
constexpr int kDepth = 8;

// The Exif entries a stereo photo keeps from its camera's.
constexpr std::array<std::string_view, 13> kStereoExifKeys = {
    "ApertureValue", "DateTimeDigitized", "ExposureBiasValue", "ExposureTime", "FNumber",
    "FocalLenIn35mmFilm", "FocalLength", "LensMake", "LensModel", "PixelXDimension",
    "PixelYDimension", "ShutterSpeedValue", "SubsecTimeDigitized",
};

Error engineError(SpatialEngineErrorCode code) {
    return spatialEngineError(code);
}

// The result always holds an error, so openFiles may dereference it without a test; it is optional
// so that the writers can return it as it is.
std::optional<Error> createFailed() {
    logLine("%s", kCreateFailedLog);
    return engineError(SpatialEngineErrorCode::imageDestinationCreateFailed);
}

std::optional<Error> finalizeFailed() {
    logLine("%s", kFinalizeFailedLog);
    return engineError(SpatialEngineErrorCode::imageFinalizeFailed);
}

// An empty completion is allowed and skipped. No error means success.
void complete(const ImageEncode::Completion& completion, std::optional<Error> error) {
    if (completion)
        completion(std::move(error));
}

// The orientation a frame's attachments carry, if any.
std::optional<int> bufferOrientation(const SampleBufferRef& buffer) {
    if (!buffer || !buffer->imageBuffer())
        return std::nullopt;
    const auto& exif = buffer->imageBuffer()->attachments().exif;
    const auto found = exif.find("Orientation");
    // Exif orientations run from 1 to 8. A value such as 0 or 9 counts as absent, so it never
    // reaches addBufferOrientations.
    if (found == exif.end() || found->second < 1 || found->second > 8)
        return std::nullopt;
    return int(found->second);
}

// The picture's part of the aspect of `size`, centred (all of it when the
// aspects agree): what a render into calculateNewFrameWithSize's rectangle keeps.
Image renderForSize(const Image& image, Size size) {
    // The size gives only the shape: nothing is scaled to it, and the source's properties are not
    // passed on. An empty picture gives an empty result, which writeStereoPhoto reports later.
    if (image.isNull())
        return {};
    const Rect rect = MetalHandle::calculateNewFrameWithSize(size, Rect{0, 0, double(image.width()),
                                                                        double(image.height())});
    if (rect.x == 0 && rect.y == 0 && rect.width == image.width() && rect.height == image.height())
        return Image(image.pixelBuffer());
    return Image(ImageOperations::crop(image.pixelBuffer(), rect));
}

// The picture upright: turned as its orientation says (the orientation is
// then 1).
Image upright(const Image& image, int orientation) {
    // Orientations 5 to 8 swap width and height: a 4032 x 3024 picture with orientation 6 comes
    // back as 3024 x 4032. Callers therefore turn first, and cut to a shape or split into halves
    // afterwards.
    if (image.isNull() || orientation == 1)
        return image;
    Image turned(ImageOperations::applyOrientation(image.pixelBuffer(), orientation), image.properties());
    // The copied properties still name the old orientation; left so, a viewer would turn the
    // already turned pixels again.
    turned.properties().orientation = 1;
    if (turned.properties().tiff)
        turned.properties().tiff->orientation = 1;
    return turned;
}

std::string currentExifDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // The formatted text has 19 characters, so with its terminator it takes 20 of the 32 bytes.
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

bool isPng(const ImageSetting& setting) {
    return setting.outType == kPngType;
}

// The eye indices of a stereo photo's first group, checked against the
// images the file holds: a damaged file may name images it does not have.
struct EyeIndices {
    int left = -1;
    int right = -1;
};
// Only the first group counts. In a file of two images the indices 0 and 1 pass, while 0 and 2, or
// 1 and 1, give nothing. Both indices returned are below the image count, so they also fit into
// int.
std::optional<EyeIndices> stereoEyeIndices(const ImageSource& source) {
    const auto& groups = source.containerProperties().groups;
    if (groups.empty() || groups.front().type != ImageGroupType::StereoPair || source.count() <= 1)
        return std::nullopt;
    const ImageContainerGroup& pair = groups.front();
    const int64_t count = source.count();
    if (pair.leftIndex < 0 || pair.leftIndex >= count || pair.rightIndex < 0 || pair.rightIndex >= count ||
        pair.leftIndex == pair.rightIndex)
        return std::nullopt;
    return EyeIndices{int(pair.leftIndex), int(pair.rightIndex)};
}

// What a photo conversion opens before it converts.
struct ConversionFiles {
    // Kept open so that a conversion can still read image and container properties after the
    // pictures are loaded.
    std::unique_ptr<ImageSource> source;
    // A stereo source's left and right eye, or a packed source's one picture.
    std::vector<Image> pictures;
    std::unique_ptr<ImageDestination> destination;
};

// The opening steps every photo conversion takes. A stereo source must be a
// stereo pair whose eyes both read (987 otherwise), a packed source a single
// picture that reads (986); the destination, for `destinationCount`
// pictures, must be made (990). No setting is a destination that cannot be made.
Result<ConversionFiles> openFiles(const ImageSetting* setting, bool stereoSource, int destinationCount) {
    if (!setting)
        return *createFailed();
    ConversionFiles files;
    auto source = ImageSource::open(setting->url);
    // A step of its own because the branches take it at different points, which decides the error
    // when several things fail. A stereo source with an unreadable eye and a destination that
    // cannot be made gives 990; a packed source with an unreadable picture gives 986, whatever the
    // destination.
    auto makeDestination = [&]() -> std::optional<Error> {
        auto destination = ImageDestination::create(setting->outURL, setting->outType, destinationCount);
        if (!destination.ok())
            return createFailed();
        files.destination = std::move(destination.value());
        return std::nullopt;
    };
    if (stereoSource) {
        const auto eyes = source.ok() ? stereoEyeIndices(*source.value()) : std::nullopt;
        if (!eyes)
            return engineError(SpatialEngineErrorCode::notSpatialPhoto);
        if (auto failed = makeDestination())
            return *failed;
        auto left = source.value()->imageAtIndex(eyes->left);
        auto right = source.value()->imageAtIndex(eyes->right);
        if (!left.ok() || !right.ok())
            return engineError(SpatialEngineErrorCode::notSpatialPhoto);
        files.pictures = {std::move(left.value()), std::move(right.value())};
    } else {
        // Exactly one picture: a file with two is refused, even if one of them is packed.
        if (!source.ok() || source.value()->count() != 1)
            return engineError(SpatialEngineErrorCode::imageFormatInvalid);
        auto packed = source.value()->imageAtIndex(0);
        if (!packed.ok())
            return engineError(SpatialEngineErrorCode::imageFormatInvalid);
        files.pictures = {std::move(packed.value())};
        if (auto failed = makeDestination())
            return *failed;
    }
    files.source = std::move(source.value());
    return files;
}

// The files of a conversion, or nothing once `completion` has been told why
// they cannot be opened.
std::optional<ConversionFiles> openConversion(const ImageSetting* setting, bool stereoSource, int destinationCount,
                                              const ImageEncode::Completion& completion) {
    // A null setting ends here as an error, so the conversions may use their setting without a
    // check once they have files. Given nothing, they must just return: the completion has already
    // been called.
    auto files = openFiles(setting, stereoSource, destinationCount);
    if (!files.ok()) {
        complete(completion, files.error());
        return std::nullopt;
    }
    return std::move(files.value());
}

// Writes a conversion's one picture and closes the file: 989 when that fails.
std::optional<Error> writeSinglePicture(ImageDestination& destination, const Image& picture,
                                        const ImageProperties& properties) {
    destination.addImage(picture, properties);
    if (!destination.finalize().ok())
        return finalizeFailed();
    return std::nullopt;
}

}  // namespace

// The stereo photo property set: the destination's and each eye's.
struct ImageEncode::StereoPropertySet {
    // The left and right sets belong to positions in the file, image 0 and image 1, not to a
    // camera.
    ImageContainerProperties container;
    ImageProperties left;
    ImageProperties right;
};

ImageEncode::ImageEncode() : ImageEncode(MetalHandle::sharedInstance()) {}

ImageEncode::ImageEncode(MetalHandle& metalHandle) : m_metalHandle(metalHandle) {}

// --- Property set ---------------------------------------------------------------

ImageEncode::StereoPropertySet ImageEncode::makeStereoPropertySet(const ImageSetting& setting, ExifDictionary leftExif,
                                                                  ExifDictionary rightExif) const {
    // Describes a file whose image 0 is the left eye and image 1 the right, so the pictures must
    // be added in that order. The TIFF orientation starts as 1; the frame methods change it
    // afterwards through addBufferOrientations.
    StereoPropertySet set;
    ImageContainerGroup pair;
    pair.type = ImageGroupType::StereoPair;
    pair.leftIndex = 0;
    pair.rightIndex = 1;
    pair.disparityAdjustment = kPairDisparityAdjustment;
    pair.index = {0, 1};
    set.container.groups.push_back(pair);
    set.container.animationLoopCount = 0;
    set.container.imageCount = 2;
    set.container.primaryImage = 0;

    TiffProperties tiff;
    tiff.software = setting.version;
    tiff.orientation = 1;
    tiff.tileWidth = kTileSize;
    tiff.tileLength = kTileSize;
    tiff.make = setting.appleMake;
    tiff.model = setting.appleModel;

    // Both eyes share the TIFF block, the depth and the camera model. What differs is the eye
    // named in the group, the camera's position and the Exif entries.
    auto eyeSet = [&](StereoView eye, ExifDictionary exif) {
        ImageProperties properties;
        properties.primaryImage = true;
        properties.depth = kDepth;
        HeifCameraProperties camera;
        CameraExtrinsics extrinsics;
        extrinsics.coordinateSystemId = 0;
        // The left camera is the origin and the right one lies along the first axis: {0, 0, 0} and
        // {19.24, 0, 0}.
        extrinsics.positionMillimetres =
            std::array<double, 3>{eye == StereoView::Right ? kRightCameraPositionMillimetres : 0.0, 0, 0};
        camera.extrinsics = extrinsics;
        camera.model = CameraModel{kIntrinsics, CameraModelType::SimplifiedPinhole};
        properties.heif = camera;
        properties.makerApple = {{"25", 0}, {"54", 5048}, {"76", 1}};
        properties.tiff = tiff;
        ImageGroupMembership group;
        group.type = ImageGroupType::StereoPair;
        group.eye = eye;
        group.index = {0, 1};
        group.baselineMicrometers = kBaselineMicrometers;
        group.disparityAdjustment = setting.horizontalDisparityAdjustment;
        properties.group = group;
        properties.exif = std::move(exif);
        return properties;
    };
    set.left = eyeSet(StereoView::Left, std::move(leftExif));
    set.right = eyeSet(StereoView::Right, std::move(rightExif));
    return set;
}

std::optional<Error> ImageEncode::writeStereoPhoto(const ImageSetting& setting, const Image& leftEyePicture,
                                                   const Image& rightEyePicture,
                                                   const StereoPropertySet& properties) const {
    // Callers hand over the results of their crops without testing them. An empty picture is
    // caught here and reported as 990, before a destination is made.
    if (leftEyePicture.isNull() || rightEyePicture.isNull())
        return createFailed();
    auto destination = ImageDestination::create(setting.outURL, setting.outType, 2);
    if (!destination.ok())
        return createFailed();
    // The order of the two additions gives the image numbers that the container's pair names: left
    // 0, right 1.
    destination.value()->setProperties(properties.container);
    destination.value()->addImage(leftEyePicture, properties.left);
    destination.value()->addImage(rightEyePicture, properties.right);
    if (!destination.value()->finalize().ok())
        return finalizeFailed();
    return std::nullopt;
}

// --- Stereo photo writer ----------------------------------------------------------

void ImageEncode::creatDualWideHEICUltraWide(const Image& ultraWideImage, const Image& wideAngleImage,
                                             std::shared_ptr<ImageSetting> setting, Completion completion) {
    if (!setting || ultraWideImage.isNull() || wideAngleImage.isNull()) {
        complete(completion, createFailed());
        return;
    }
    // The ultra-wide picture is zoomed to the wide camera's field through
    // its clean-aperture region.
    const auto& regions = ultraWideImage.properties().regions;
    // The first region of the clean-aperture type wins; without one, the last region of whatever
    // type is used.
    const ImageRegion* region = nullptr;
    for (const ImageRegion& candidate : regions)
        if (candidate.type == kCleanApertureRegion) {
            region = &candidate;
            break;
        }
    if (!region && !regions.empty())
        region = &regions.back();
    // A region without a usable width cannot zoom: no picture, as without a region.
    if (!region || !(region->width > 0) || !std::isfinite(region->width)) {
        complete(completion, createFailed());
        return;
    }
    // The region's width acts as a fraction of the picture: 0.5 gives a scale of 2. This one value
    // zooms both axes, so the aspect is kept.
    const double scale = 1.0 / region->width;
    const double width = ultraWideImage.width();
    const double height = ultraWideImage.height();
    const double scaledWidth = width * scale;
    const double scaledHeight = height * scale;
    // The centred crop, its half-pixel offset taken from the bottom edge
    // (the zoom's convention), then measured in rows from the top.
    const double cropX = scaledWidth * 0.5 - width * 0.5 + 0.5;
    const double cropYFromBottom = scaledHeight * 0.5 - height * 0.5 + 0.5;
    // For 4000 x 3000 and scale 2 the scaled picture is 8000 x 6000. cropX is 4000 - 2000 + 0.5 =
    // 2000.5, the offset from the bottom is 3000 - 1500 + 0.5 = 1500.5, and the top is 6000 -
    // 1500.5 - 3000 = 1499.5. The half pixel thus moves the crop right and up.
    const Rect crop{cropX, scaledHeight - cropYFromBottom - height, width, height};
    Image ultraWide(ImageOperations::scaleAndCrop(ultraWideImage.pixelBuffer(), scale, scale, crop));

    // Both cameras were held alike: the ultra-wide photo's orientation turns both.
    const int orientation = ultraWideImage.properties().orientation.value_or(1);
    ultraWide = upright(ultraWide, orientation);
    Image wide = upright(Image(wideAngleImage.pixelBuffer()), orientation);
    // The wanted size applies to the pictures as shown, so the cut follows the turn. Done before
    // it, a portrait shape would be cut from a picture still lying on its side.
    const Size size{double(setting->width), double(setting->height)};
    const Image ultraWidePicture = renderForSize(ultraWide, size);
    const Image widePicture = renderForSize(wide, size);

    const auto& ultraWideExif = ultraWideImage.properties().exif;
    const auto& wideExif = wideAngleImage.properties().exif;
    const StereoPropertySet set =
        makeStereoPropertySet(*setting, exifDictWithExifDic(ultraWideExif.value_or(ExifDictionary{}), orientation),
                              exifDictWithExifDic(wideExif.value_or(ExifDictionary{}), orientation));
    // Without inverse the ultra-wide picture is the left eye. The swap moves the pictures only:
    // set.left stays with image 0, which the pair names as the left eye.
    const bool inverse = setting->inverse;
    auto error = writeStereoPhoto(*setting, inverse ? widePicture : ultraWidePicture,
                                  inverse ? ultraWidePicture : widePicture, set);
    if (!error)
        logLine("creatDualWideHEICUltraWide url:%s", setting->outURL.c_str());
    complete(completion, std::move(error));
}

void ImageEncode::creatDualHEICTelephoto(const Image& telephotoImage, const CameraCalibrationData& telephotoData,
                                         const Image& wideAngleImage, const CameraCalibrationData& wideAngleData,
                                         std::shared_ptr<ImageSetting> setting, Completion completion) {
    if (!setting || telephotoImage.isNull() || wideAngleImage.isNull()) {
        complete(completion, createFailed());
        return;
    }
    // The wide picture is zoomed by the ratio of the focal lengths; without
    // usable focal lengths it stays as it is.
    const float telephotoFocal = telephotoData.intrinsicMatrix.at(0, 0);
    const float wideFocal = wideAngleData.intrinsicMatrix.at(0, 0);
    float scale = wideFocal != 0 ? telephotoFocal / wideFocal : 0.0f;
    // Negative, infinite and NaN ratios end here, and so does the zero that the division guard
    // above yields for a missing wide focal length.
    if (!std::isfinite(scale) || scale <= 0) {
        logLine("creatDualHEICTelephoto: no focal lengths, the wide picture is not zoomed");
        scale = 1.0f;
    }
    const double width = wideAngleImage.width();
    const double height = wideAngleImage.height();
    const double scaledWidth = width * scale;
    const double scaledHeight = height * scale;
    // Vertical alignment from the two lens-distortion centres, when the
    // telephoto calibration has reference dimensions.
    const double referenceHeight = telephotoData.intrinsicMatrixReferenceDimensions.height;
    double shift = 0;
    if (referenceHeight > 0) {
        const double wideCentreY = wideAngleData.lensDistortionCenter.y;
        const double telephotoCentreY = telephotoData.lensDistortionCenter.y;
        // Puts the wide camera's lens centre on the telephoto's row. With reference height 3000,
        // centres at 1510 and 1505 and scale 2, the shift is 10 * 2 + (1500 - 1505) = 15. For a
        // picture 3000 high the crop below then starts at 6000 - 1485 - 3000 = 1515, so the wide
        // centre, at 3020 after scaling, lands on row 3020 - 1515 = 1505.
        shift = (wideCentreY - referenceHeight * 0.5) * scale + (referenceHeight * 0.5 - telephotoCentreY);
    }
    // The lens-centre shift moves the crop down; the offset is taken from
    // the bottom edge, then measured in rows from the top.
    const double cropX = scaledWidth * 0.5 - width * 0.5;
    const double cropYFromBottom = scaledHeight * 0.5 - height * 0.5 - shift;
    const Rect crop{cropX, scaledHeight - cropYFromBottom - height, width, height};
    Image wide(ImageOperations::scaleAndCrop(wideAngleImage.pixelBuffer(), scale, scale, crop));

    // Here the wide photo's orientation turns both pictures. It is read from the original, as the
    // zoomed picture no longer carries it.
    const int orientation = wideAngleImage.properties().orientation.value_or(1);
    wide = upright(wide, orientation);
    const Image telephoto = upright(Image(telephotoImage.pixelBuffer()), orientation);
    const Size size{double(setting->width), double(setting->height)};
    const Image widePicture = renderForSize(wide, size);
    const Image telephotoPicture = renderForSize(telephoto, Size{double(telephoto.width()), double(telephoto.height())});

    const auto& telephotoExif = telephotoImage.properties().exif;
    const auto& wideExif = wideAngleImage.properties().exif;
    const StereoPropertySet set =
        makeStereoPropertySet(*setting, exifDictWithExifDic(telephotoExif.value_or(ExifDictionary{}), orientation),
                              exifDictWithExifDic(wideExif.value_or(ExifDictionary{}), orientation));
    // The telephoto picture is the left eye unless inverse swaps the two.
    const bool inverse = setting->inverse;
    complete(completion, writeStereoPhoto(*setting, inverse ? widePicture : telephotoPicture,
                                          inverse ? telephotoPicture : widePicture, set));
}

void ImageEncode::creatDualWideHEICUltraWide(SampleBufferRef ultraWideBuffer, SampleBufferRef wideAngleBuffer,
                                             std::shared_ptr<ImageSetting> setting, Completion completion) {
    // Every exit of this method goes through here, early failures included, so the work buffers
    // are cleaned before the completion runs. The captures are references, so it must not outlive
    // the call.
    auto finish = [&](std::optional<Error> error) {
        m_metalHandle.cleanBuffer();
        complete(completion, std::move(error));
    };
    if (!setting || !ultraWideBuffer || !wideAngleBuffer || !ultraWideBuffer->imageBuffer() ||
        !wideAngleBuffer->imageBuffer()) {
        finish(createFailed());
        return;
    }
    const Size size{double(setting->width), double(setting->height)};
    // Sets up the work buffers for the output size; this has to come before
    // resizeAndCropPixelBuffer uses them.
    m_metalHandle.refreshBuffer(setting->width, setting->height);
    const PixelBufferRef ultraWideFrame = bgra(ultraWideBuffer->imageBuffer());
    if (!ultraWideFrame) {
        finish(createFailed());
        return;
    }
    // Without both intrinsic matrices there is no zoom: the frame's centred part.
    double factor = 1.0;
    Rect cropRect = MetalHandle::calculateNewFrameWithSize(
        size, Rect{0, 0, double(ultraWideFrame->width()), double(ultraWideFrame->height())});
    // factor and cropRect are read right after this call, so the callback, if it runs, must do so
    // before the call returns. If it does not run, the values above stand.
    MetalHandle::scaleBufferFactor(ultraWideBuffer, wideAngleBuffer, size, int(setting->algorithm),
                                   [&](double calibratedFactor, Rect calibratedRect) {
                                       factor = calibratedFactor;
                                       cropRect = calibratedRect;
                                   });
    // The work buffer is the frame stage's: copy it out before anything else runs.
    const Image ultraWidePicture =
        createCGImageFromCVPixelBuffer(m_metalHandle.resizeAndCropPixelBuffer(ultraWideFrame, factor, cropRect));
    // The wide frame is only cut to the shape of the wanted size; the zoom falls on the ultra-wide
    // frame alone.
    const Image widePicture = createCGImageFromCVPixelBuffer(wideAngleBuffer->imageBuffer(), size);

    const auto& ultraWideAttachments = ultraWideBuffer->imageBuffer()->attachments();
    const auto& wideAttachments = wideAngleBuffer->imageBuffer()->attachments();
    // The pixels are not turned here, unlike in the version that takes photos: the frames'
    // orientations go into the properties, and turning is left to the viewer.
    StereoPropertySet set =
        makeStereoPropertySet(*setting, exifDictWithDic(ultraWideAttachments), exifDictWithDic(wideAttachments));
    const std::optional<int> second = bufferOrientation(wideAngleBuffer);
    addBufferOrientations(set, bufferOrientation(ultraWideBuffer), second);
    // addBufferOrientations does not touch this field. The left image names the wide frame's
    // orientation, as the right one does, and 1 when that frame has none.
    set.left.orientation = second.value_or(1);
    const bool inverse = setting->inverse;
    finish(writeStereoPhoto(*setting, inverse ? widePicture : ultraWidePicture, inverse ? ultraWidePicture : widePicture,
                            set));
}

void ImageEncode::encodeStereoImageWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer,
                                                  std::shared_ptr<ImageSetting> imageSetting, Completion completion) {
    auto finish = [&](std::optional<Error> error) {
        m_metalHandle.cleanBuffer();
        complete(completion, std::move(error));
    };
    if (!imageSetting || !leftBuffer || !rightBuffer || !leftBuffer->imageBuffer() || !rightBuffer->imageBuffer()) {
        finish(createFailed());
        return;
    }
    const ImageSetting& setting = *imageSetting;
    m_metalHandle.refreshBuffer(setting.width, setting.height, setting.width, setting.height);
    const PixelBufferRef leftFrame = bgra(leftBuffer->imageBuffer());
    const PixelBufferRef rightFrame = bgra(rightBuffer->imageBuffer());
    if (!leftFrame || !rightFrame) {
        finish(createFailed());
        return;
    }
    const double angle = setting.rotateAngle;
    const double width = leftFrame->width();
    const double height = leftFrame->height();
    // Without calibration the left frame is taken whole, about its centre.
    float scale = 1.0f;
    Rect cropRect{0, 0, width, height};
    // Only the centre of the rectangle is used below, not its size. An uncalibrated 1920 x 1080
    // frame gives the centre (960, 540) and scale 1.
    MetalHandle::scaleBufferFactor(leftBuffer, rightBuffer, Size{width, height}, int(setting.algorithm),
                                   [&](double calibratedFactor, Rect calibratedRect) {
                                       scale = float(calibratedFactor);
                                       cropRect = calibratedRect;
                                   });
    // Copied into a picture of its own before the right frame is rendered, as the next render may
    // overwrite the work buffer.
    const Image leftPicture = createCGImageFromCVPixelBuffer(m_metalHandle.scaleRotateCropPixelBuffer(
        leftFrame, scale, Point{cropRect.midX(), cropRect.midY()}, angle, false));
    // The right frame is the reference: it is turned by the same angle but not zoomed. Its centre
    // is worked out from the left frame's size, so the two frames are expected to be equally
    // large.
    const Image rightPicture = createCGImageFromCVPixelBuffer(
        m_metalHandle.scaleRotateCropPixelBuffer(rightFrame, 1.0, Point{width * 0.5, height * 0.5}, angle, true));

    StereoPropertySet set = makeStereoPropertySet(setting, exifDictWithDic(leftBuffer->imageBuffer()->attachments()),
                                                  exifDictWithDic(rightBuffer->imageBuffer()->attachments()));
    const std::optional<int> first = bufferOrientation(leftBuffer);
    addBufferOrientations(set, first, bufferOrientation(rightBuffer));
    // addBufferOrientations does not set this field. When the left frame has no orientation, it
    // stays as makeStereoPropertySet left it.
    if (first)
        set.left.orientation = first;
    const bool inverse = setting.inverse;
    finish(writeStereoPhoto(setting, inverse ? rightPicture : leftPicture, inverse ? leftPicture : rightPicture, set));
}

// The second frame's orientation goes to the pair, both group entries and the right image; the
// first one's goes to the container and both TIFF blocks. With 6 and none, the container and TIFF
// blocks say 6 and the pair is untouched. The set must come from makeStereoPropertySet, because
// its group and TIFF blocks are used here without a test for presence.
void ImageEncode::addBufferOrientations(StereoPropertySet& set, std::optional<int> first, std::optional<int> second) {
    if (second) {
        set.container.groups.front().orientation = second;
        set.left.group->orientation = second;
        set.right.group->orientation = second;
        set.right.orientation = second;
    }
    if (first) {
        set.container.orientation = first;
        set.left.tiff->orientation = first;
        set.right.tiff->orientation = first;
    }
}

// --- Photo layout converter ---------------------------------------------------------

void ImageEncode::convertSBSWithSetting(std::shared_ptr<ImageSetting> setting, Completion completion) {
    auto files = openConversion(setting.get(), true, 1, completion);
    if (!files)
        return;
    auto first = files->source->propertiesAtIndex(0);
    if (!first.ok()) {
        complete(completion, engineError(SpatialEngineErrorCode::notSpatialPhoto));
        return;
    }
    const std::vector<Image>& eyes = files->pictures;
    // inverse swaps the eyes here and isReversed swaps them again at the merge, so with both set
    // the left eye comes first, as if neither were.
    Image a = setting->inverse ? eyes[1] : eyes[0];
    Image b = setting->inverse ? eyes[0] : eyes[1];
    ImageDestination& destination = *files->destination;

    ImageProperties properties = first.value();
    // Must be read before the TIFF orientation is overwritten below. A missing block or entry
    // means upright.
    const int orientation = properties.tiff && properties.tiff->orientation ? *properties.tiff->orientation : 1;
    if (!properties.exif)
        properties.exif = ExifDictionary{};
    (*properties.exif)["DateTimeDigitized"] = currentExifDate();
    // The packed picture is written upright.
    const bool opaque = isPng(*setting);
    // A half turn goes through rotatedImage180, which passes on the opaque flag; upright, used for
    // the other orientations, has no parameter for it.
    if (orientation == 3) {
        a = rotatedImage180(a, opaque);
        b = rotatedImage180(b, opaque);
    } else {
        a = upright(a, orientation);
        b = upright(b, orientation);
    }
    if (!properties.tiff)
        properties.tiff = TiffProperties{};
    properties.tiff->make = setting->appleMake;
    properties.tiff->model = setting->appleModel;
    // Both orientation fields have to say 1 now that the pixels are turned, or a viewer would turn
    // the picture a second time.
    properties.tiff->orientation = 1;
    properties.orientation = 1;
    // The camera data describes a single view, so it does not fit a picture that holds two.
    properties.heif.reset();
    properties.makerApple.clear();
    // One packed picture is no member of a stereo pair.
    properties.group.reset();

    const Image picture = setting->isReversed ? mergedCGImage(b, a, setting->isVertical(), opaque)
                                              : mergedCGImage(a, b, setting->isVertical(), opaque);
    if (picture.isNull()) {
        complete(completion, finalizeFailed());
        return;
    }
    complete(completion, writeSinglePicture(destination, picture, properties));
}

void ImageEncode::convertHEICWithSetting(std::shared_ptr<ImageSetting> setting, Completion completion) {
    auto files = openConversion(setting.get(), false, 2, completion);
    if (!files)
        return;
    const Image& packed = files->pictures.front();
    ImageDestination& destination = *files->destination;
    // Both eyes come from one photo, so each gets the same Exif entries, in full rather than the
    // selection that exifDictWithExifDic makes.
    const ExifDictionary exif = packed.properties().exif.value_or(ExifDictionary{});
    const auto& tiff = packed.properties().tiff;
    const int orientation = tiff && tiff->orientation ? *tiff->orientation : 1;
    // Split the picture as it is shown: its left (or top) half is the left eye.
    const Image shown = upright(packed, orientation);
    // Both variables are set inside the callback, which splitCGImage runs before it returns. For
    // an empty picture it skips the callback; split then stays false and 986 is reported below.
    std::optional<Error> result;
    bool split = false;
    splitCGImage(shown, setting->isVertical(), [&](Image first, Image second) {
        split = true;
        StereoPropertySet set = makeStereoPropertySet(*setting, exif, exif);
        set.left.orientation = 1;
        set.right.orientation = 1;
        // isReversed says that the first half holds the right eye. In a 3840 x 1080 side-by-side
        // picture the left eye is then columns 1920 to 3839, otherwise 0 to 1919.
        const Image& leftEye = setting->isReversed ? second : first;
        const Image& rightEye = setting->isReversed ? first : second;
        if (leftEye.isNull() || rightEye.isNull()) {
            result = finalizeFailed();
            return;
        }
        destination.setProperties(set.container);
        destination.addImage(leftEye, set.left);
        destination.addImage(rightEye, set.right);
        if (!destination.finalize().ok())
            result = finalizeFailed();
    });
    if (!split)
        result = engineError(SpatialEngineErrorCode::imageFormatInvalid);
    complete(completion, std::move(result));
}

void ImageEncode::convertSBSImageWithSetting(std::shared_ptr<ImageSetting> setting, Completion completion) {
    auto files = openConversion(setting.get(), false, 1, completion);
    if (!files)
        return;
    const Image& packed = files->pictures.front();
    ImageDestination& destination = *files->destination;
    // The output is again one packed picture, so it keeps the source's properties; only make,
    // model and the orientations are replaced.
    ImageProperties properties = packed.properties();
    if (!properties.tiff)
        properties.tiff = TiffProperties{};
    properties.tiff->make = setting->appleMake;
    properties.tiff->model = setting->appleModel;
    // The halves are found in the picture as shown, which is then written upright.
    const Image shown = upright(packed, packed.orientation());
    properties.orientation = 1;
    properties.tiff->orientation = 1;

    const bool opaque = isPng(*setting);
    // Code 11 puts the second half first. Split and merge use the same isVertical(), so the layout
    // itself does not change: 3840 x 1080 side by side stays side by side.
    const bool exchange = setting->handleCode == 11;
    // Stays empty when the split does not call back and when the merge gets an empty half, so one
    // test below covers both.
    Image picture;
    splitCGImage(shown, setting->isVertical(), [&](Image first, Image second) {
        picture = exchange ? mergedCGImage(second, first, setting->isVertical(), opaque)
                           : mergedCGImage(first, second, setting->isVertical(), opaque);
    });
    if (picture.isNull()) {
        complete(completion, engineError(SpatialEngineErrorCode::imageFormatInvalid));
        return;
    }
    complete(completion, writeSinglePicture(destination, picture, properties));
}

void ImageEncode::convertHEICImageWithSetting(std::shared_ptr<ImageSetting> setting, Completion completion) {
    auto files = openConversion(setting.get(), true, 2, completion);
    if (!files)
        return;
    const ImageSource& stereo = *files->source;
    ImageDestination& destination = *files->destination;
    const Image& left = files->pictures[0];
    const Image& right = files->pictures[1];
    // inverse swaps the eyes here and code 13 swaps them below, so with both in force each eye
    // keeps its place.
    const Image& a = setting->inverse ? right : left;
    const Image& b = setting->inverse ? left : right;

    // The source's container properties, with the pair as written here:
    // image 0 left, image 1 right.
    ImageContainerProperties container = stereo.containerProperties();
    // openFiles accepts only a source whose first group is a stereo pair, so front() exists.
    ImageContainerGroup& pair = container.groups.front();
    // A source may number its eyes differently, for example left 1 and right 0. The pictures are
    // added anew as 0 and 1, so the copied indices would name the wrong images.
    pair.leftIndex = 0;
    pair.rightIndex = 1;
    pair.index = {0, 1};
    container.primaryImage = 0;
    container.imageCount = 2;

    // Only the camera and group parts of this set are used, so empty Exif dictionaries will do;
    // the rest comes from the properties read with each eye.
    const StereoPropertySet set = makeStereoPropertySet(*setting, {}, {});
    ImageProperties leftProperties = left.properties();
    leftProperties.heif = set.left.heif;
    leftProperties.group = set.left.group;
    ImageProperties rightProperties = right.properties();
    rightProperties.heif = set.right.heif;
    rightProperties.group = set.right.group;

    const bool exchange = setting->handleCode == 13;
    destination.setProperties(container);
    // The pictures change places, their property sets do not: the group in leftProperties says
    // left eye, which has to be image 0.
    destination.addImage(exchange ? b : a, leftProperties);
    destination.addImage(exchange ? a : b, rightProperties);
    if (!destination.finalize().ok()) {
        complete(completion, finalizeFailed());
        return;
    }
    complete(completion, std::nullopt);
}

// Tests less than the conversions do: it ignores the image count and the eye indices, so a file
// accepted here can still be refused with 987. A file that does not open counts as not spatial.
bool ImageEncode::isSpatialImage(const std::string& url) const {
    auto source = ImageSource::open(url);
    if (!source.ok())
        return false;
    const auto& groups = source.value()->containerProperties().groups;
    return !groups.empty() && groups.front().type == ImageGroupType::StereoPair;
}

// --- Picture helpers ------------------------------------------------------------------

Image ImageEncode::mergedCGImage(const Image& image, const Image& image2, bool isVertical, bool opaque) {
    // One empty picture makes the whole result empty, which the conversions test for. The merged
    // picture gets no properties from its parts; callers pass theirs when they write it.
    if (image.isNull() || image2.isNull())
        return {};
    return Image(ImageOperations::merge(image.pixelBuffer(), image2.pixelBuffer(), isVertical, opaque));
}

// The callback runs at most once, before this returns, and not at all for an empty picture, so
// callers need their own way to notice that. A half that could not be made arrives as an empty
// Image.
void ImageEncode::splitCGImage(const Image& image, bool isVertical, const SplitCompletion& completion) {
    if (image.isNull() || !completion)
        return;
    auto [first, second] = ImageOperations::split(image.pixelBuffer(), isVertical);
    completion(first ? Image(first) : Image(), second ? Image(second) : Image());
}

// Keeps the source's properties, orientation included, where upright resets it. A caller that
// writes the result must supply the right orientation itself.
Image ImageEncode::rotatedImage180(const Image& image, bool opaque) {
    if (image.isNull())
        return {};
    return Image(ImageOperations::rotate180(image.pixelBuffer(), opaque), image.properties());
}

ExifDictionary ImageEncode::exifDictWithExifDic(const ExifDictionary& exif, int orientation) {
    ExifDictionary kept;
    for (std::string_view key : kStereoExifKeys)
        if (const auto found = exif.find(std::string(key)); found != exif.end())
            kept.insert(*found);
    kept["Orientation"] = double(orientation);
    return kept;
}

// Rebuilds the frame's entries as an ExifDictionary, so that they go through the same selection as
// a photo's. A frame without an orientation counts as 1.
ExifDictionary ImageEncode::exifDictWithDic(const PixelBufferAttachments& attachments) {
    ExifDictionary exif;
    for (const auto& [key, value] : attachments.exif)
        exif[key] = value;
    const auto orientation = attachments.exif.find("Orientation");
    return exifDictWithExifDic(exif, orientation != attachments.exif.end() ? int(orientation->second) : 1);
}

// A frame that is already BGRA is returned itself, not copied, so writing to the result would
// change the source. Null comes back both for null input and for a failed transfer, and callers
// need only one test.
PixelBufferRef ImageEncode::bgra(const PixelBufferRef& pixelBuffer) {
    if (!pixelBuffer || pixelBuffer->format() == PixelFormat::BGRA32)
        return pixelBuffer;
    auto converted = PixelBuffer::create(PixelFormat::BGRA32, pixelBuffer->width(), pixelBuffer->height());
    if (!m_context.transferImage(*pixelBuffer, *converted).ok())
        return nullptr;
    // The conversion makes a new buffer; without this copy, an orientation or Exif lookup on it
    // would not find the frame's entries.
    converted->attachments() = pixelBuffer->attachments();
    return converted;
}

Image ImageEncode::createCGImageFromCVPixelBuffer(const PixelBufferRef& pixelBuffer) {
    const PixelBufferRef source = bgra(pixelBuffer);
    if (!source)
        return {};
    // A copy: the source may be a work buffer that the next operation overwrites.
    return Image(ImageOperations::crop(source, Rect{0, 0, double(source->width()), double(source->height())}));
}

Image ImageEncode::createCGImageFromCVPixelBuffer(const PixelBufferRef& pixelBuffer, Size size) {
    const PixelBufferRef source = bgra(pixelBuffer);
    if (!source)
        return {};
    // Unlike the overload above, this keeps only the part with the shape of the wanted size. The
    // pixels are cut, not scaled to that size.
    const Rect rect =
        MetalHandle::calculateNewFrameWithSize(size, Rect{0, 0, double(source->width()), double(source->height())});
    return Image(ImageOperations::crop(source, rect));
}

// Zooms the picture by how far the lens centre lies from the middle row, then cuts it back to its
// own size. Calibration without a reference width, or one that gives no usable scale, returns the
// picture unchanged.
Image ImageEncode::calibrationImage(const Image& image, const CameraCalibrationData& calibrationData) {
    const double referenceWidth = calibrationData.intrinsicMatrixReferenceDimensions.width;
    const double referenceHeight = calibrationData.intrinsicMatrixReferenceDimensions.height;
    if (image.isNull() || !(referenceWidth > 0))
        return image;
    const double centreY = calibrationData.lensDistortionCenter.y;
    // With a 4000 x 3000 reference and the lens centre on row 1520 the scale is (4000 + 2 * 20) /
    // 4000 = 1.01. A centre on row 1500 gives 1, and nothing moves.
    const double scale = (referenceWidth + 2 * (centreY - referenceHeight * 0.5)) / referenceWidth;
    if (!(scale > 0) || !std::isfinite(scale))
        return image;
    const double width = image.width();
    const double height = image.height();
    const double scaledHeight = height * scale;
    // The cut is centred across and aligned with the bottom edge. At scale 1.01 a 4000 x 3000
    // picture becomes 4040 x 3030 and the crop starts at (20, 30), so row 1520 lands at 1535.2 -
    // 30 = 1505.2, close to the middle.
    const Rect crop{width * scale * 0.5 - width * 0.5, scaledHeight - height, width, height};
    return Image(ImageOperations::scaleAndCrop(image.pixelBuffer(), scale, scale, crop), image.properties());
}

Rect ImageEncode::videoCropBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor) const {
    return MetalHandle::videoCropBuffer(pixelBuffer, scaleFactor);
}

}  // namespace lumo
