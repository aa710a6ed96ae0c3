/*
 * Builds a photo conversion setting from the caller's values and leaves the crop, rotation, scale
 * and algorithm fields at their header defaults.
 */
#include "facade/ImageSetting.h"

namespace lumo {

std::shared_ptr<ImageSetting> ImageSetting::initWithUrl(std::string url, int32_t width, int32_t height,
                                                        std::string outURL, std::string outType, int64_t hsbsCode,
                                                        int64_t handleCode, std::string appleMake,
                                                        std::string appleModel) {
    // The strings arrive by value and are moved in below, so a caller that passes temporaries pays
    // for no copy.
    auto setting = std::make_shared<ImageSetting>();
    setting->url = std::move(url);
    setting->width = width;
    setting->height = height;
    setting->outURL = std::move(outURL);
    setting->outType = std::move(outType);
    setting->hsbsCode = hsbsCode;
    setting->handleCode = handleCode;
    setting->appleMake = std::move(appleMake);
    setting->appleModel = std::move(appleModel);
    setting->horizontalDisparityAdjustment = 200;
    setting->version = "1.0.0";
    return setting;
}

}  // namespace lumo
