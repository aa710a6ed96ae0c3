#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace lumo {

// Small upright pictures of image files for lists and cards. The picture's
// declared size is checked before anything is decoded, so a file that
// claims an enormous picture costs nothing.
class ImageThumbnail {
public:
    ImageThumbnail() = delete;

    // Pictures larger than this are not decoded for a thumbnail.
    static constexpr qint64 kMaxSourcePixels = qint64(1) << 27;
    static constexpr int kMaxSourceSide = 1 << 15;

    // The file's first picture, turned and mirrored as the file says, its
    // longer side scaled down to at most `maxPixelSize` (never up). HEIC
    // through libheif, JPEG and PNG through Qt's readers (JPEG decoded at a
    // reduced scale where it can be), the orientation always from our own
    // reading of the file's properties. Nothing when the file is no such
    // picture, cannot be decoded or declares a picture above the limits.
    static std::optional<QImage> make(const QString& path, int maxPixelSize);

    // A picture turned and mirrored upright for an Exif orientation (1 to 8;
    // others leave it as it is).
    static QImage oriented(const QImage& image, int orientation);
};

}  // namespace lumo
