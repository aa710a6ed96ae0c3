/*
 * Checks how an encoded photo becomes an upright pixel buffer of limited width, and which input is
 * refused. The awkward files are built in memory: an Exif block is spliced into a JPEG, and a PNG
 * is put together chunk by chunk so that its header can declare a huge size. `capWidth` is tested
 * directly on empty buffers, the rest through `loadImage` and `declaredSize`.
 */
#include "warp/PhotoLoader.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <zlib.h>

#include <cstring>

namespace lumo {
namespace {

// The extension selects the codec, so ".png" keeps the pixels exact while ".jpg" changes them
// slightly.
std::vector<uint8_t> encode(const cv::Mat& picture, const char* extension) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(cv::imencode(extension, picture, bytes));
    return bytes;
}

// A JPEG with an Exif block that says `orientation`.
std::vector<uint8_t> jpegWithOrientation(const cv::Mat& picture, uint16_t orientation) {
    std::vector<uint8_t> jpeg = encode(picture, ".jpg");
    const uint8_t tiff[] = {'I', 'I', 0x2a, 0, 8, 0, 0, 0,              // header, IFD at 8
                            1, 0,                                        // one entry
                            0x12, 0x01, 3, 0, 1, 0, 0, 0,                // Orientation, SHORT, 1
                            uint8_t(orientation), uint8_t(orientation >> 8), 0, 0,
                            0, 0, 0, 0};                                 // no next IFD
    std::vector<uint8_t> segment = {0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), std::begin(tiff), std::end(tiff));
    // The length field counts itself and the payload but not the two marker bytes: 10 + 26 bytes
    // make 36, so 34 is written, high byte first. The Exif data inside is little-endian, as its
    // "II" says.
    const size_t length = segment.size() - 2;
    segment[2] = uint8_t(length >> 8);
    segment[3] = uint8_t(length);
    // The first two bytes of a JPEG are its start marker, and the Exif segment goes right after
    // them.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Writes the four parts of a PNG chunk: length, type, data and checksum, with the numbers in
// big-endian order. The length counts the data alone, while the checksum covers type and data,
// hence the joined `typed` buffer. An empty chunk such as IEND has length 0 but still a checksum.
// `type` must have at least four characters.
void appendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    const uint32_t length = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(uint8_t(length >> shift));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    const uint32_t crc = uint32_t(crc32(0, typed.data(), uInt(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(uint8_t(crc >> shift));
}

// A PNG of 30000 x 30000 black pixels: a few kilobytes that would decode to
// 2.7 GB.
std::vector<uint8_t> decompressionBombPng() {
    const uint32_t side = 30000;
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    std::vector<uint8_t> header;
    for (uint32_t value : {side, side})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(uint8_t(value >> shift));
    // Bit depth 8 and colour type 2 (RGB), then the standard compression and filter methods and no
    // interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    std::vector<uint8_t> rows(size_t(side) * 3 + 1, 0);
    // The buffer starts at zlib's worst-case size and is cut to what was really written, so the
    // chunk length comes out right.
    std::vector<uint8_t> compressed(compressBound(uLong(rows.size())));
    uLongf compressedSize = uLongf(compressed.size());
    compress2(compressed.data(), &compressedSize, rows.data(), uLong(rows.size()), 9);
    compressed.resize(compressedSize);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

TEST(PhotoLoaderTest, CapsTheWidthAndCropsToAnEvenHeight) {
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    // The width alone is capped: 3024 x 4032 stays as it is. A scaled height loses its fraction
    // and then drops to an even number: 1000 * 3840 / 3841 is 999.7, then 999, then 998. Photos
    // that need no scaling keep an odd height, such as 2161.
    const std::vector<Case> cases = {
        {5000, 3000, 3840, 2304}, {4000, 3001, 3840, 2880}, {3840, 2161, 3840, 2161},
        {3840, 7, 3840, 7},       {3024, 4032, 3024, 4032}, {3841, 1000, 3840, 998},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << row.width << " x " << row.height);
        PixelBufferRef picture = PixelBuffer::create(PixelFormat::BGRA32, row.width, row.height);
        PixelBufferRef capped = PhotoLoader::capWidth(picture);
        ASSERT_TRUE(capped);
        EXPECT_EQ(capped->width(), row.expectedWidth);
        EXPECT_EQ(capped->height(), row.expectedHeight);
        if (row.width <= PhotoLoader::kMaxWidth) {
            // Compares the references, not the pixels: a photo within the limit comes back as the
            // same buffer.
            EXPECT_EQ(capped, picture);
        }
    }
}

TEST(PhotoLoaderTest, AppliesTheExifOrientation) {
    // Stored 300 x 200 with a red block at the top left; orientation 6 shows
    // it turned a quarter clockwise: 200 x 300 with the block at the top right.
    cv::Mat stored(200, 300, CV_8UC3, cv::Scalar(128, 128, 128));
    stored(cv::Rect(0, 0, 40, 40)).setTo(cv::Scalar(0, 0, 255));
    const std::vector<uint8_t> jpeg = jpegWithOrientation(stored, 6);
    Result<PixelBufferRef> upright = PhotoLoader::loadImage(jpeg);
    ASSERT_TRUE(upright.ok()) << upright.error().description;
    ASSERT_EQ(upright.value()->width(), 200);
    ASSERT_EQ(upright.value()->height(), 300);
    // 15 pixels in from both edges is well inside the 40-pixel block, clear of the blur that JPEG
    // leaves at its borders.
    const uint8_t* topRight = upright.value()->row(0, 15) + (200 - 15) * 4;
    EXPECT_GT(topRight[2], 200);
    EXPECT_LT(topRight[0], 60);
    const uint8_t* topLeft = upright.value()->row(0, 15) + 15 * 4;
    // If the orientation were ignored the red block would still be here, so grey at this corner
    // proves the turn.
    EXPECT_NEAR(topLeft[2], 128, 10);
}

TEST(PhotoLoaderTest, RefusesBadAndHostileData) {
    const std::vector<uint8_t> bomb = decompressionBombPng();
    EXPECT_LT(bomb.size(), 200u * 1024);
    // The size is taken from what the file declares about itself, so a tiny file can be recognised
    // as a huge picture.
    EXPECT_EQ(PhotoLoader::declaredSize(bomb), (std::pair<uint32_t, uint32_t>{30000, 30000}));
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    const std::string text = "this is not an image";
    std::vector<uint8_t> truncated = encode(cv::Mat(64, 64, CV_8UC3, cv::Scalar(1, 2, 3)), ".png");
    truncated.resize(truncated.size() / 2);
    const std::vector<Case> cases = {
        {"decompression bomb", bomb},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"empty", {}},
        {"truncated PNG", truncated},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Result<PixelBufferRef> picture = PhotoLoader::loadImage(row.data);
        ASSERT_FALSE(picture.ok());
        // All four kinds of bad data must end in the same error kind, so a caller can treat them
        // alike as a fault of the input.
        EXPECT_EQ(picture.error().kind, ErrorKind::InvalidInput);
    }
}

}  // namespace
}  // namespace lumo
