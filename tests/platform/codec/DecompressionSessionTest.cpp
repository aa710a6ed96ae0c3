// The decompression session refuses codecs it has no decoder for and
// samples that are not compressed video; decoding proper is tried on real
// movies with the sample buffer generator.

#include "codec/DecompressionSession.h"

#include <gtest/gtest.h>

namespace {

using namespace lumo;

TEST(DecompressionSession, RefusesUnknownCodecsAndSamplesThatAreNotCompressedVideo) {
    VideoFormatDescription unknown;
    unknown.codecType = "jpeg";
    const auto refused = DecompressionSession::create(unknown, DecompressionSettings{});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ErrorKind::Unsupported);

    VideoFormatDescription hevc;
    hevc.codecType = "hvc1";
    auto session = DecompressionSession::create(hevc, DecompressionSettings{});
    ASSERT_TRUE(session.ok());
    bool called = false;
    const DecompressionSession::OutputHandler note = [&](int, const std::optional<DecodedFrame>&) { called = true; };
    EXPECT_FALSE(session.value()->decodeFrame(nullptr, note).ok());
    PixelBufferRef picture = PixelBuffer::create(PixelFormat::BGRA32, 16, 16);
    EXPECT_FALSE(session.value()->decodeFrame(SampleBuffer::makeWithImage(picture, SampleTiming{}), note).ok())
        << "a decoded picture is not a sample to decode";
    EXPECT_FALSE(called);
}

}  // namespace
