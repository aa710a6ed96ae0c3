#include "batchforms/BatchImageTranscodingParamForm.h"

namespace lumo {

void BatchImageTranscodingParamForm::setImageParamModel(ImageParamModel* model) {
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model)
        connect(m_model, &ImageParamModel::outputImage3DFormatChanged, this,
                &BatchImageTranscodingParamForm::outputImage3DFormatChanged);
    emit imageParamModelChanged();
    emit outputImageCompressFormatsChanged();
}

void BatchImageTranscodingParamForm::outputImage3DFormatChanged() {
    if (m_model && m_model->outputImage3DFormat() == Image3DFormat::SpatialPhoto)
        m_model->setOutputImageCompressFormat(ImageCompressFormat::heic);
    // Leaving Spatial Photo keeps the file type as it is.
    emit outputImageCompressFormatsChanged();
}

std::vector<std::optional<Image3DFormat>> BatchImageTranscodingParamForm::inputImage3DFormats() {
    return {std::nullopt,        Image3DFormat::hsbs, Image3DFormat::fsbs,
            Image3DFormat::hou,  Image3DFormat::fou,  Image3DFormat::mono};
}

std::vector<std::optional<Image3DFormat>> BatchImageTranscodingParamForm::outputImage3DFormats() {
    return {std::nullopt, Image3DFormat::SpatialPhoto, Image3DFormat::fsbs};
}

std::vector<std::optional<ImageCompressFormat>> BatchImageTranscodingParamForm::outputImageCompressFormats(
    std::optional<Image3DFormat> outputImage3DFormat) {
    if (outputImage3DFormat == Image3DFormat::SpatialPhoto)
        return {ImageCompressFormat::heic};
    return {std::nullopt, ImageCompressFormat::heic, ImageCompressFormat::jpg, ImageCompressFormat::png};
}

std::vector<ParamChoice> BatchImageTranscodingParamForm::layoutChoices(
    const std::vector<std::optional<Image3DFormat>>& formats) {
    std::vector<ParamChoice> choices;
    for (const auto& format : formats) {
        if (format)
            choices.push_back({image3DFormat::rawValue(*format), image3DFormat::shortName(*format),
                               image3DFormat::longName(*format)});
        else
            choices.push_back({QVariant(), ParamChoice::noChangeText(), QString()});
    }
    return choices;
}

std::vector<ParamChoice> BatchImageTranscodingParamForm::compressChoices(
    const std::vector<std::optional<ImageCompressFormat>>& formats) {
    std::vector<ParamChoice> choices;
    for (const auto& format : formats) {
        if (format)
            choices.push_back({imageCompressFormat::rawValue(*format), imageCompressFormat::displayName(*format),
                               QString()});
        else
            choices.push_back({QVariant(), ParamChoice::noChangeText(), QString()});
    }
    return choices;
}

QVariantList BatchImageTranscodingParamForm::inputImage3DFormatChoices() const {
    return ParamChoice::toList(layoutChoices(inputImage3DFormats()));
}

QVariantList BatchImageTranscodingParamForm::outputImage3DFormatChoices() const {
    return ParamChoice::toList(layoutChoices(outputImage3DFormats()));
}

QVariantList BatchImageTranscodingParamForm::outputImageCompressFormatChoices() const {
    return ParamChoice::toList(
        compressChoices(outputImageCompressFormats(m_model ? m_model->outputImage3DFormat() : std::nullopt)));
}

}  // namespace lumo
