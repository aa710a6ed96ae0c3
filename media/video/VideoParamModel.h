/*
 * Declares a QObject that carries a set of independent, optional conversion choices, usable from
 * C++ as typed optionals and from QML as variants. Each choice has one stored optional behind both
 * views, and both setters announce a change through the same signal, so a QML binding also follows
 * changes made in C++. The object only holds the choices; applying them to tasks is left to
 * whoever reads it.
 */
#pragma once

#include "vocabulary/ResolutionType.h"
#include "vocabulary/Video3DFormat.h"
#include "vocabulary/VideoBitrateType.h"
#include "vocabulary/VideoCodec.h"
#include "vocabulary/VideoFileType.h"

#include <QObject>
#include <QVariant>

#include <optional>

namespace lumo {

// One batch change to a list's video conversions: every choice is optional,
// and an absent one leaves the tasks as they are. QML reads an absent
// choice as undefined and a present one as its raw text (the eye swap as a
// boolean); writing undefined makes it absent again.
class VideoParamModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant inputVideo3DFormat READ inputVideo3DFormatValue WRITE setInputVideo3DFormatValue NOTIFY inputVideo3DFormatChanged)
    Q_PROPERTY(QVariant outputVideo3DFormat READ outputVideo3DFormatValue WRITE setOutputVideo3DFormatValue NOTIFY outputVideo3DFormatChanged)
    Q_PROPERTY(QVariant outputResolutionType READ outputResolutionTypeValue WRITE setOutputResolutionTypeValue NOTIFY outputResolutionTypeChanged)
    Q_PROPERTY(QVariant outputBitrateType READ outputBitrateTypeValue WRITE setOutputBitrateTypeValue NOTIFY outputBitrateTypeChanged)
    Q_PROPERTY(QVariant outputVideoCodec READ outputVideoCodecValue WRITE setOutputVideoCodecValue NOTIFY outputVideoCodecChanged)
    Q_PROPERTY(QVariant outputVideoFileType READ outputVideoFileTypeValue WRITE setOutputVideoFileTypeValue NOTIFY outputVideoFileTypeChanged)
    Q_PROPERTY(QVariant outputSwapLeftRightEyes READ outputSwapLeftRightEyesValue WRITE setOutputSwapLeftRightEyesValue NOTIFY outputSwapLeftRightEyesChanged)

public:
    // The arguments are positional: to choose only a codec, pass std::nullopt for the four before
    // it. The first two share a type, so swapping input and output layout still compiles. As every
    // argument has a default, explicit keeps a lone layout from converting silently into a whole
    // model.
    explicit VideoParamModel(std::optional<Video3DFormat> inputVideo3DFormat = std::nullopt,
                             std::optional<Video3DFormat> outputVideo3DFormat = std::nullopt,
                             std::optional<ResolutionType> outputResolutionType = std::nullopt,
                             std::optional<VideoBitrateType> outputBitrateType = std::nullopt,
                             std::optional<VideoCodec> outputVideoCodec = std::nullopt,
                             std::optional<VideoFileType> outputVideoFileType = std::nullopt,
                             std::optional<bool> outputSwapLeftRightEyes = std::nullopt, QObject* parent = nullptr);

    // The typed getters return copies, so changing a result does not touch the model; changes have
    // to go through a setter to be announced.
    std::optional<Video3DFormat> inputVideo3DFormat() const { return m_inputVideo3DFormat; }
    void setInputVideo3DFormat(std::optional<Video3DFormat> value);
    std::optional<Video3DFormat> outputVideo3DFormat() const { return m_outputVideo3DFormat; }
    void setOutputVideo3DFormat(std::optional<Video3DFormat> value);
    std::optional<ResolutionType> outputResolutionType() const { return m_outputResolutionType; }
    void setOutputResolutionType(std::optional<ResolutionType> value);
    std::optional<VideoBitrateType> outputBitrateType() const { return m_outputBitrateType; }
    void setOutputBitrateType(std::optional<VideoBitrateType> value);
    std::optional<VideoCodec> outputVideoCodec() const { return m_outputVideoCodec; }
    void setOutputVideoCodec(std::optional<VideoCodec> value);
    std::optional<VideoFileType> outputVideoFileType() const { return m_outputVideoFileType; }
    void setOutputVideoFileType(std::optional<VideoFileType> value);
    // Three states: no choice, off and on. Testing the optional itself only tells whether a choice
    // was made, so a present false still counts as one; read the value separately.
    std::optional<bool> outputSwapLeftRightEyes() const { return m_outputSwapLeftRightEyes; }
    void setOutputSwapLeftRightEyes(std::optional<bool> value);

    // The variant accessors back the Q_PROPERTY declarations. In C++ the typed ones are the better
    // fit, because a misspelled raw text given to an enum setter here becomes an absent choice
    // without any error.
    QVariant inputVideo3DFormatValue() const;
    void setInputVideo3DFormatValue(const QVariant& value);
    QVariant outputVideo3DFormatValue() const;
    void setOutputVideo3DFormatValue(const QVariant& value);
    QVariant outputResolutionTypeValue() const;
    void setOutputResolutionTypeValue(const QVariant& value);
    QVariant outputBitrateTypeValue() const;
    void setOutputBitrateTypeValue(const QVariant& value);
    QVariant outputVideoCodecValue() const;
    void setOutputVideoCodecValue(const QVariant& value);
    QVariant outputVideoFileTypeValue() const;
    void setOutputVideoFileTypeValue(const QVariant& value);
    QVariant outputSwapLeftRightEyesValue() const;
    void setOutputSwapLeftRightEyesValue(const QVariant& value);

signals:
    // The signals carry no value; a listener reads the property again to learn the new choice.
    // They mean that a setter ran, not that the value differs from before.
    void inputVideo3DFormatChanged();
    void outputVideo3DFormatChanged();
    void outputResolutionTypeChanged();
    void outputBitrateTypeChanged();
    void outputVideoCodecChanged();
    void outputVideoFileTypeChanged();
    void outputSwapLeftRightEyesChanged();

private:
    // Written only by the typed setters, which keeps every later change paired with its signal.
    // Each is empty until the constructor body runs.
    std::optional<Video3DFormat> m_inputVideo3DFormat;
    std::optional<Video3DFormat> m_outputVideo3DFormat;
    std::optional<ResolutionType> m_outputResolutionType;
    std::optional<VideoBitrateType> m_outputBitrateType;
    std::optional<VideoCodec> m_outputVideoCodec;
    std::optional<VideoFileType> m_outputVideoFileType;
    std::optional<bool> m_outputSwapLeftRightEyes;
};

}  // namespace lumo
