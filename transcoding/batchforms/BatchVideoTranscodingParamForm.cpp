/*
 * Builds the menus of the movie parameter form and ties codec and file type to the output layout.
 * The static functions list the offered values as optionals, the choice functions turn them into
 * ParamChoice entries with a raw value, a name and a subtitle, and the const getters convert those
 * to variant lists. Layout, resolution and bitrate entries are fixed, while codec and file type
 * entries depend on the layout chosen in the current model. A new model or a changed output layout
 * therefore ends in outputListsChanged.
 */
#include "batchforms/BatchVideoTranscodingParamForm.h"

namespace lumo {

namespace {

// Generic, so one function serves the resolution, codec and file type menus although each passes
// its own enum.
const auto noSubtitle = [](auto) { return QString(); };

}  // namespace

void BatchVideoTranscodingParamForm::setVideoParamModel(VideoParamModel* model) {
    if (model == m_model)
        return;
    // Drops the old set's connection first; otherwise its changes would still run the slot, and a
    // set given back later would run it twice for one change.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model)
        connect(m_model, &VideoParamModel::outputVideo3DFormatChanged, this,
                &BatchVideoTranscodingParamForm::outputVideo3DFormatChanged);
    emit videoParamModelChanged();
    // The new set may hold another output layout, and with it other codec and file type lists. The
    // set's own values are not touched here, even if it already holds MV-HEVC.
    emit outputListsChanged();
}

void BatchVideoTranscodingParamForm::outputVideo3DFormatChanged() {
    if (m_model && m_model->outputVideo3DFormat() == Video3DFormat::mvhevc) {
        // Both values are set before outputListsChanged goes out, so a reader of the lists, then
        // down to one entry each, finds that entry already selected.
        m_model->setOutputVideoCodec(VideoCodec::h265);
        m_model->setOutputVideoFileType(VideoFileType::MOV);
    }
    // Leaving MV-HEVC keeps the codec and the file type as they are.
    emit outputListsChanged();
}

// Absent stands for two cases, no model and "No Change", and both lead to the full codec and file
// type lists.
std::optional<Video3DFormat> BatchVideoTranscodingParamForm::chosenOutputLayout() const {
    return m_model ? m_model->outputVideo3DFormat() : std::nullopt;
}

// MV-HEVC is missing here though the output list has it: applyBatchModify() corrects the input
// only of sources that are not MV-HEVC, so this menu chooses among the other layouts.
std::vector<std::optional<Video3DFormat>> BatchVideoTranscodingParamForm::inputVideo3DFormats() {
    return {std::nullopt, Video3DFormat::hsbs, Video3DFormat::fsbs, Video3DFormat::hou, Video3DFormat::fou};
}

std::vector<std::optional<Video3DFormat>> BatchVideoTranscodingParamForm::outputVideo3DFormats() {
    return {std::nullopt,       Video3DFormat::mvhevc, Video3DFormat::hsbs,
            Video3DFormat::fsbs, Video3DFormat::hou,    Video3DFormat::fou};
}

std::vector<std::optional<ResolutionType>> BatchVideoTranscodingParamForm::outputResolutionTypes() {
    return {std::nullopt, ResolutionType::res_original, ResolutionType::res_4K, ResolutionType::res_1080p,
            ResolutionType::res_720p};
}

std::vector<std::optional<VideoBitrateType>> BatchVideoTranscodingParamForm::outputBitrateTypes() {
    return {std::nullopt, VideoBitrateType::best, VideoBitrateType::high, VideoBitrateType::medium,
            VideoBitrateType::low};
}

std::vector<std::optional<VideoCodec>> BatchVideoTranscodingParamForm::outputVideoCodecs(
    std::optional<Video3DFormat> outputVideo3DFormat) {
    // The one-entry list has no absent value, so "No Change" cannot be picked for the codec with
    // MV-HEVC. With hsbs, or with no layout chosen, all three entries are offered.
    if (outputVideo3DFormat == Video3DFormat::mvhevc)
        return {VideoCodec::h265};
    return {std::nullopt, VideoCodec::h265, VideoCodec::h264};
}

std::vector<std::optional<VideoFileType>> BatchVideoTranscodingParamForm::outputVideoFileTypes(
    std::optional<Video3DFormat> outputVideo3DFormat) {
    // The same narrowing as for the codec, here to MOV. It has to agree with the value set in
    // outputVideo3DFormatChanged(), or the selected type would not be in the list.
    if (outputVideo3DFormat == Video3DFormat::mvhevc)
        return {VideoFileType::MOV};
    return {std::nullopt, VideoFileType::MOV, VideoFileType::MP4};
}

std::vector<ParamChoice> BatchVideoTranscodingParamForm::layoutChoices(
    const std::vector<std::optional<Video3DFormat>>& formats) {
    // The three functions take the plain enum, not the optional, so the absent entry is left to
    // listOf.
    return ParamChoice::listOf(formats,
                     [](Video3DFormat f) { return video3DFormat::rawValue(f); },
                     [](Video3DFormat f) { return video3DFormat::shortName(f); },
                     [](Video3DFormat f) { return video3DFormat::longName(f); });
}

std::vector<ParamChoice> BatchVideoTranscodingParamForm::resolutionChoices() {
    return ParamChoice::listOf(outputResolutionTypes(),
                     [](ResolutionType t) { return resolutionType::rawValue(t); },
                     [](ResolutionType t) { return resolutionType::displayName(t); },
                     noSubtitle);
}

std::vector<ParamChoice> BatchVideoTranscodingParamForm::bitrateChoices() {
    return ParamChoice::listOf(outputBitrateTypes(),
                     [](VideoBitrateType t) { return videoBitrateType::rawValue(t); },
                     [](VideoBitrateType t) { return videoBitrateType::displayName(t); },
                     [](VideoBitrateType t) { return videoBitrateType::detailText(t); });
}

std::vector<ParamChoice> BatchVideoTranscodingParamForm::codecChoices(
    const std::vector<std::optional<VideoCodec>>& codecs) {
    // The name test has two outcomes: whatever is not h265 is labelled "H.264". A further codec in
    // outputVideoCodecs() would need its own case here.
    return ParamChoice::listOf(codecs,
                     [](VideoCodec c) { return videoCodec::rawValue(c); },
                     [](VideoCodec c) { return c == VideoCodec::h265 ? QStringLiteral("H.265")
                                                                            : QStringLiteral("H.264"); },
                     noSubtitle);
}

std::vector<ParamChoice> BatchVideoTranscodingParamForm::fileTypeChoices(
    const std::vector<std::optional<VideoFileType>>& types) {
    // As with the codecs, each type other than MOV is labelled "MP4", so a new file type needs its
    // own case.
    return ParamChoice::listOf(types,
                     [](VideoFileType t) { return videoFileType::rawValue(t); },
                     [](VideoFileType t) { return t == VideoFileType::MOV ? QStringLiteral("MOV")
                                                                                 : QStringLiteral("MP4"); },
                     noSubtitle);
}

QVariantList BatchVideoTranscodingParamForm::inputVideo3DFormatChoices() const {
    return ParamChoice::toList(layoutChoices(inputVideo3DFormats()));
}

QVariantList BatchVideoTranscodingParamForm::outputVideo3DFormatChoices() const {
    return ParamChoice::toList(layoutChoices(outputVideo3DFormats()));
}

// Reads the layout at the time of the call, so a list fetched before a layout change does not
// follow it and has to be read again.
QVariantList BatchVideoTranscodingParamForm::outputVideoCodecChoices() const {
    return ParamChoice::toList(codecChoices(outputVideoCodecs(chosenOutputLayout())));
}

QVariantList BatchVideoTranscodingParamForm::outputVideoFileTypeChoices() const {
    return ParamChoice::toList(fileTypeChoices(outputVideoFileTypes(chosenOutputLayout())));
}

}  // namespace lumo
