/*
 * Packs a left and a right view into one two-image HEIC and describes them as a stereo pair. The
 * pairing is stated twice: once for the container, by image index, and once in each image's own
 * properties, by eye. writeStereoHEIC sets the container properties, adds the views left first,
 * and finalizes last. Failures at any of these stages come back through heicError, which puts them
 * in the writer's own error domain. defaultOutputURL only picks an unused path; it neither creates
 * nor writes the file.
 */
#include "warp/StereoHeicWriter.h"

#include "files/StandardPaths.h"
#include "image/ImageDestination.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace lumo {

namespace {

constexpr std::array<double, 9> kIntrinsics{2016, 0, 2016, 0, 2016, 1512, 0, 0, 1};

// Code 1 means the views themselves were rejected, so it is the caller's input error; the other
// codes concern the destination and count as I/O errors.
Error heicError(int code, const char* text) {
    return Error{code == 1 ? ErrorKind::InvalidInput : ErrorKind::Io, StereoHeicWriter::kErrorDomain, code, text};
}

// The two eyes differ only in the camera's x position and in the eye named by the group.
// Orientation 1 means the pixels are shown as stored, so the views must already be upright.
ImageProperties eyeProperties(StereoView eye) {
    ImageProperties properties;
    properties.orientation = 1;
    properties.primaryImage = true;
    properties.depth = 8;
    CameraExtrinsics extrinsics;
    extrinsics.coordinateSystemId = 0;
    extrinsics.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    extrinsics.positionMillimetres = std::array<double, 3>{
        eye == StereoView::Right ? StereoHeicWriter::kRightCameraPositionMillimetres : 0.0, 0.0, 0.0};
    HeifCameraProperties camera;
    camera.extrinsics = extrinsics;
    camera.model = CameraModel{kIntrinsics, CameraModelType::SimplifiedPinhole};
    properties.heif = camera;
    properties.makerApple = {{"54", 5048}, {"25", 0}, {"76", 1}};
    ImageGroupMembership group;
    group.type = ImageGroupType::StereoPair;
    group.eye = eye;
    group.index = {0, 1};
    group.baselineMicrometers = 0;
    group.disparityAdjustment = 0;
    properties.group = group;
    return properties;
}

bool usable(const PixelBufferRef& view) {
    return view && view->format() == PixelFormat::BGRA32 && view->width() > 0 && view->height() > 0;
}

}  // namespace

Status StereoHeicWriter::writeStereoHEIC(const PixelBufferRef& left, const PixelBufferRef& right,
                                         const std::string& path) {
    // The count of 2 has to agree with container.imageCount and with the two addImage calls below.
    Result<std::unique_ptr<ImageDestination>> destination = ImageDestination::create(path, "public.heic", 2);
    if (!destination.ok())
        return heicError(0, "Failed to create image destination");

    ImageContainerProperties container;
    ImageContainerGroup pair;
    pair.type = ImageGroupType::StereoPair;
    // These indices refer to the order in which the loop below adds the views, so changing one
    // without the other would swap the eyes.
    pair.leftIndex = 0;
    pair.rightIndex = 1;
    pair.disparityAdjustment = 0;
    pair.index = {0, 1};
    container.groups.push_back(pair);
    container.primaryImage = 0;
    container.animationLoopCount = 0;
    container.imageCount = 2;
    destination.value()->setProperties(container);

    const PixelBufferRef* views[2] = {&left, &right};
    for (int index = 0; index < 2; ++index) {
        const PixelBufferRef& view = *views[index];
        // The left view is checked on the first pass, so it is known to be non-null when the right
        // view's size is compared with it. A bad right view returns after the left was added but
        // before finalize.
        if (!usable(view) || (index == 1 && (view->width() != left->width() || view->height() != left->height())))
            return heicError(1, "Failed to create CGImage");
        destination.value()->addImage(
            Image(view), eyeProperties(index == 0 ? StereoView::Left : StereoView::Right));
    }
    if (!destination.value()->finalize().ok())
        return heicError(2, "Failed to finalize image destination");
    return {};
}

std::string StereoHeicWriter::defaultOutputURL() {
    const QDir directory(temporaryPath());
    const QString seconds = QString::number(QDateTime::currentSecsSinceEpoch());
    // The random part is 32 bits written as eight hex digits padded with zeros, so 255 becomes
    // 000000ff. A name already taken leads to a new draw with the same seconds value.
    for (;;) {
        const QString name = QStringLiteral("image_%1_%2.heic")
                                 .arg(seconds)
                                 .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        const QString path = directory.filePath(name);
        if (!QFileInfo::exists(path))
            return path.toStdString();
    }
}

}  // namespace lumo
