#include "image/ImageParamModel.h"

namespace lumo {

namespace {

bool isAbsent(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

}  // namespace

ImageParamModel::ImageParamModel(std::optional<Image3DFormat> inputImage3DFormat,
                                 std::optional<Image3DFormat> outputImage3DFormat,
                                 std::optional<ImageCompressFormat> outputImageCompressFormat,
                                 std::optional<bool> outputImageSwapLeftRightEyes, QObject* parent)
    : QObject(parent) {
    setInputImage3DFormat(inputImage3DFormat);
    setOutputImage3DFormat(outputImage3DFormat);
    setOutputImageCompressFormat(outputImageCompressFormat);
    setOutputImageSwapLeftRightEyes(outputImageSwapLeftRightEyes);
}

void ImageParamModel::setInputImage3DFormat(std::optional<Image3DFormat> format) {
    m_inputImage3DFormat = format;
    emit inputImage3DFormatChanged();
}

void ImageParamModel::setOutputImage3DFormat(std::optional<Image3DFormat> format) {
    m_outputImage3DFormat = format;
    emit outputImage3DFormatChanged();
}

void ImageParamModel::setOutputImageCompressFormat(std::optional<ImageCompressFormat> format) {
    m_outputImageCompressFormat = format;
    emit outputImageCompressFormatChanged();
}

void ImageParamModel::setOutputImageSwapLeftRightEyes(std::optional<bool> swap) {
    m_outputImageSwapLeftRightEyes = swap;
    emit outputImageSwapLeftRightEyesChanged();
}

QVariant ImageParamModel::inputImage3DFormatValue() const {
    return m_inputImage3DFormat ? QVariant(image3DFormat::rawValue(*m_inputImage3DFormat)) : QVariant();
}

// A text no case has leaves the choice as it was.
void ImageParamModel::setInputImage3DFormatValue(const QVariant& value) {
    if (isAbsent(value))
        setInputImage3DFormat(std::nullopt);
    else if (const auto format = image3DFormat::fromRawValue(value.toString()))
        setInputImage3DFormat(format);
}

QVariant ImageParamModel::outputImage3DFormatValue() const {
    return m_outputImage3DFormat ? QVariant(image3DFormat::rawValue(*m_outputImage3DFormat)) : QVariant();
}

void ImageParamModel::setOutputImage3DFormatValue(const QVariant& value) {
    if (isAbsent(value))
        setOutputImage3DFormat(std::nullopt);
    else if (const auto format = image3DFormat::fromRawValue(value.toString()))
        setOutputImage3DFormat(format);
}

QVariant ImageParamModel::outputImageCompressFormatValue() const {
    return m_outputImageCompressFormat ? QVariant(imageCompressFormat::rawValue(*m_outputImageCompressFormat))
                                       : QVariant();
}

void ImageParamModel::setOutputImageCompressFormatValue(const QVariant& value) {
    if (isAbsent(value))
        setOutputImageCompressFormat(std::nullopt);
    else if (const auto format = imageCompressFormat::fromRawValue(value.toString()))
        setOutputImageCompressFormat(format);
}

QVariant ImageParamModel::outputImageSwapLeftRightEyesValue() const {
    return m_outputImageSwapLeftRightEyes ? QVariant(*m_outputImageSwapLeftRightEyes) : QVariant();
}

void ImageParamModel::setOutputImageSwapLeftRightEyesValue(const QVariant& value) {
    if (isAbsent(value))
        setOutputImageSwapLeftRightEyes(std::nullopt);
    else
        setOutputImageSwapLeftRightEyes(value.toBool());
}

}  // namespace lumo
