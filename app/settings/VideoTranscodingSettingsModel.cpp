/*
 * Builds the pickers for the output defaults of video conversions, each bound to one field of the
 * settings record through SettingsChoice::forField. The resolution and bitrate pickers come from
 * static makers, so that the settings page offers the same entries under its own parent.
 */
#include "settings/VideoTranscodingSettingsModel.h"

#include "settings/SettingsViewModel.h"

namespace lumo {
namespace {

// Copies a fixed array of cases into the vector the pickers are made from; the size is deduced, so
// a case added to an enum is offered without a change here.
template <typename Enum, size_t N>
std::vector<Enum> casesOf(const std::array<Enum, N>& all) {
    return std::vector<Enum>(all.begin(), all.end());
}

// Any codec other than h265 reads as H.264, so a third codec would need its own branch.
QString codecText(VideoCodec codec) {
    return codec == VideoCodec::h265 ? QStringLiteral("H.265") : QStringLiteral("H.264");
}

// Likewise, any type other than MOV reads as MP4.
QString fileTypeText(VideoFileType type) {
    return type == VideoFileType::MOV ? QStringLiteral("MOV") : QStringLiteral("MP4");
}

}  // namespace

SettingsChoice* VideoTranscodingSettingsModel::makeResolutionChoice(SettingsViewModel& holder, QObject* parent) {
    return SettingsChoice::forField(holder, parent, casesOf(resolutionType::allCases()), &resolutionType::displayName,
                      &SettingsModel::transcodingResolution);
}

SettingsChoice* VideoTranscodingSettingsModel::makeBitrateChoice(SettingsViewModel& holder, QObject* parent) {
    return SettingsChoice::forField(holder, parent, casesOf(videoBitrateType::allCases()), &videoBitrateType::displayName,
                      &SettingsModel::bitrateType);
}

VideoTranscodingSettingsModel::VideoTranscodingSettingsModel(SettingsViewModel& holder, QObject* parent)
    : SettingsPage(holder, parent) {
    std::vector<Video3DFormat> packed;
    for (Video3DFormat format : video3DFormat::allCases()) {
        // These two are left out because the picker offers packed 3D layouts only.
        if (format != Video3DFormat::mvhevc && format != Video3DFormat::mono)
            packed.push_back(format);
    }
    // The extra last argument supplies the long name, the second line of each entry; the other
    // pickers have one line.
    m_format3D = SettingsChoice::forField(holder, this, packed, &video3DFormat::shortName, &SettingsModel::videoTranscoding3DFormat,
                            &video3DFormat::longName);
    m_resolution = makeResolutionChoice(holder, this);
    m_bitrate = makeBitrateChoice(holder, this);
    m_codec = SettingsChoice::forField(holder, this, casesOf(videoCodec::allCases()), &codecText, &SettingsModel::codec);
    m_fileType = SettingsChoice::forField(holder, this, casesOf(videoFileType::allCases()), &fileTypeText,
                            &SettingsModel::videoFileType);
}

}  // namespace lumo
