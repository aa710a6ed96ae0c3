#pragma once
#include "params/TranscodingParamForm.h"
#include "video/VideoInfoModel.h"

#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The state behind VideoTranscodingParamView.qml, made from the two models
// alone: which rows show, the entries of each menu and the entry each menu
// stands on. A choice writes
// the property its row is bound to and nothing else, with one exception: a
// two-view output is always H.265 in MOV, so choosing it also sets those
// two, which would otherwise keep hidden values from earlier edits.
class VideoTranscodingParamForm : public TranscodingParamForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::VideoInfoModel* inputVideoTranscodingModel READ inputVideoTranscodingModel WRITE
                   setInputVideoTranscodingModel NOTIFY modelsChanged)
    Q_PROPERTY(lumo::VideoInfoModel* outputVideoTranscodingModel READ outputVideoTranscodingModel WRITE
                   setOutputVideoTranscodingModel NOTIFY modelsChanged)
    Q_PROPERTY(bool showsInputSection READ showsInputSection NOTIFY changed)
    Q_PROPERTY(bool showsCodecAndFileType READ showsCodecAndFileType NOTIFY changed)
    Q_PROPERTY(QVariantList inputFormatEntries READ inputFormatEntries CONSTANT)
    Q_PROPERTY(QVariantList outputFormatEntries READ outputFormatEntries NOTIFY changed)
    Q_PROPERTY(QVariantList resolutionEntries READ resolutionEntries CONSTANT)
    Q_PROPERTY(QVariantList bitrateEntries READ bitrateEntries CONSTANT)
    Q_PROPERTY(QVariantList codecEntries READ codecEntries CONSTANT)
    Q_PROPERTY(QVariantList fileTypeEntries READ fileTypeEntries CONSTANT)
    Q_PROPERTY(int inputFormatIndex READ inputFormatIndex NOTIFY changed)
    Q_PROPERTY(int outputFormatIndex READ outputFormatIndex NOTIFY changed)
    Q_PROPERTY(int resolutionIndex READ resolutionIndex NOTIFY changed)
    Q_PROPERTY(int bitrateIndex READ bitrateIndex NOTIFY changed)
    Q_PROPERTY(int codecIndex READ codecIndex NOTIFY changed)
    Q_PROPERTY(int fileTypeIndex READ fileTypeIndex NOTIFY changed)
    Q_PROPERTY(bool swapLeftRightEyes READ swapLeftRightEyes NOTIFY changed)

public:
    explicit VideoTranscodingParamForm(QObject* parent = nullptr) : TranscodingParamForm(parent) {}

    VideoInfoModel* inputVideoTranscodingModel() const { return m_input; }
    void setInputVideoTranscodingModel(VideoInfoModel* model);
    VideoInfoModel* outputVideoTranscodingModel() const { return m_output; }
    void setOutputVideoTranscodingModel(VideoInfoModel* model);

    // Without models the form shows what a two-view input and output would.
    bool showsInputSection() const;
    bool showsCodecAndFileType() const;
    QVariantList inputFormatEntries() const;
    QVariantList outputFormatEntries() const;
    QVariantList resolutionEntries() const;
    QVariantList bitrateEntries() const;
    QVariantList codecEntries() const;
    QVariantList fileTypeEntries() const;
    int inputFormatIndex() const;
    int outputFormatIndex() const;
    int resolutionIndex() const;
    int bitrateIndex() const;
    int codecIndex() const;
    int fileTypeIndex() const;
    bool swapLeftRightEyes() const;

    // An index outside the menu, or no model to write, changes nothing.
    Q_INVOKABLE void chooseInputFormat(int index);
    Q_INVOKABLE void chooseOutputFormat(int index);
    Q_INVOKABLE void chooseResolution(int index);
    Q_INVOKABLE void chooseBitrate(int index);
    Q_INVOKABLE void chooseCodec(int index);
    Q_INVOKABLE void chooseFileType(int index);
    Q_INVOKABLE void setSwapLeftRightEyes(bool swap);

private:
    static QVariantMap formatEntry(Video3DFormat format);
    Video3DFormat inputFormat() const;
    Video3DFormat outputFormat() const;

    QPointer<VideoInfoModel> m_input;
    QPointer<VideoInfoModel> m_output;
    Connections m_inputConnections;
    Connections m_outputConnections;
};

}  // namespace lumo
