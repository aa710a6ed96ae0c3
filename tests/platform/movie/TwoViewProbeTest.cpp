/*
 * Checks how a movie is judged to hold two views: by the number of views the decoder reports, or
 * by a 'vexu' box in the file. Each test makes a small file in a directory of its own, asks for
 * the two signs separately and, where the movie opens, for the joint verdict. The byte helpers at
 * the top walk and patch the box structure, so that a movie with one coded view can be given the
 * box by hand.
 */
#include "movie/TwoViewProbe.h"

#include "movie/LocalMovieInput.h"
#include "support/StereoSourceMovies.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace lumo;

namespace {

// Two tiny frames are enough, since the tests look at stream parameters and boxes and not at
// pictures.
test::SourceMovieOptions smallMovie() {
    test::SourceMovieOptions options;
    options.eyeWidth = 64;
    options.eyeHeight = 64;
    options.frameCount = 2;
    options.toneOnsetSeconds = -1;
    return options;
}

// Each byte goes through uint8_t because char may be signed: 0xff would otherwise widen to
// 0xffffffff and spoil the higher bytes. The caller makes sure four bytes are there.
uint32_t be32(const std::string& bytes, size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

void putBe32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char((value >> (24 - 8 * i)) & 0xff);
}

// The offset of the first child of type `type` among the boxes in [begin, end).
size_t childAt(const std::string& bytes, size_t begin, size_t end, const char* type) {
    for (size_t at = begin; at + 8 <= end;) {
        const uint32_t size = be32(bytes, at);
        if (bytes.compare(at + 4, 4, type) == 0)
            return at;
        // A size below 8 cannot even cover the box's own header, and a size of 0 would keep the
        // loop on the same spot for ever.
        if (size < 8)
            break;
        at += size;
    }
    return std::string::npos;
}

// Adds a minimal 'vexu' (eyes/stri: both eyes present) to the first video
// sample entry of a movie whose 'moov' follows its samples, growing every
// box on the way. Returns false when the file is not laid out so.
bool addViewExtensionBox(const std::string& path) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t moov = childAt(bytes, 0, bytes.size(), "moov");
    const size_t mdat = childAt(bytes, 0, bytes.size(), "mdat");
    // The sample tables hold offsets from the start of the file. With the samples ahead of the
    // 'moov', growing it moves none of them and the offsets stay right.
    if (moov == std::string::npos || mdat == std::string::npos || moov < mdat)
        return false;
    // Collects the start of every box around the place of insertion, from the outside in, as each
    // of their sizes has to grow.
    std::vector<size_t> chain{moov};
    size_t at = moov;
    for (const char* type : {"trak", "mdia", "minf", "stbl", "stsd"}) {
        at = childAt(bytes, at + 8, at + be32(bytes, at), type);
        if (at == std::string::npos)
            return false;
        chain.push_back(at);
    }
    const size_t entry = at + 16;  // stsd: header, version and flags, entry count
    chain.push_back(entry);
    // The length is given because the text holds zero bytes, at which a plain string would end.
    // The sizes nest: 8 + 4 + 1 = 13 for 'stri', 8 + 13 = 21 for 'eyes', 8 + 21 = 29 for 'vexu'.
    const std::string stri("\0\0\0\x0d" "stri" "\0\0\0\0" "\x03", 13);
    const std::string eyes = std::string("\0\0\0\x15" "eyes", 8) + stri;
    const std::string vexu = std::string("\0\0\0\x1d" "vexu", 8) + eyes;
    // The end of the sample entry, worked out before the loop below raises its size; afterwards it
    // would be 29 bytes too far.
    const size_t insertAt = entry + be32(bytes, entry);
    for (size_t box : chain)
        putBe32(bytes, box, be32(bytes, box) + uint32_t(vexu.size()));
    bytes.insert(insertAt, vexu);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

// Returns a negative error code when there is no video stream, so callers check the index before
// using it.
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
    // The file has no 'vexu', so the decoder's count alone must be enough for the verdict.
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
    // Both eyes share one picture here, so the decoder sees no second view; a count of 0 is
    // accepted as well as 1.
    EXPECT_LE(TwoViewProbe::decoderViewCount(*opened.value()->streams[stream]->codecpar), 1);
    EXPECT_FALSE(TwoViewProbe::isTwoView(*opened.value(), stream, path));
}

TEST(TwoViewProbeTest, AViewExtensionBoxAloneMakesTwoView) {
    test::TemporaryDirectory directory;
    const std::string path = directory.file("marked.mov");
    ASSERT_EQ(test::makeSourceMovie(path, test::StereoLayout::HalfSideBySide, smallMovie()), "");
    // The box has to be in place before the movie is opened below.
    ASSERT_TRUE(addViewExtensionBox(path));
    EXPECT_TRUE(TwoViewProbe::hasViewExtensionBox(path));
    auto opened = LocalMovieInput::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    const int stream = firstVideoStream(*opened.value());
    ASSERT_GE(stream, 0);
    EXPECT_LE(TwoViewProbe::decoderViewCount(*opened.value()->streams[stream]->codecpar), 1);
    EXPECT_TRUE(TwoViewProbe::isTwoView(*opened.value(), stream, path));
}

TEST(TwoViewProbeTest, BoxWalkSurvivesBrokenFiles) {
    test::TemporaryDirectory directory;
    const std::string path = directory.file("broken.mov");
    // A 'moov' that claims more bytes than the file has, then one of size 1 with no 64-bit size.
    const unsigned char bytes[] = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'q', 't', ' ', ' ', 0, 0, 0, 0,
                                   0, 0, 0, 0,    0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0,
                                   0xff, 0xff, 0xff, 0xff, 'm', 'o', 'o', 'v', 0, 0, 0, 0x10, 't', 'r', 'a', 'k'};
    // The 'ftyp' fills 32 bytes, so the walk arrives at the 'moov'. The file is only 48 bytes
    // long, and the 'trak' inside claims 16 bytes where 8 are left.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    EXPECT_FALSE(TwoViewProbe::hasViewExtensionBox(path));
    EXPECT_FALSE(TwoViewProbe::hasViewExtensionBox(directory.file("missing.mov")));
}

}  // namespace
