#include "params/VideoTranscodingParamForm.h"

#include "params/VideoParamChoices.h"

#include <QVariantMap>

#include <algorithm>

namespace lumo {
namespace {

QVariantMap entry(const QString& value, const QString& title, const QString& subtitle = {}) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("title"), title}, {QStringLiteral("subtitle"), subtitle}};
}

QVariantList formatEntries(const std::vector<Video3DFormat>& formats) {
    QVariantList entries;
    for (Video3DFormat format : formats)
        entries.append(entry(video3DFormat::rawValue(format), video3DFormat::shortName(format),
                             video3DFormat::longName(format)));
    return entries;
}

template <typename T>
int indexIn(const std::vector<T>& values, T value) {
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? -1 : int(found - values.begin());
}

template <typename T>
bool validIndex(const std::vector<T>& values, int index) {
    return index >= 0 && index < int(values.size());
}

}  // namespace

void VideoTranscodingParamForm::follow(VideoInfoModel* model, std::vector<QMetaObject::Connection>& connections) {
    for (auto& connection : connections)
        disconnect(connection);
    connections.clear();
    if (!model)
        return;
    for (auto signal : {&VideoInfoModel::formatChanged, &VideoInfoModel::resolutionTypeChanged,
                        &VideoInfoModel::bitrateTypeChanged, &VideoInfoModel::codecChanged,
                        &VideoInfoModel::videoFileTypeChanged, &VideoInfoModel::swapLeftRightEyesChanged})
        connections.push_back(connect(model, signal, this, &VideoTranscodingParamForm::changed));
}

void VideoTranscodingParamForm::setInputVideoTranscodingModel(VideoInfoModel* model) {
    if (m_input == model)
        return;
    m_input = model;
    follow(model, m_inputConnections);
    emit modelsChanged();
    emit changed();
}

void VideoTranscodingParamForm::setOutputVideoTranscodingModel(VideoInfoModel* model) {
    if (m_output == model)
        return;
    m_output = model;
    follow(model, m_outputConnections);
    emit modelsChanged();
    emit changed();
}

Video3DFormat VideoTranscodingParamForm::inputFormat() const {
    return m_input ? m_input->format() : Video3DFormat::mvhevc;
}

Video3DFormat VideoTranscodingParamForm::outputFormat() const {
    return m_output ? m_output->format() : Video3DFormat::mvhevc;
}

bool VideoTranscodingParamForm::showsInputSection() const {
    return VideoParamChoices::showsInputSection(inputFormat());
}

bool VideoTranscodingParamForm::showsCodecAndFileType() const {
    return VideoParamChoices::showsCodecAndFileType(outputFormat());
}

QVariantList VideoTranscodingParamForm::inputFormatEntries() const {
    return formatEntries(VideoParamChoices::inputVideo3DFormats());
}

QVariantList VideoTranscodingParamForm::outputFormatEntries() const {
    return formatEntries(VideoParamChoices::outputVideo3DFormats(inputFormat()));
}

QVariantList VideoTranscodingParamForm::resolutionEntries() const {
    QVariantList entries;
    for (ResolutionType type : VideoParamChoices::resolutionTypes())
        entries.append(entry(resolutionType::rawValue(type), resolutionType::displayName(type)));
    return entries;
}

QVariantList VideoTranscodingParamForm::bitrateEntries() const {
    QVariantList entries;
    for (VideoBitrateType type : VideoParamChoices::bitrateTypes())
        entries.append(entry(videoBitrateType::rawValue(type), videoBitrateType::displayName(type),
                             videoBitrateType::detailText(type)));
    return entries;
}

QVariantList VideoTranscodingParamForm::codecEntries() const {
    QVariantList entries;
    for (VideoCodec codec : VideoParamChoices::videoCodecs())
        entries.append(entry(videoCodec::rawValue(codec), videoCodec::displayName(codec)));
    return entries;
}

QVariantList VideoTranscodingParamForm::fileTypeEntries() const {
    QVariantList entries;
    for (VideoFileType type : VideoParamChoices::videoFileTypes())
        entries.append(entry(videoFileType::rawValue(type), videoFileType::rawValue(type)));
    return entries;
}

int VideoTranscodingParamForm::inputFormatIndex() const {
    return m_input ? indexIn(VideoParamChoices::inputVideo3DFormats(), m_input->format()) : -1;
}

int VideoTranscodingParamForm::outputFormatIndex() const {
    return m_output ? indexIn(VideoParamChoices::outputVideo3DFormats(inputFormat()), m_output->format()) : -1;
}

int VideoTranscodingParamForm::resolutionIndex() const {
    return m_output ? indexIn(VideoParamChoices::resolutionTypes(), m_output->resolutionType()) : -1;
}

int VideoTranscodingParamForm::bitrateIndex() const {
    return m_output ? indexIn(VideoParamChoices::bitrateTypes(), m_output->bitrateType()) : -1;
}

int VideoTranscodingParamForm::codecIndex() const {
    return m_output ? indexIn(VideoParamChoices::videoCodecs(), m_output->codec()) : -1;
}

int VideoTranscodingParamForm::fileTypeIndex() const {
    return m_output ? indexIn(VideoParamChoices::videoFileTypes(), m_output->videoFileType()) : -1;
}

bool VideoTranscodingParamForm::swapLeftRightEyes() const { return m_output && m_output->swapLeftRightEyes(); }

void VideoTranscodingParamForm::chooseInputFormat(int index) {
    const auto formats = VideoParamChoices::inputVideo3DFormats();
    if (m_input && validIndex(formats, index))
        m_input->setFormat(formats[size_t(index)]);
}

void VideoTranscodingParamForm::chooseOutputFormat(int index) {
    const auto formats = VideoParamChoices::outputVideo3DFormats(inputFormat());
    if (!m_output || !validIndex(formats, index))
        return;
    const Video3DFormat format = formats[size_t(index)];
    if (format == Video3DFormat::mvhevc) {
        m_output->setCodec(VideoCodec::h265);
        m_output->setVideoFileType(VideoFileType::MOV);
    }
    m_output->setFormat(format);
}

void VideoTranscodingParamForm::chooseResolution(int index) {
    const auto types = VideoParamChoices::resolutionTypes();
    if (m_output && validIndex(types, index))
        m_output->setResolutionType(types[size_t(index)]);
}

void VideoTranscodingParamForm::chooseBitrate(int index) {
    const auto types = VideoParamChoices::bitrateTypes();
    if (m_output && validIndex(types, index))
        m_output->setBitrateType(types[size_t(index)]);
}

void VideoTranscodingParamForm::chooseCodec(int index) {
    const auto codecs = VideoParamChoices::videoCodecs();
    if (m_output && validIndex(codecs, index))
        m_output->setCodec(codecs[size_t(index)]);
}

void VideoTranscodingParamForm::chooseFileType(int index) {
    const auto types = VideoParamChoices::videoFileTypes();
    if (m_output && validIndex(types, index))
        m_output->setVideoFileType(types[size_t(index)]);
}

void VideoTranscodingParamForm::setSwapLeftRightEyes(bool swap) {
    if (m_output)
        m_output->setSwapLeftRightEyes(swap);
}

}  // namespace lumo
