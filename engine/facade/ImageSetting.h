#pragma once

#include "media/Geometry.h"
#include "facade/VideoSetting.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumo {

// One photo job: a stereo capture or a photo conversion. URLs are file paths;
// `outType` is a uniform type identifier ("public.heic", "public.jpeg", "public.png").
class ImageSetting {
public:
    int32_t width = 0;
    int32_t height = 0;
    int64_t hsbsCode = 0;
    std::string url;
    std::string outURL;
    std::string outType;
    int64_t handleCode = 0;
    int32_t horizontalDisparityAdjustment = 0;
    bool inverse = false;
    std::string appleMake;
    std::string appleModel;
    std::string version;
    float rotateAngle = 0;  // degrees
    Size cropSize;
    float scaleFactor = 0;
    Rect cropRect;
    int64_t algorithm = 0;
    bool isReversed = false;

    bool isVertical() const { return isVerticalLayout(hsbsCode); }

    // The conversion initialiser: disparity adjustment 200, version "1.0.0".
    // A plain `ImageSetting` (as capture makes it) has 0 and no version.
    static std::shared_ptr<ImageSetting> initWithUrl(std::string url, int32_t width, int32_t height,
                                                     std::string outURL, std::string outType, int64_t hsbsCode,
                                                     int64_t handleCode, std::string appleMake,
                                                     std::string appleModel);
};

}  // namespace lumo
