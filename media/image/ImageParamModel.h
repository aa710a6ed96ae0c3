/*
 * Declares a QObject with four optional choices, each reachable in two ways. C++ uses the public
 * typed accessors, while QML uses the properties, whose private accessors work in QVariant and
 * pass what they accept to the typed setters. Both ways share one stored value and one change
 * signal for each choice.
 */
#pragma once

#include "vocabulary/Image3DFormat.h"
#include "vocabulary/ImageCompressFormat.h"

#include <QObject>
#include <QVariant>

#include <optional>

namespace lumo {

// The batch-modify sheet's choices for a list of photo conversions. Every
// choice is optional: an absent one means "No Change" and leaves that
// property of every task as it is; a present one (false included) is a
// choice. QML sees each as its raw text or flag, undefined when absent.
class ImageParamModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant inputImage3DFormat READ inputImage3DFormatValue WRITE setInputImage3DFormatValue
                   NOTIFY inputImage3DFormatChanged)
    Q_PROPERTY(QVariant outputImage3DFormat READ outputImage3DFormatValue WRITE setOutputImage3DFormatValue
                   NOTIFY outputImage3DFormatChanged)
    Q_PROPERTY(QVariant outputImageCompressFormat READ outputImageCompressFormatValue
                   WRITE setOutputImageCompressFormatValue NOTIFY outputImageCompressFormatChanged)
    Q_PROPERTY(QVariant outputImageSwapLeftRightEyes READ outputImageSwapLeftRightEyesValue
                   WRITE setOutputImageSwapLeftRightEyesValue NOTIFY outputImageSwapLeftRightEyesChanged)

public:
    // Without arguments no choice is made. The parent comes last, so passing one means spelling
    // out all four choices, with std::nullopt for those left open.
    explicit ImageParamModel(std::optional<Image3DFormat> inputImage3DFormat = std::nullopt,
                             std::optional<Image3DFormat> outputImage3DFormat = std::nullopt,
                             std::optional<ImageCompressFormat> outputImageCompressFormat = std::nullopt,
                             std::optional<bool> outputImageSwapLeftRightEyes = std::nullopt,
                             QObject* parent = nullptr);

    // The reference is to the member itself and shows later changes; copy it to keep the value of
    // this moment.
    const std::optional<Image3DFormat>& inputImage3DFormat() const { return m_inputImage3DFormat; }
    // Passing std::nullopt withdraws the choice.
    void setInputImage3DFormat(std::optional<Image3DFormat> format);
    const std::optional<Image3DFormat>& outputImage3DFormat() const { return m_outputImage3DFormat; }
    void setOutputImage3DFormat(std::optional<Image3DFormat> format);
    const std::optional<ImageCompressFormat>& outputImageCompressFormat() const { return m_outputImageCompressFormat; }
    void setOutputImageCompressFormat(std::optional<ImageCompressFormat> format);
    // Tested directly in a condition, this tells whether a choice was made, not which one: a
    // chosen false still counts as true there. Dereference it for the flag, after checking that it
    // is present.
    const std::optional<bool>& outputImageSwapLeftRightEyes() const { return m_outputImageSwapLeftRightEyes; }
    void setOutputImageSwapLeftRightEyes(std::optional<bool> swap);

signals:
    // Emitted by the typed setter, so a change from QML and one from C++ are announced alike.
    void inputImage3DFormatChanged();
    void outputImage3DFormatChanged();
    void outputImageCompressFormatChanged();
    void outputImageSwapLeftRightEyesChanged();

private:
    // These accessors can stay private because the property code moc generates is part of the
    // class.
    QVariant inputImage3DFormatValue() const;
    void setInputImage3DFormatValue(const QVariant& value);
    QVariant outputImage3DFormatValue() const;
    void setOutputImage3DFormatValue(const QVariant& value);
    QVariant outputImageCompressFormatValue() const;
    void setOutputImageCompressFormatValue(const QVariant& value);
    QVariant outputImageSwapLeftRightEyesValue() const;
    void setOutputImageSwapLeftRightEyesValue(const QVariant& value);

    // All four are written by their typed setters alone; a direct assignment elsewhere would leave
    // QML bindings showing the old value.
    std::optional<Image3DFormat> m_inputImage3DFormat;
    std::optional<Image3DFormat> m_outputImage3DFormat;
    std::optional<ImageCompressFormat> m_outputImageCompressFormat;
    std::optional<bool> m_outputImageSwapLeftRightEyes;
};

}  // namespace lumo
