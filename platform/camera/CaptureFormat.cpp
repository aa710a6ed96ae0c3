/*
 * Answers whether a capture format offers a stabilisation mode or a colour space, and sums the
 * format up in one line of text. Both queries are linear searches, so an empty list means not
 * supported; description relies on the colour space query for its HLG mark.
 */
#include "camera/CaptureFormat.h"

#include <algorithm>
#include <cstdio>

namespace lumo {

bool CaptureFormat::supportsStabilizationMode(int mode) const {
    return std::find(supportedStabilizationModes.begin(), supportedStabilizationModes.end(), mode) !=
           supportedStabilizationModes.end();
}

bool CaptureFormat::supportsColorSpace(CaptureColorSpace colorSpace) const {
    return std::find(supportedColorSpaces.begin(), supportedColorSpaces.end(), colorSpace) !=
           supportedColorSpaces.end();
}

std::string CaptureFormat::description() const {
    std::string text = "'" + fourCharCode(pixelFormat) + "' " + std::to_string(width) + "x" + std::to_string(height);
    for (const FrameRateRange& range : videoSupportedFrameRateRanges) {
        char buffer[48];
        // Rates are rounded to whole numbers and padded to three places, so 29.97 prints as " 30".
        // snprintf cuts off text that would not fit the buffer.
        std::snprintf(buffer, sizeof buffer, ", {%3.0f-%3.0f fps}", range.minFrameRate, range.maxFrameRate);
        text += buffer;
    }
    if (!supportedMaxPhotoDimensions.empty()) {
        // Relies on the list being ordered smallest first; in another order this would print some
        // other size.
        const PhotoDimensions& largest = supportedMaxPhotoDimensions.back();
        text += ", photo " + std::to_string(largest.width) + "x" + std::to_string(largest.height);
    }
    if (isMultiCamSupported)
        text += ", supports multicam";
    if (supportsColorSpace(CaptureColorSpace::HLG_BT2020))
        text += ", HLG";
    if (!supportedDepthDataFormats.empty())
        text += ", depth";
    return text;
}

}  // namespace lumo
