#include "movie/TwoViewProbe.h"

#include "movie/LocalMovieInput.h"
#include "support/StereoSourceMovies.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace lumo;

namespace {

test::SourceMovieOptions smallMovie() {
    test::SourceMovieOptions options;
    options.eyeWidth = 64;
    options.eyeHeight = 64;
    options.frameCount = 2;
    options.toneOnsetSeconds = -1;
    return options;
}

int firstVideoStream(AVFormatContext& input) {
    return av_find_best_stream(&input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
}

TEST(TwoViewProbeTest, ToolMadeTwoViewMovieCountsByTheDecodersViews) {
    test::TemporaryDirectory directory;
    const std::string path = directory.file("two-view.mov");
    ASSERT_EQ(test::makeSourceMovie(path, test::StereoLayout::TwoView, smallMovie()), "");
    auto opened = LocalMovieInput::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    const int stream = firstVideoStream(*opened.value());
    ASSERT_GE(stream, 0);
    EXPECT_EQ(TwoViewProbe::decoderViewCount(*opened.value()->streams[stream]->codecpar), 2);
    EXPECT_FALSE(TwoViewProbe::hasViewExtensionBox(path)) << "the tools write no 'vexu'";
    EXPECT_TRUE(TwoViewProbe::isTwoView(*opened.value(), stream, path));
}

TEST(TwoViewProbeTest, PackedHevcMovieIsOneView) {
    test::TemporaryDirectory directory;
    const std::string path = directory.file("packed.mov");
    ASSERT_EQ(test::makeSourceMovie(path, test::StereoLayout::FullSideBySide, smallMovie()), "");
    auto opened = LocalMovieInput::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    const int stream = firstVideoStream(*opened.value());
    ASSERT_GE(stream, 0);
    EXPECT_LE(TwoViewProbe::decoderViewCount(*opened.value()->streams[stream]->codecpar), 1);
    EXPECT_FALSE(TwoViewProbe::isTwoView(*opened.value(), stream, path));
}

TEST(TwoViewProbeTest, BoxWalkSurvivesBrokenFiles) {
    test::TemporaryDirectory directory;
    const std::string path = directory.file("broken.mov");
    // A 'moov' that claims more bytes than the file has, then one of size 1 with no 64-bit size.
    const unsigned char bytes[] = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'q', 't', ' ', ' ', 0, 0, 0, 0,
                                   0, 0, 0, 0,    0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0,
                                   0xff, 0xff, 0xff, 0xff, 'm', 'o', 'o', 'v', 0, 0, 0, 0x10, 't', 'r', 'a', 'k'};
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    EXPECT_FALSE(TwoViewProbe::hasViewExtensionBox(path));
    EXPECT_FALSE(TwoViewProbe::hasViewExtensionBox(directory.file("missing.mov")));
}

}  // namespace
