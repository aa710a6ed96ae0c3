// Two-view capability is found out by trying the stack, once.

#include "facade/LumoSpatialEngine.h"
#include "video/StereoCapability.h"
#include "video/VideoEncode.h"

#include <gtest/gtest.h>

namespace {

using namespace lumo;

TEST(StereoCapability, TheStackDecodesAndEncodesTwoViews) {
    EXPECT_TRUE(StereoCapability::decodesTwoViews()) << "the built-in two-view stream should decode as two views";
    EXPECT_TRUE(StereoCapability::encodesTwoViews()) << "the encoder should make a frame of two views";
    // The cached answers, and what the encoder and the facade report, are the trials'.
    EXPECT_EQ(StereoCapability::isDecodeSupported(), StereoCapability::decodesTwoViews());
    EXPECT_EQ(StereoCapability::isEncodeSupported(), StereoCapability::encodesTwoViews());
    EXPECT_EQ(VideoEncode::isStereoVideoDecodeSupported(), StereoCapability::isDecodeSupported());
    EXPECT_EQ(VideoEncode::isStereoVideoEncodeSupported(), StereoCapability::isEncodeSupported());
    EXPECT_EQ(LumoSpatialEngine::shared().isStereoVideoDecodeSupported(), StereoCapability::isDecodeSupported());
    EXPECT_EQ(LumoSpatialEngine::shared().isStereoVideoEncodeSupported(), StereoCapability::isEncodeSupported());
}

}  // namespace
