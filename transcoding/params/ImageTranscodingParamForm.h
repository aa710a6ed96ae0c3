#pragma once
#include "image/ImageInfoModel.h"
#include "params/TranscodingParamForm.h"

#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The state behind ImageTranscodingParamView.qml, made from the two models
// alone: which rows show, the entries of each menu and the entry each menu
// stands on. Choosing an entry writes the one property its row is bound to
// and nothing else. The models belong to the caller; the form follows their
// changes.
class ImageTranscodingParamForm : public TranscodingParamForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::ImageInfoModel* inputImageInfoModel READ inputImageInfoModel WRITE setInputImageInfoModel
                   NOTIFY modelsChanged)
    Q_PROPERTY(lumo::ImageInfoModel* outputImageInfoModel READ outputImageInfoModel WRITE setOutputImageInfoModel
                   NOTIFY modelsChanged)
    Q_PROPERTY(bool showsInputSection READ showsInputSection NOTIFY changed)
    Q_PROPERTY(bool showsFileType READ showsFileType NOTIFY changed)
    Q_PROPERTY(bool showsSwapToggle READ showsSwapToggle NOTIFY changed)
    Q_PROPERTY(QVariantList inputFormatEntries READ inputFormatEntries CONSTANT)
    Q_PROPERTY(QVariantList outputFormatEntries READ outputFormatEntries NOTIFY changed)
    Q_PROPERTY(QVariantList fileTypeEntries READ fileTypeEntries CONSTANT)
    Q_PROPERTY(int inputFormatIndex READ inputFormatIndex NOTIFY changed)
    Q_PROPERTY(int outputFormatIndex READ outputFormatIndex NOTIFY changed)
    Q_PROPERTY(int fileTypeIndex READ fileTypeIndex NOTIFY changed)
    Q_PROPERTY(bool swapLeftRightEyes READ swapLeftRightEyes NOTIFY changed)

public:
    explicit ImageTranscodingParamForm(QObject* parent = nullptr) : TranscodingParamForm(parent) {}

    ImageInfoModel* inputImageInfoModel() const { return m_input; }
    void setInputImageInfoModel(ImageInfoModel* model);
    ImageInfoModel* outputImageInfoModel() const { return m_output; }
    void setOutputImageInfoModel(ImageInfoModel* model);

    // Without models the form shows what a stereo HEIC input and output would.
    bool showsInputSection() const;
    bool showsFileType() const;
    bool showsSwapToggle() const;
    QVariantList inputFormatEntries() const;
    QVariantList outputFormatEntries() const;
    QVariantList fileTypeEntries() const;
    int inputFormatIndex() const;
    int outputFormatIndex() const;
    int fileTypeIndex() const;
    bool swapLeftRightEyes() const;

    // An index outside the menu, or no model to write, changes nothing.
    Q_INVOKABLE void chooseInputFormat(int index);
    Q_INVOKABLE void chooseOutputFormat(int index);
    Q_INVOKABLE void chooseFileType(int index);
    Q_INVOKABLE void setSwapLeftRightEyes(bool swap);

private:
    static QVariantMap formatEntry(Image3DFormat format);
    Image3DFormat inputFormat() const;
    Image3DFormat outputFormat() const;

    QPointer<ImageInfoModel> m_input;
    QPointer<ImageInfoModel> m_output;
    Connections m_inputConnections;
    Connections m_outputConnections;
};

}  // namespace lumo
