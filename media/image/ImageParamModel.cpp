/*
 * Stores four optional choices and translates them between typed values for C++ and QVariants for
 * QML. Reads go through toVariant; writes from QML are first sorted into absent, known and
 * unknown, and the first two end in the typed setters, which alone store and emit.
 */
#include "image/ImageParamModel.h"

#include "info/OptionalChoiceValue.h"

namespace lumo {

namespace {

using optionalChoiceValue::isAbsent;
using optionalChoiceValue::toVariant;

}  // namespace

ImageParamModel::ImageParamModel(std::optional<Image3DFormat> inputImage3DFormat,
                                 std::optional<Image3DFormat> outputImage3DFormat,
                                 std::optional<ImageCompressFormat> outputImageCompressFormat,
                                 std::optional<bool> outputImageSwapLeftRightEyes, QObject* parent)
    : QObject(parent) {
    // Goes through the setters, whose signals reach nobody yet because nothing can be connected
    // during construction.
    setInputImage3DFormat(inputImage3DFormat);
    setOutputImage3DFormat(outputImage3DFormat);
    setOutputImageCompressFormat(outputImageCompressFormat);
    setOutputImageSwapLeftRightEyes(outputImageSwapLeftRightEyes);
}

// Emits even when the choice is the one already held, as do the other typed setters.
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
    return toVariant(m_inputImage3DFormat, image3DFormat::rawValue);
}

// A text no case has leaves the choice as it was.
void ImageParamModel::setInputImage3DFormatValue(const QVariant& value) {
    // Absence has to be tested before the lookup: an undefined value would otherwise turn into an
    // empty text and be looked up like a raw value instead of clearing the choice.
    if (isAbsent(value))
        setInputImage3DFormat(std::nullopt);
    else if (const auto format = image3DFormat::fromRawValue(value.toString()))
        setInputImage3DFormat(format);
}

QVariant ImageParamModel::outputImage3DFormatValue() const {
    return toVariant(m_outputImage3DFormat, image3DFormat::rawValue);
}

void ImageParamModel::setOutputImage3DFormatValue(const QVariant& value) {
    if (isAbsent(value))
        setOutputImage3DFormat(std::nullopt);
    else if (const auto format = image3DFormat::fromRawValue(value.toString()))
        setOutputImage3DFormat(format);
}

QVariant ImageParamModel::outputImageCompressFormatValue() const {
    return toVariant(m_outputImageCompressFormat, imageCompressFormat::rawValue);
}

void ImageParamModel::setOutputImageCompressFormatValue(const QVariant& value) {
    // Three outcomes, as for the layouts: undefined or null clears the choice, a known text
    // replaces it, and an unknown one returns without a signal.
    if (isAbsent(value))
        setOutputImageCompressFormat(std::nullopt);
    else if (const auto format = imageCompressFormat::fromRawValue(value.toString()))
        setOutputImageCompressFormat(format);
}

QVariant ImageParamModel::outputImageSwapLeftRightEyesValue() const {
    // A false flag becomes a valid QVariant holding false, which QML can tell from undefined.
    return toVariant(m_outputImageSwapLeftRightEyes);
}

void ImageParamModel::setOutputImageSwapLeftRightEyesValue(const QVariant& value) {
    // Unlike the texts, a flag has no unknown case: whatever is present goes through toBool, so 0
    // becomes a chosen false, and the signal is emitted each time.
    setOutputImageSwapLeftRightEyes(optionalChoiceValue::flagFromVariant(value));
}

}  // namespace lumo
