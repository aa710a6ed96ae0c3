/*
 * Writes a 400 by 200 photo marked with orientation 6 in three file types, opens each through
 * ImageSource and checks that the thumbnail is turned upright, shrunk to the asked longest side
 * and red in the expected corner. The probe points lie well inside their quarters and the colour
 * limits are loose, so lossy coding does not upset the result.
 */
#include "image/ImageSource.h"

#include "support/PhotoFixtures.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

bool isRed(const PixelBuffer& buffer, int x, int y) {
    const uint8_t* pixel = buffer.row(0, y) + x * 4;  // B, G, R, A
    return pixel[2] > 200 && pixel[1] < 60 && pixel[0] < 60;
}

TEST(ImageSourceThumbnailTest, UprightAndReducedFromEveryType) {
    test::TemporaryDirectory directory;
    for (const char* type : {"public.heic", "public.jpeg", "public.png"}) {
        SCOPED_TRACE(type);
        test::PhotoFixtureOptions options;
        options.typeIdentifier = type;
        options.width = 400;
        options.height = 200;
        options.orientation = 6;  // a quarter turn clockwise to show it
        // Skipping 7 characters drops "public.", so "public.heic" gives the file name
        // "turned-heic".
        const std::string path = directory.file(std::string("turned-") + (type + 7));
        ASSERT_EQ(test::writePhotoFixture(path, options), "");
        auto source = ImageSource::open(path);
        ASSERT_TRUE(source.ok()) << source.error().description;
        auto small = source.value()->uprightThumbnailAtIndex(0, 100);
        ASSERT_TRUE(small.ok()) << small.error().description;
        // The quarter turn makes 400 by 200 into 200 by 400; bringing the longer side to 100
        // divides both by 4.
        EXPECT_EQ(small.value()->width(), 50);
        EXPECT_EQ(small.value()->height(), 100);
        // The stored top-left quarter is red; turned upright it is top-right.
        EXPECT_TRUE(isRed(*small.value(), 40, 10));
        EXPECT_FALSE(isRed(*small.value(), 10, 10));
        EXPECT_FALSE(isRed(*small.value(), 40, 90));
        // Never enlarged; a size of nothing refused.
        EXPECT_EQ(source.value()->uprightThumbnailAtIndex(0, 1000).value()->height(), 400);
        EXPECT_FALSE(source.value()->uprightThumbnailAtIndex(0, 0).ok());
        EXPECT_FALSE(source.value()->uprightThumbnailAtIndex(1, 100).ok());
    }
}

}  // namespace
}  // namespace lumo
