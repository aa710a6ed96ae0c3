#pragma once

#include "media/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumo {

// Codec names of the packed movie writer's `videoCodec`.
inline constexpr const char* kVideoCodecTypeH264 = "avc1";
inline constexpr const char* kVideoCodecTypeHEVC = "hvc1";
// The AAC audio format code ('aac ').
inline constexpr int32_t kAudioFormatMPEG4AAC = 0x61616320;

// Layout codes of `hsbsCode`: 0 two views, 1 half side by side, 2 full side
// by side, 3 half over-under, 4 full over-under.
inline bool isVerticalLayout(int64_t hsbsCode) {
    return hsbsCode == 3 || hsbsCode == 4;
}

// One movie job: a recording or a conversion.
class VideoSetting {
public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 0;
    int32_t audioFormatID = 0;
    int32_t numberOfChannels = 0;
    float audioSampleRate = 0;
    int32_t audioBitRate = 0;
    std::string path;
    int32_t horizontalDisparityAdjustment = 0;
    int32_t stereoCameraBaseline = 0;  // micrometres
    int64_t handleCode = 0;
    int64_t hsbsCode = 0;
    std::string videoCodec;
    bool isHeroEyeLeft = false;
    int32_t bitRate = 0;
    bool isTimeLapseEnabled = false;
    std::string appleMake;
    std::string appleModel;
    bool isVideoHDR = false;
    bool isVideoStabilization = false;
    bool isInjectMetadata = false;
    bool isReversed = false;
    float rotateAngle = 0;  // degrees
    Size cropSize;
    Rect cropRect;
    float scaleFactor = 0;
    int64_t algorithm = 0;

    bool isVertical() const { return isVerticalLayout(hsbsCode); }

    static std::shared_ptr<VideoSetting> initWithWidth(int32_t width, int32_t height, int32_t frameRate,
                                                       int32_t audioFormatID, int32_t numberOfChannels,
                                                       float audioSampleRate, int32_t audioBitRate, std::string path,
                                                       int32_t horizontalDisparityAdjustment,
                                                       int32_t stereoCameraBaseline, int64_t handleCode,
                                                       int64_t hsbsCode, std::string videoCodec, bool isHeroEyeLeft,
                                                       int32_t bitRate, std::string appleMake, std::string appleModel);

    // 1080p30 H.264 with AAC stereo, writing "test.MOV" in the temporary directory.
    static std::shared_ptr<VideoSetting> defaultSetting();
};

}  // namespace lumo
