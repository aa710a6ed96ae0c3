#pragma once
#include "batchforms/ParamChoice.h"
#include "image/ImageParamModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace lumo {

// The photo form of the batch-modify sheet: the menus' entries, each led by
// "No Change", and the one rule between them: choosing Spatial Photo as the
// output layout selects HEIC, the only file type it then offers. The rule
// follows changes of the parameter set from the moment the form is given
// it; the value it is shown with changes nothing.
class BatchImageTranscodingParamForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* imageParamModel READ imageParamModelObject WRITE setImageParamModelObject
                   NOTIFY imageParamModelChanged)
    Q_PROPERTY(QVariantList inputImage3DFormats READ inputImage3DFormatChoices CONSTANT)
    Q_PROPERTY(QVariantList outputImage3DFormats READ outputImage3DFormatChoices CONSTANT)
    Q_PROPERTY(QVariantList outputImageCompressFormats READ outputImageCompressFormatChoices
                   NOTIFY outputImageCompressFormatsChanged)
    Q_PROPERTY(QVariantList swapChoices READ swapChoiceList CONSTANT)
public:
    explicit BatchImageTranscodingParamForm(QObject* parent = nullptr) : QObject(parent) {}

    ImageParamModel* imageParamModel() const { return m_model; }
    void setImageParamModel(ImageParamModel* model);

    // The offered values in menu order; absent is "No Change".
    static std::vector<std::optional<Image3DFormat>> inputImage3DFormats();
    static std::vector<std::optional<Image3DFormat>> outputImage3DFormats();
    static std::vector<std::optional<ImageCompressFormat>> outputImageCompressFormats(
        std::optional<Image3DFormat> outputImage3DFormat);

    static std::vector<ParamChoice> layoutChoices(const std::vector<std::optional<Image3DFormat>>& formats);
    static std::vector<ParamChoice> compressChoices(const std::vector<std::optional<ImageCompressFormat>>& formats);

signals:
    void imageParamModelChanged();
    void outputImageCompressFormatsChanged();

private:
    QObject* imageParamModelObject() const { return m_model; }
    void setImageParamModelObject(QObject* model) { setImageParamModel(qobject_cast<ImageParamModel*>(model)); }
    QVariantList inputImage3DFormatChoices() const;
    QVariantList outputImage3DFormatChoices() const;
    QVariantList outputImageCompressFormatChoices() const;
    QVariantList swapChoiceList() const { return ParamChoice::toList(ParamChoice::swapChoices()); }
    void outputImage3DFormatChanged();

    QPointer<ImageParamModel> m_model;
};

}  // namespace lumo
