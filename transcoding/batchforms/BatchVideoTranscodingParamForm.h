#pragma once
#include "batchforms/ParamChoice.h"
#include "video/VideoParamModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace lumo {

// The movie form of the batch-modify sheet: the menus' entries, each led by
// "No Change", and the one rule between them: choosing MV-HEVC as the
// output layout selects H.265 and MOV, the only codec and file type it then
// offers. The rule follows changes of the parameter set from the moment the
// form is given it; the value it is shown with changes nothing.
class BatchVideoTranscodingParamForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* videoParamModel READ videoParamModelObject WRITE setVideoParamModelObject
                   NOTIFY videoParamModelChanged)
    Q_PROPERTY(QVariantList inputVideo3DFormats READ inputVideo3DFormatChoices CONSTANT)
    Q_PROPERTY(QVariantList outputVideo3DFormats READ outputVideo3DFormatChoices CONSTANT)
    Q_PROPERTY(QVariantList outputResolutionTypes READ outputResolutionTypeChoices CONSTANT)
    Q_PROPERTY(QVariantList outputBitrateTypes READ outputBitrateTypeChoices CONSTANT)
    Q_PROPERTY(QVariantList outputVideoCodecs READ outputVideoCodecChoices NOTIFY outputListsChanged)
    Q_PROPERTY(QVariantList outputVideoFileTypes READ outputVideoFileTypeChoices NOTIFY outputListsChanged)
    Q_PROPERTY(QVariantList swapChoices READ swapChoiceList CONSTANT)
public:
    explicit BatchVideoTranscodingParamForm(QObject* parent = nullptr) : QObject(parent) {}

    VideoParamModel* videoParamModel() const { return m_model; }
    void setVideoParamModel(VideoParamModel* model);

    // The offered values in menu order; absent is "No Change".
    static std::vector<std::optional<Video3DFormat>> inputVideo3DFormats();
    static std::vector<std::optional<Video3DFormat>> outputVideo3DFormats();
    static std::vector<std::optional<ResolutionType>> outputResolutionTypes();
    static std::vector<std::optional<VideoBitrateType>> outputBitrateTypes();
    static std::vector<std::optional<VideoCodec>> outputVideoCodecs(std::optional<Video3DFormat> outputVideo3DFormat);
    static std::vector<std::optional<VideoFileType>> outputVideoFileTypes(
        std::optional<Video3DFormat> outputVideo3DFormat);

    static std::vector<ParamChoice> layoutChoices(const std::vector<std::optional<Video3DFormat>>& formats);
    static std::vector<ParamChoice> resolutionChoices();
    static std::vector<ParamChoice> bitrateChoices();
    static std::vector<ParamChoice> codecChoices(const std::vector<std::optional<VideoCodec>>& codecs);
    static std::vector<ParamChoice> fileTypeChoices(const std::vector<std::optional<VideoFileType>>& types);

signals:
    void videoParamModelChanged();
    void outputListsChanged();

private:
    QObject* videoParamModelObject() const { return m_model; }
    void setVideoParamModelObject(QObject* model) { setVideoParamModel(qobject_cast<VideoParamModel*>(model)); }
    QVariantList inputVideo3DFormatChoices() const;
    QVariantList outputVideo3DFormatChoices() const;
    QVariantList outputResolutionTypeChoices() const { return ParamChoice::toList(resolutionChoices()); }
    QVariantList outputBitrateTypeChoices() const { return ParamChoice::toList(bitrateChoices()); }
    QVariantList outputVideoCodecChoices() const;
    QVariantList outputVideoFileTypeChoices() const;
    QVariantList swapChoiceList() const { return ParamChoice::toList(ParamChoice::swapChoices()); }
    std::optional<Video3DFormat> chosenOutputLayout() const;
    void outputVideo3DFormatChanged();

    QPointer<VideoParamModel> m_model;
};

}  // namespace lumo
