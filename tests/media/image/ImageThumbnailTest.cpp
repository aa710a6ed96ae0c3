/*
 * Turns a tiny picture through all eight EXIF orientations, with the thumbnail code and with the
 * image operations, and demands identical pixels from both.
 */
#include "image/ImageThumbnail.h"

#include "image/ImageOperations.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Every pixel of a 3 x 2 picture different, so any wrong turn or mirror shows.
QImage asymmetricPicture() {
    QImage image(3, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(40 * x + 10, 100 * y + 20, 7));
    return image;
}

TEST(ImageThumbnailTest, OrientationsTurnAsTheEnginesOwnOperations) {
    const QImage stored = asymmetricPicture();
    auto buffer = PixelBuffer::create(PixelFormat::BGRA32, stored.width(), stored.height());
    // Copied row by row, since the two images may pad their rows differently.
    for (int y = 0; y < stored.height(); ++y)
        std::memcpy(buffer->row(0, y), stored.constScanLine(y), size_t(stored.width()) * 4);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const PixelBufferRef upright = ImageOperations::applyOrientation(buffer, orientation);
        // Brought back to four bytes a pixel, as the turn may return another format and the rows
        // are compared as raw memory.
        const QImage ours = ImageThumbnail::oriented(stored, orientation).convertToFormat(QImage::Format_ARGB32);
        // Sizes are asserted first: with a wrong size the row comparison could read past the end.
        ASSERT_EQ(ours.width(), upright->width());
        ASSERT_EQ(ours.height(), upright->height());
        for (int y = 0; y < ours.height(); ++y)
            EXPECT_EQ(std::memcmp(ours.constScanLine(y), upright->row(0, y), size_t(ours.width()) * 4), 0)
                << "row " << y;
    }
}

}  // namespace
}  // namespace lumo
