/*
 * Holds the optional choices of a batch change and translates them between typed values and the
 * QVariants that QML reads and writes. A write from QML is converted to an optional and handed to
 * the typed setter, which stores it and then signals, so both routes end in the same place. Reads
 * go the other way, passing the stored optional through the matching raw-text function.
 */
#include "video/VideoParamModel.h"

#include "info/OptionalChoiceValue.h"

namespace lumo {

namespace {

using optionalChoiceValue::toVariant;

// Undefined, null or a text that is no raw value: absent.
template <typename Enum, typename FromRawValue>
std::optional<Enum> fromVariant(const QVariant& value, FromRawValue fromRawValue) {
    // Absence is tested first, so that undefined or null is never turned into a string and looked
    // up as a raw value.
    if (optionalChoiceValue::isAbsent(value))
        return std::nullopt;
    // A text that matches no case also comes back as nullopt, so writing one clears an earlier
    // choice instead of keeping it.
    return fromRawValue(value.toString());
}

}  // namespace

VideoParamModel::VideoParamModel(std::optional<Video3DFormat> inputVideo3DFormat,
                                 std::optional<Video3DFormat> outputVideo3DFormat,
                                 std::optional<ResolutionType> outputResolutionType,
                                 std::optional<VideoBitrateType> outputBitrateType,
                                 std::optional<VideoCodec> outputVideoCodec,
                                 std::optional<VideoFileType> outputVideoFileType,
                                 std::optional<bool> outputSwapLeftRightEyes, QObject* parent)
    : QObject(parent) {
    // The body goes through the setters, so each field starts as nullopt and is then assigned. The
    // signals sent here reach no outside listener, since nothing can be connected to the object
    // yet.
    setInputVideo3DFormat(inputVideo3DFormat);
    setOutputVideo3DFormat(outputVideo3DFormat);
    setOutputResolutionType(outputResolutionType);
    setOutputBitrateType(outputBitrateType);
    setOutputVideoCodec(outputVideoCodec);
    setOutputVideoFileType(outputVideoFileType);
    setOutputSwapLeftRightEyes(outputSwapLeftRightEyes);
}

void VideoParamModel::setInputVideo3DFormat(std::optional<Video3DFormat> value) {
    // The value is stored before the signal goes out, so a handler that reads the property sees
    // the new one. The setters here do not compare with the old value: setting the same choice
    // twice signals twice, and a handler that writes the same property back unconditionally would
    // recurse.
    m_inputVideo3DFormat = value;
    emit inputVideo3DFormatChanged();
}

void VideoParamModel::setOutputVideo3DFormat(std::optional<Video3DFormat> value) {
    m_outputVideo3DFormat = value;
    emit outputVideo3DFormatChanged();
}

void VideoParamModel::setOutputResolutionType(std::optional<ResolutionType> value) {
    m_outputResolutionType = value;
    emit outputResolutionTypeChanged();
}

void VideoParamModel::setOutputBitrateType(std::optional<VideoBitrateType> value) {
    m_outputBitrateType = value;
    emit outputBitrateTypeChanged();
}

void VideoParamModel::setOutputVideoCodec(std::optional<VideoCodec> value) {
    m_outputVideoCodec = value;
    emit outputVideoCodecChanged();
}

void VideoParamModel::setOutputVideoFileType(std::optional<VideoFileType> value) {
    m_outputVideoFileType = value;
    emit outputVideoFileTypeChanged();
}

void VideoParamModel::setOutputSwapLeftRightEyes(std::optional<bool> value) {
    m_outputSwapLeftRightEyes = value;
    emit outputSwapLeftRightEyesChanged();
}

QVariant VideoParamModel::inputVideo3DFormatValue() const {
    return toVariant(m_inputVideo3DFormat, video3DFormat::rawValue);
}
void VideoParamModel::setInputVideo3DFormatValue(const QVariant& value) {
    // The enum is named explicitly because it appears only in the return type of fromVariant,
    // where it cannot be deduced from the arguments. It has to agree with the namespace whose
    // fromRawValue is passed.
    setInputVideo3DFormat(fromVariant<Video3DFormat>(value, video3DFormat::fromRawValue));
}
QVariant VideoParamModel::outputVideo3DFormatValue() const {
    return toVariant(m_outputVideo3DFormat, video3DFormat::rawValue);
}
void VideoParamModel::setOutputVideo3DFormatValue(const QVariant& value) {
    setOutputVideo3DFormat(fromVariant<Video3DFormat>(value, video3DFormat::fromRawValue));
}
QVariant VideoParamModel::outputResolutionTypeValue() const {
    return toVariant(m_outputResolutionType, resolutionType::rawValue);
}
void VideoParamModel::setOutputResolutionTypeValue(const QVariant& value) {
    setOutputResolutionType(fromVariant<ResolutionType>(value, resolutionType::fromRawValue));
}
QVariant VideoParamModel::outputBitrateTypeValue() const {
    return toVariant(m_outputBitrateType, videoBitrateType::rawValue);
}
void VideoParamModel::setOutputBitrateTypeValue(const QVariant& value) {
    setOutputBitrateType(fromVariant<VideoBitrateType>(value, videoBitrateType::fromRawValue));
}
QVariant VideoParamModel::outputVideoCodecValue() const {
    return toVariant(m_outputVideoCodec, videoCodec::rawValue);
}
void VideoParamModel::setOutputVideoCodecValue(const QVariant& value) {
    setOutputVideoCodec(fromVariant<VideoCodec>(value, videoCodec::fromRawValue));
}
QVariant VideoParamModel::outputVideoFileTypeValue() const {
    return toVariant(m_outputVideoFileType, videoFileType::rawValue);
}
void VideoParamModel::setOutputVideoFileTypeValue(const QVariant& value) {
    setOutputVideoFileType(fromVariant<VideoFileType>(value, videoFileType::fromRawValue));
}
QVariant VideoParamModel::outputSwapLeftRightEyesValue() const {
    // A boolean has no raw text, so no converter is passed, unlike for the enum choices.
    return toVariant(m_outputSwapLeftRightEyes);
}
void VideoParamModel::setOutputSwapLeftRightEyesValue(const QVariant& value) {
    // The flag has its own reader instead of fromVariant, which would look the value up as text.
    setOutputSwapLeftRightEyes(optionalChoiceValue::flagFromVariant(value));
}

}  // namespace lumo
