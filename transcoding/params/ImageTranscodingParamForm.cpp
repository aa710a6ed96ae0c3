#include "params/ImageTranscodingParamForm.h"

#include "params/ImageParamChoices.h"

#include <QVariantMap>

#include <algorithm>

namespace lumo {
namespace {

QVariantMap formatEntry(Image3DFormat format) {
    return {{QStringLiteral("value"), image3DFormat::rawValue(format)},
            {QStringLiteral("title"), image3DFormat::shortName(format)},
            {QStringLiteral("subtitle"), image3DFormat::longName(format)}};
}

QVariantList formatEntries(const std::vector<Image3DFormat>& formats) {
    QVariantList entries;
    for (Image3DFormat format : formats)
        entries.append(formatEntry(format));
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

void ImageTranscodingParamForm::follow(ImageInfoModel* model, QMetaObject::Connection (&connections)[3]) {
    for (auto& connection : connections)
        disconnect(connection);
    if (!model)
        return;
    connections[0] = connect(model, &ImageInfoModel::image3DFormatChanged, this, &ImageTranscodingParamForm::changed);
    connections[1] =
        connect(model, &ImageInfoModel::imageCompressFormatChanged, this, &ImageTranscodingParamForm::changed);
    connections[2] =
        connect(model, &ImageInfoModel::swapLeftRightEyesChanged, this, &ImageTranscodingParamForm::changed);
}

void ImageTranscodingParamForm::setInputImageInfoModel(ImageInfoModel* model) {
    if (m_input == model)
        return;
    m_input = model;
    follow(model, m_inputConnections);
    emit modelsChanged();
    emit changed();
}

void ImageTranscodingParamForm::setOutputImageInfoModel(ImageInfoModel* model) {
    if (m_output == model)
        return;
    m_output = model;
    follow(model, m_outputConnections);
    emit modelsChanged();
    emit changed();
}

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

bool ImageTranscodingParamForm::showsSwapToggle() const {
    return ImageParamChoices::showsSwapToggle(inputFormat());
}

QVariantList ImageTranscodingParamForm::inputFormatEntries() const {
    return formatEntries(ImageParamChoices::inputImage3DFormats());
}

QVariantList ImageTranscodingParamForm::outputFormatEntries() const {
    return formatEntries(ImageParamChoices::outputImage3DFormats(inputFormat()));
}

QVariantList ImageTranscodingParamForm::fileTypeEntries() const {
    QVariantList entries;
    for (ImageCompressFormat format : ImageParamChoices::imageCompressFormats()) {
        entries.append(QVariantMap{{QStringLiteral("value"), imageCompressFormat::rawValue(format)},
                                   {QStringLiteral("title"), imageCompressFormat::displayName(format)},
                                   {QStringLiteral("subtitle"), QString()}});
    }
    return entries;
}

int ImageTranscodingParamForm::inputFormatIndex() const {
    return m_input ? indexIn(ImageParamChoices::inputImage3DFormats(), m_input->image3DFormat()) : -1;
}

int ImageTranscodingParamForm::outputFormatIndex() const {
    return m_output ? indexIn(ImageParamChoices::outputImage3DFormats(inputFormat()), m_output->image3DFormat())
                    : -1;
}

int ImageTranscodingParamForm::fileTypeIndex() const {
    return m_output ? indexIn(ImageParamChoices::imageCompressFormats(), m_output->imageCompressFormat()) : -1;
}

bool ImageTranscodingParamForm::swapLeftRightEyes() const { return m_output && m_output->swapLeftRightEyes(); }

void ImageTranscodingParamForm::chooseInputFormat(int index) {
    const auto formats = ImageParamChoices::inputImage3DFormats();
    if (m_input && validIndex(formats, index))
        m_input->setImage3DFormat(formats[size_t(index)]);
}

void ImageTranscodingParamForm::chooseOutputFormat(int index) {
    const auto formats = ImageParamChoices::outputImage3DFormats(inputFormat());
    if (m_output && validIndex(formats, index))
        m_output->setImage3DFormat(formats[size_t(index)]);
}

void ImageTranscodingParamForm::chooseFileType(int index) {
    const auto formats = ImageParamChoices::imageCompressFormats();
    if (m_output && validIndex(formats, index))
        m_output->setImageCompressFormat(formats[size_t(index)]);
}

void ImageTranscodingParamForm::setSwapLeftRightEyes(bool swap) {
    if (m_output)
        m_output->setSwapLeftRightEyes(swap);
}

}  // namespace lumo
