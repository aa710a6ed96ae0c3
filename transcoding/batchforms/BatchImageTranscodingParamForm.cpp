/*
 * Builds the menus of the photo parameter form and ties the file type to the output layout. The
 * static functions give the offered values as optionals, layoutChoices and compressChoices turn
 * them into ParamChoice entries, and the const getters hand those out as variant lists. The file
 * type list is computed from the model at each read, so both a new model and a changed output
 * layout end in outputImageCompressFormatsChanged.
 */
#include "batchforms/BatchImageTranscodingParamForm.h"

namespace lumo {

void BatchImageTranscodingParamForm::setImageParamModel(ImageParamModel* model) {
    if (model == m_model)
        return;
    // Without this the form would go on reacting to a parameter set it no longer shows, and a set
    // given again later would be connected twice.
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
    // The file type is written before the signal below, so whoever reads the one-entry list on
    // that signal finds HEIC already selected.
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
    // An absent layout compares unequal to Spatial Photo, so "No Change" gets the full list of
    // four.
    if (outputImage3DFormat == Image3DFormat::SpatialPhoto)
        return {ImageCompressFormat::heic};
    return {std::nullopt, ImageCompressFormat::heic, ImageCompressFormat::jpg, ImageCompressFormat::png};
}

std::vector<ParamChoice> BatchImageTranscodingParamForm::layoutChoices(
    const std::vector<std::optional<Image3DFormat>>& formats) {
    return ParamChoice::listOf(
        formats, [](Image3DFormat f) { return image3DFormat::rawValue(f); },
        [](Image3DFormat f) { return image3DFormat::shortName(f); },
        [](Image3DFormat f) { return image3DFormat::longName(f); });
}

std::vector<ParamChoice> BatchImageTranscodingParamForm::compressChoices(
    const std::vector<std::optional<ImageCompressFormat>>& formats) {
    return ParamChoice::listOf(
        formats, [](ImageCompressFormat f) { return imageCompressFormat::rawValue(f); },
        [](ImageCompressFormat f) { return imageCompressFormat::displayName(f); },
        [](ImageCompressFormat) { return QString(); });
}

QVariantList BatchImageTranscodingParamForm::inputImage3DFormatChoices() const {
    return ParamChoice::toList(layoutChoices(inputImage3DFormats()));
}

QVariantList BatchImageTranscodingParamForm::outputImage3DFormatChoices() const {
    return ParamChoice::toList(layoutChoices(outputImage3DFormats()));
}

QVariantList BatchImageTranscodingParamForm::outputImageCompressFormatChoices() const {
    // Without a model the layout counts as absent.
    return ParamChoice::toList(
        compressChoices(outputImageCompressFormats(m_model ? m_model->outputImage3DFormat() : std::nullopt)));
}

}  // namespace lumo
