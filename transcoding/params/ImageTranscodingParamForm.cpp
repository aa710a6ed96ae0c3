/*
 * Answers the photo parameter list's questions by joining two live models to the rules in
 * ImageParamChoices. Nothing is cached: the getters read the models and rebuild their lists when
 * asked, so relaying a model's signal as changed is enough to refresh the form. Each menu is a
 * trio of entries, index and choose method that must build the same list in the same order,
 * because only a position in it passes between them. A choice goes to a model's setter, and the
 * model's own signal then brings the result back to the form.
 */
#include "params/ImageTranscodingParamForm.h"

#include "params/ImageParamChoices.h"

#include <array>

namespace lumo {
namespace {

// What a change to either model can move on the form.
constexpr std::array followedSignals = {&ImageInfoModel::image3DFormatChanged,
                                        &ImageInfoModel::imageCompressFormatChanged,
                                        &ImageInfoModel::swapLeftRightEyesChanged};

}  // namespace

// Giving the same model again does nothing; otherwise replaceModel drops the old connections
// before following the new model, and null leaves nothing followed.
void ImageTranscodingParamForm::setInputImageInfoModel(ImageInfoModel* model) {
    replaceModel(m_input, m_inputConnections, model, followedSignals);
}

void ImageTranscodingParamForm::setOutputImageInfoModel(ImageInfoModel* model) {
    replaceModel(m_output, m_outputConnections, model, followedSignals);
}

// QPointer turns null when the model is destroyed, so the fallback covers a deleted model as well
// as one never set.
Image3DFormat ImageTranscodingParamForm::inputFormat() const {
    return m_input ? m_input->image3DFormat() : Image3DFormat::SpatialPhoto;
}

Image3DFormat ImageTranscodingParamForm::outputFormat() const {
    return m_output ? m_output->image3DFormat() : Image3DFormat::SpatialPhoto;
}

bool ImageTranscodingParamForm::showsInputSection() const {
    return ImageParamChoices::showsInputSection(inputFormat());
}

bool ImageTranscodingParamForm::showsFileType() const { return ImageParamChoices::showsFileType(outputFormat()); }

// Depends on the input's layout, although the flag the toggle edits is kept on the output model.
bool ImageTranscodingParamForm::showsSwapToggle() const {
    return ImageParamChoices::showsSwapToggle(inputFormat());
}

QVariantList ImageTranscodingParamForm::inputFormatEntries() const {
    return menuEntries(ImageParamChoices::inputImage3DFormats(), formatEntry);
}

// Rebuilt from the current input layout, so a change of input can alter both the length and the
// positions of this menu.
QVariantList ImageTranscodingParamForm::outputFormatEntries() const {
    return menuEntries(ImageParamChoices::outputImage3DFormats(inputFormat()), formatEntry);
}

QVariantList ImageTranscodingParamForm::fileTypeEntries() const {
    return menuEntries(ImageParamChoices::imageCompressFormats(), [](ImageCompressFormat format) {
        return menuEntry(imageCompressFormat::rawValue(format), imageCompressFormat::displayName(format));
    });
}

QVariantMap ImageTranscodingParamForm::formatEntry(Image3DFormat format) {
    return menuEntry(image3DFormat::rawValue(format), image3DFormat::shortName(format),
                     image3DFormat::longName(format));
}

int ImageTranscodingParamForm::inputFormatIndex() const {
    return menuIndex(m_input.data(), ImageParamChoices::inputImage3DFormats(), &ImageInfoModel::image3DFormat);
}

// Must use the same input-dependent list as outputFormatEntries, or the index would point at
// another entry.
int ImageTranscodingParamForm::outputFormatIndex() const {
    return menuIndex(m_output.data(), ImageParamChoices::outputImage3DFormats(inputFormat()),
                     &ImageInfoModel::image3DFormat);
}

int ImageTranscodingParamForm::fileTypeIndex() const {
    return menuIndex(m_output.data(), ImageParamChoices::imageCompressFormats(),
                     &ImageInfoModel::imageCompressFormat);
}

bool ImageTranscodingParamForm::swapLeftRightEyes() const { return m_output && m_output->swapLeftRightEyes(); }

void ImageTranscodingParamForm::chooseInputFormat(int index) {
    chooseFrom(m_input.data(), ImageParamChoices::inputImage3DFormats(), index, &ImageInfoModel::setImage3DFormat);
}

// The index is resolved against the list for the input layout at the moment of the call, so it
// must come from the menu as it stands now.
void ImageTranscodingParamForm::chooseOutputFormat(int index) {
    chooseFrom(m_output.data(), ImageParamChoices::outputImage3DFormats(inputFormat()), index,
               &ImageInfoModel::setImage3DFormat);
}

void ImageTranscodingParamForm::chooseFileType(int index) {
    chooseFrom(m_output.data(), ImageParamChoices::imageCompressFormats(), index,
               &ImageInfoModel::setImageCompressFormat);
}

// Bypasses chooseFrom, so it needs its own check for a missing model.
void ImageTranscodingParamForm::setSwapLeftRightEyes(bool swap) {
    if (m_output)
        m_output->setSwapLeftRightEyes(swap);
}

}  // namespace lumo
