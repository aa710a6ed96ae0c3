/*
 * Turns a source model and a wanted output model into the engine's settings for one movie
 * conversion, or into an error. The checks run first, in the order layout pair, frame size, bit
 * rate, so the record is built only from values that passed. The codec, layout code and eye
 * handling then follow from the two layouts and the output's options.
 */
#include "conversion/VideoConversionPlan.h"
#include "conversion/TranscodingError.h"
#include <cmath>
#include <limits>

namespace lumo {
namespace {

constexpr double kLargestCodecSide = 4096;

bool isPacked(Video3DFormat format) { return format != Video3DFormat::mvhevc && format != Video3DFormat::mono; }

Error refused(int64_t code, std::string text) {
    // The exception object only fills in the domain; its Error is copied out because make returns
    // a Result and does not throw.
    return TranscodingError::make(ErrorKind::InvalidInput, code, std::move(text)).error();
}

// A positive value that fits the record's 32-bit field once truncated.
std::optional<int32_t> positive32(double value) {
    // NaN compares false with both bounds below and would reach the integer cast, so it is turned
    // away here.
    if (!std::isfinite(value))
        return std::nullopt;
    // Truncation comes before the range test, so 0.9 becomes 0 and is refused, while 1920.7 passes
    // as 1920.
    const double truncated = std::trunc(value);
    if (truncated < 1 || truncated > double(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return int32_t(truncated);
}

}  // namespace

QString VideoConversionPlan::outputFileName(const QString& title, Video3DFormat format, VideoFileType fileType) {
    const QString extension = fileType == VideoFileType::MP4 ? QStringLiteral("MP4") : QStringLiteral("MOV");
    return title + u'_' + video3DFormat::rawValue(format).toUpper() + u'.' + extension;
}

int32_t VideoConversionPlan::frameRate(VideoFPSType type) {
    switch (type) {
    case VideoFPSType::fps_24: return 24;
    case VideoFPSType::fps_30: return 30;
    case VideoFPSType::fps_60: return 60;
    }
    return 30;
}

float VideoConversionPlan::bitrateFactor(VideoBitrateType type) {
    switch (type) {
    case VideoBitrateType::best: return 1.0f;
    case VideoBitrateType::high: return 0.8f;
    case VideoBitrateType::medium: return 0.5f;
    case VideoBitrateType::low: return 0.25f;
    }
    return 1.0f;
}

Result<VideoConversionPlan> VideoConversionPlan::make(const VideoInfoModel& input, const VideoInfoModel& output,
                                                      const QString& title, const QString& maker) {
    const Video3DFormat from = input.format();
    const Video3DFormat to = output.format();
    if (from == Video3DFormat::mono || to == Video3DFormat::mono)
        return refused(TranscodingError::kUnsupportedCombination,
                       "A 2D movie cannot be converted: the source and the output must be stereo");
    // The engine reads a packed source only into two views or into its own layout.
    if (isPacked(from) && isPacked(to) && from != to)
        return refused(TranscodingError::kUnsupportedCombination,
                       "A packed movie converts only to two views or to its own layout");

    const QSizeF size = VideoInfoModel::outputSize(input, output);
    const std::optional<int32_t> width = positive32(size.width());
    const std::optional<int32_t> height = positive32(size.height());
    if (!width || !height)
        return refused(TranscodingError::kInvalidParameter, "The output size is not a usable frame size");
    const float factor = bitrateFactor(output.bitrateType());
    // A source rate of 20,000,000 at medium gives 20,000,000 * 0.5 = 10,000,000; a source rate of
    // zero is refused.
    const std::optional<int32_t> bitRate = positive32(double(input.bitrate() * factor));
    if (!bitRate)
        return refused(TranscodingError::kInvalidParameter, "The source bit rate is not a usable bit rate");

    VideoConversionPlan plan;
    plan.fileName = outputFileName(title, to, output.videoFileType());
    // The longer side decides: at 4096 the output model's codec stays, at 4097 H.265 is forced.
    plan.forcesH265 = std::max(size.width(), size.height()) > kLargestCodecSide;
    const VideoCodec codec = plan.forcesH265 ? VideoCodec::h265 : output.codec();
    // Towards two views the code describes the source's layout, otherwise the layout being
    // written.
    const int64_t layoutCode = video3DFormat::layoutCode(to == Video3DFormat::mvhevc ? from : to);

    plan.setting = VideoSetting::initWithWidth(
        *width, *height, frameRate(input.fpsType()), kAudioFormatMPEG4AAC, 2, 44100.0f, 128000, std::string(),
        200, 19240, 1, layoutCode, videoCodec::avVideoCodecType(codec).toStdString(), false, *bitRate,
        maker.toStdString(), std::string());
    plan.setting->isInjectMetadata = video3DFormat::isSideBySide(to);
    // Equal layouts carry the eye order in handleCode, differing ones in isReversed. Two views to
    // two views gives 6 with a swap and 7 without; a packed layout to itself gives 9 with a swap
    // and 8 without.
    if (from == to) {
        const bool twoView = to == Video3DFormat::mvhevc;
        plan.setting->handleCode = output.swapLeftRightEyes() ? (twoView ? 6 : 9) : (twoView ? 7 : 8);
    } else if (output.swapLeftRightEyes()) {
        plan.setting->isReversed = true;
    }
    return plan;
}

}  // namespace lumo
