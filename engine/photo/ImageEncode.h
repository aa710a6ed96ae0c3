#pragma once

#include "media/CameraCalibrationData.h"
#include "media/Error.h"
#include "media/Geometry.h"
#include "image/Image.h"
#include "image/ImageProperties.h"
#include "facade/ImageSetting.h"
#include "media/PixelBuffer.h"
#include "codec/PixelTransferSession.h"
#include "media/SampleBuffer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumo {

class MetalHandle;

// Stereo photos: writes a left and a right picture into one HEIC with a
// stereo-pair group, camera models and positions, Exif and TIFF entries
// (from two photos, two camera buffers, or a left and a right buffer), and
// converts photos between stereo HEIC and side-by-side or over-under
// pictures in HEIC, JPEG or PNG.
//
// In every stereo photo written here the left-eye entry of the stereo-pair
// group is the left-eye picture: image 0 holds the left eye and carries the
// left-eye properties, image 1 the right eye. `inverse` exchanges the eyes
// (the pictures trade places; the group and the property sets stay).
//
// Every operation runs on the caller's queue and ends with one call of its
// completion there: nothing on success, else an engine error (986, 987,
// 989, 990).
class ImageEncode {
public:
    using Completion = std::function<void(std::optional<Error> error)>;
    using SplitCompletion = std::function<void(Image first, Image second)>;

    // Works with the engine's shared frame stage.
    ImageEncode();
    explicit ImageEncode(MetalHandle& metalHandle);
    ImageEncode(const ImageEncode&) = delete;
    ImageEncode& operator=(const ImageEncode&) = delete;

    // --- Stereo photo writer ------------------------------------------------

    // An ultra-wide photo (left eye; zoomed to the wide camera's field
    // through its clean-aperture region) and a wide photo (right eye).
    void creatDualWideHEICUltraWide(const Image& ultraWideImage, const Image& wideAngleImage,
                                    std::shared_ptr<ImageSetting> setting, Completion completion);
    // A telephoto photo (left eye) and a wide photo (right eye), the wide one
    // zoomed to the telephoto's field from the two calibrations.
    void creatDualHEICTelephoto(const Image& telephotoImage, const CameraCalibrationData& telephotoData,
                                const Image& wideAngleImage, const CameraCalibrationData& wideAngleData,
                                std::shared_ptr<ImageSetting> setting, Completion completion);
    // An ultra-wide frame (left eye, zoomed through the frame stage) and a
    // wide frame (right eye).
    void creatDualWideHEICUltraWide(SampleBufferRef ultraWideBuffer, SampleBufferRef wideAngleBuffer,
                                    std::shared_ptr<ImageSetting> setting, Completion completion);
    // A left and a right frame of the diagonal lens pair, turned by the
    // setting's rotateAngle through the frame stage.
    void encodeStereoImageWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer,
                                         std::shared_ptr<ImageSetting> imageSetting, Completion completion);

    // --- Photo layout converter ----------------------------------------------

    // handleCode 4: stereo photo to one packed picture of the layout hsbsCode.
    void convertSBSWithSetting(std::shared_ptr<ImageSetting> setting, Completion completion);
    // handleCode 5: packed picture (hsbsCode) to stereo photo.
    void convertHEICWithSetting(std::shared_ptr<ImageSetting> setting, Completion completion);
    // handleCode 10 (eyes kept) and 11 (eyes exchanged): packed to packed.
    void convertSBSImageWithSetting(std::shared_ptr<ImageSetting> setting, Completion completion);
    // handleCode 12 (eyes kept) and 13 (eyes exchanged): stereo to stereo.
    void convertHEICImageWithSetting(std::shared_ptr<ImageSetting> setting, Completion completion);

    // Whether the file's first image group is a stereo pair (NO for a file
    // that cannot be opened).
    bool isSpatialImage(const std::string& url) const;

    // --- Picture helpers -------------------------------------------------------

    // `image` left of (or above) `image2`, each at its own size; null when
    // either is missing.
    static Image mergedCGImage(const Image& image, const Image& image2, bool isVertical, bool opaque);
    // The halves of a picture (left/right, or top/bottom when vertical; an
    // odd last column or row is dropped), first half first. Nothing happens
    // for a null image.
    static void splitCGImage(const Image& image, bool isVertical, const SplitCompletion& completion);
    // The picture turned by half a turn; null in gives null.
    static Image rotatedImage180(const Image& image, bool opaque);

    // The Exif entries a stereo photo keeps, plus "Orientation".
    static ExifDictionary exifDictWithExifDic(const ExifDictionary& exif, int orientation);
    // The same from a frame's attachments (orientation 1 when absent).
    static ExifDictionary exifDictWithDic(const PixelBufferAttachments& attachments);

    // A picture of the whole buffer (converted to BGRA when it is not).
    Image createCGImageFromCVPixelBuffer(const PixelBufferRef& pixelBuffer);
    // The buffer's centred part of `size`'s aspect (the whole buffer when
    // the aspects agree).
    Image createCGImageFromCVPixelBuffer(const PixelBufferRef& pixelBuffer, Size size);
    // The picture enlarged by the calibration's lens-centre offset and
    // cropped back to its size. Nothing in the system calls it.
    static Image calibrationImage(const Image& image, const CameraCalibrationData& calibrationData);
    // The centred crop of a zoom by `scaleFactor`. Nothing in the system calls it.
    Rect videoCropBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor) const;

private:
    struct StereoPropertySet;

    StereoPropertySet makeStereoPropertySet(const ImageSetting& setting, ExifDictionary leftExif,
                                            ExifDictionary rightExif) const;
    // The orientation entries the two buffer entry points add, from the
    // first and the second buffer's attachments, each only when found; the
    // left set's own entry is the caller's.
    static void addBufferOrientations(StereoPropertySet& set, std::optional<int> first, std::optional<int> second);
    // Creates the destination, adds the left-eye and right-eye pictures
    // with their sets and finalises.
    std::optional<Error> writeStereoPhoto(const ImageSetting& setting, const Image& leftEyePicture,
                                          const Image& rightEyePicture, const StereoPropertySet& properties) const;
    PixelBufferRef bgra(const PixelBufferRef& pixelBuffer);

    MetalHandle& m_metalHandle;
    PixelTransferSession m_context;  // renders frames of other formats to BGRA
};

}  // namespace lumo
