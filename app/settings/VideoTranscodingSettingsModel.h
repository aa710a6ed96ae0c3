#pragma once

#include "settings/SettingsChoice.h"
#include "settings/SettingsPage.h"

namespace lumo {

// The "Video Transcoding Settings" screen: the five output defaults of video
// conversions (packed 3D layout, resolution, bitrate, codec, file type). The
// 3D layout entries are two lines: the short code and the long name.
class VideoTranscodingSettingsModel : public SettingsPage {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(lumo::SettingsChoice* format3D READ format3D CONSTANT)
    Q_PROPERTY(lumo::SettingsChoice* resolution READ resolution CONSTANT)
    Q_PROPERTY(lumo::SettingsChoice* bitrate READ bitrate CONSTANT)
    Q_PROPERTY(lumo::SettingsChoice* codec READ codec CONSTANT)
    Q_PROPERTY(lumo::SettingsChoice* fileType READ fileType CONSTANT)
public:
    explicit VideoTranscodingSettingsModel(SettingsViewModel& holder, QObject* parent = nullptr);

    SettingsChoice* format3D() const { return m_format3D; }
    SettingsChoice* resolution() const { return m_resolution; }
    SettingsChoice* bitrate() const { return m_bitrate; }
    SettingsChoice* codec() const { return m_codec; }
    SettingsChoice* fileType() const { return m_fileType; }

    // The resolution and bitrate pickers, shared with the settings screen.
    static SettingsChoice* makeResolutionChoice(SettingsViewModel& holder, QObject* parent);
    static SettingsChoice* makeBitrateChoice(SettingsViewModel& holder, QObject* parent);

private:
    SettingsChoice* m_format3D;
    SettingsChoice* m_resolution;
    SettingsChoice* m_bitrate;
    SettingsChoice* m_codec;
    SettingsChoice* m_fileType;
};

}  // namespace lumo
