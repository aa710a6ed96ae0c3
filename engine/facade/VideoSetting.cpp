/*
 * Fills the settings record of one movie job, from a caller's values or from a fixed set.
 * defaultSetting goes through initWithWidth, so both give a new shared object that can be changed
 * without touching another job's.
 */
#include "facade/VideoSetting.h"

#include <filesystem>

namespace lumo {

std::shared_ptr<VideoSetting> VideoSetting::initWithWidth(int32_t width, int32_t height, int32_t frameRate,
                                                          int32_t audioFormatID, int32_t numberOfChannels,
                                                          float audioSampleRate, int32_t audioBitRate,
                                                          std::string path, int32_t horizontalDisparityAdjustment,
                                                          int32_t stereoCameraBaseline, int64_t handleCode,
                                                          int64_t hsbsCode, std::string videoCodec, bool isHeroEyeLeft,
                                                          int32_t bitRate, std::string appleMake,
                                                          std::string appleModel) {
    // Fields without a parameter, such as isVideoHDR, isReversed and scaleFactor, keep their
    // member defaults of false or zero until set on the result. No value is checked here.
    auto setting = std::make_shared<VideoSetting>();
    setting->width = width;
    setting->height = height;
    setting->frameRate = frameRate;
    setting->audioFormatID = audioFormatID;
    setting->numberOfChannels = numberOfChannels;
    setting->audioSampleRate = audioSampleRate;
    setting->audioBitRate = audioBitRate;
    setting->path = std::move(path);
    setting->horizontalDisparityAdjustment = horizontalDisparityAdjustment;
    setting->stereoCameraBaseline = stereoCameraBaseline;
    setting->handleCode = handleCode;
    setting->hsbsCode = hsbsCode;
    setting->videoCodec = std::move(videoCodec);
    setting->isHeroEyeLeft = isHeroEyeLeft;
    setting->bitRate = bitRate;
    setting->appleMake = std::move(appleMake);
    setting->appleModel = std::move(appleModel);
    return setting;
}

std::shared_ptr<VideoSetting> VideoSetting::defaultSetting() {
    // Default jobs all name this same file, so two in use together need different paths.
    const std::string path = (std::filesystem::temp_directory_path() / "test.MOV").string();
    // The baseline 19240 is in micrometres, that is 19.24 mm. Layout code 0 means two views, so
    // isVertical() is false.
    return initWithWidth(1920, 1080, 30, kAudioFormatMPEG4AAC, 2, 44100.0f, 128000, path, 200, 19240, 0, 0,
                         kVideoCodecTypeH264, true, 19000000, "Lumo", "StereoShooter");
}

}  // namespace lumo
