/*
 * Generates small movies and checks the BGRA picture that MovieThumbnailGenerator::firstFrame
 * makes of them in a 240 x 240 box. The tests cover size, orientation, a frame too large to
 * accept, and inputs without video. Sizes and rotations come from tables, with a movie written for
 * each row.
 */
#include "movie/MovieThumbnailGenerator.h"

#include "support/RawVideoMovies.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace lumo;

namespace {

TEST(MovieThumbnailGeneratorTest, FitsTheBoxKeepingTheAspectAndNeverEnlarges) {
    test::TemporaryDirectory directory;
    const struct {
        int width;
        int height;
        int rotation;
        int expectedWidth;
        int expectedHeight;
    } cases[] = {
        {256, 128, 0, 240, 120},  {128, 256, 0, 120, 240}, {256, 128, -90, 120, 240},
        {256, 128, 180, 240, 120}, {64, 32, 0, 64, 32},
    };
    // 256 x 128 scales by 240/256 to 240 x 120. A quarter turn swaps the sides before fitting,
    // giving 120 x 240, while 64 x 32 already fits and keeps its size.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " turned " + std::to_string(c.rotation));
        test::RawVideoMovieOptions options;
        options.width = c.width;
        options.height = c.height;
        options.displayRotation = c.rotation;
        options.frameCount = 1;
        // The row's index in the table gives each movie a name of its own.
        const std::string path = directory.file("movie" + std::to_string(&c - cases) + ".mov");
        ASSERT_EQ(test::makeRawVideoMovie(path, options), "");
        auto thumbnail = MovieThumbnailGenerator::firstFrame(path, 240, 240);
        ASSERT_TRUE(thumbnail.ok()) << thumbnail.error().description;
        EXPECT_EQ(thumbnail.value().width, c.expectedWidth);
        EXPECT_EQ(thumbnail.value().height, c.expectedHeight);
        // Four bytes a pixel with no padding at the row ends: 240 x 120 gives 115200 bytes.
        EXPECT_EQ(thumbnail.value().bgra.size(), size_t(c.expectedWidth) * size_t(c.expectedHeight) * 4);
    }
}

TEST(MovieThumbnailGeneratorTest, UprightUnderEveryQuarterTurn) {
    test::TemporaryDirectory directory;
    // Top half white, bottom half black as stored.
    test::RawVideoMovieOptions options;
    options.width = 64;
    options.height = 64;
    options.frameCount = 1;
    // The loops write blue, green and red and leave the fourth byte of each pixel as it was.
    options.paint = [](int, std::vector<uint8_t>& bgra) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                for (int c = 0; c < 3; ++c)
                    bgra[(size_t(y) * 64 + size_t(x)) * 4 + size_t(c)] = y < 32 ? 255 : 0;
    };
    // Where the white half shows once the display matrix is applied (counter-clockwise degrees).
    const struct {
        int rotation;
        int whiteX;
        int whiteY;
        int blackX;
        int blackY;
    } cases[] = {
        {0, 32, 8, 32, 56}, {90, 8, 32, 56, 32}, {180, 32, 56, 32, 8}, {270, 56, 32, 8, 32},
    };
    // A turn of 90 moves the white top half to the left, so (8, 32) is white and (56, 32) black.
    // The points lie well away from the edge between the halves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        options.displayRotation = c.rotation;
        const std::string path = directory.file("turned" + std::to_string(c.rotation) + ".mov");
        ASSERT_EQ(test::makeRawVideoMovie(path, options), "");
        auto thumbnail = MovieThumbnailGenerator::firstFrame(path, 240, 240);
        ASSERT_TRUE(thumbnail.ok()) << thumbnail.error().description;
        const auto& t = thumbnail.value();
        // The picture is black and white, so one channel is enough; offset 1 is green in BGRA.
        auto green = [&](int x, int y) { return int(t.bgra[(size_t(y) * size_t(t.width) + size_t(x)) * 4 + 1]); };
        // The limits leave room for what encoding and colour conversion do to 255 and 0.
        EXPECT_GT(green(c.whiteX, c.whiteY), 215);
        EXPECT_LT(green(c.blackX, c.blackY), 40);
    }
}

TEST(MovieThumbnailGeneratorTest, AnOversizedFrameIsRefusedBeforeDecoding) {
    test::TemporaryDirectory directory;
    test::RawVideoMovieOptions options;
    options.frameCount = 1;
    const std::string path = directory.file("huge.mov");
    ASSERT_EQ(test::makeRawVideoMovie(path, options), "");
    // The sample entry now claims 65535 x 65535 pixels.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t type = bytes.find("avc1");
    ASSERT_NE(type, std::string::npos);
    // The match is on the box type, so 4 bytes back is the box start. The header takes 8 bytes and
    // 24 more precede the width. Width and height are two bytes each, so four 0xff bytes set both
    // to 65535.
    const size_t widthAt = type - 4 + 8 + 24;
    for (size_t i = 0; i < 4; ++i)
        bytes[widthAt + i] = char(0xff);
    // The temporary stream closes at the end of this statement, so the patched bytes are in the
    // file before it is read.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    auto thumbnail = MovieThumbnailGenerator::firstFrame(path, 240, 240);
    ASSERT_FALSE(thumbnail.ok());
    EXPECT_EQ(thumbnail.error().kind, ErrorKind::InvalidInput);
    EXPECT_NE(thumbnail.error().description.find("65535 x 65535"), std::string::npos) << thumbnail.error().description;
}

TEST(MovieThumbnailGeneratorTest, NoVideoOrNoFile) {
    test::TemporaryDirectory directory;
    EXPECT_FALSE(MovieThumbnailGenerator::firstFrame(directory.file("missing.mov"), 240, 240).ok());
    // A valid media file without a video stream must be refused as well, not just a missing one.
    const std::string wav = directory.file("tone.wav");
    ASSERT_TRUE(test::writeToneWav(wav, 0.1, 0, 44100));
    auto thumbnail = MovieThumbnailGenerator::firstFrame(wav, 240, 240);
    ASSERT_FALSE(thumbnail.ok());
    EXPECT_EQ(thumbnail.error().kind, ErrorKind::InvalidInput);
}

}  // namespace
