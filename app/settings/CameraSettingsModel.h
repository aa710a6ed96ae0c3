#pragma once

#include "settings/SettingsChoice.h"
#include "settings/SettingsPage.h"

namespace lumo {

class SystemServices;

// The "Camera Settings" screen: open at launch, the camera pairing, the mode
// the camera opens in, the maker text, location tagging, the video
// resolution and the composition aids. Two rules tie fields together: a
// stored or chosen "4K, 30 FPS" turns stabilisation off, and switching
// location on asks for the location decision (or opens the application's
// settings page when it was refused), switching itself off again when the
// application comes back while it is still refused.
class CameraSettingsModel : public SettingsPage {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(bool videoCaptureVisible READ videoCaptureVisible CONSTANT)
    Q_PROPERTY(bool compatibilityVisible READ compatibilityVisible CONSTANT)
    Q_PROPERTY(bool compositionVisible READ compositionVisible NOTIFY settingsChanged)
    Q_PROPERTY(bool openCameraAtLaunch READ openCameraAtLaunch WRITE setOpenCameraAtLaunch NOTIFY settingsChanged)
    Q_PROPERTY(QString maker READ maker WRITE setMaker NOTIFY settingsChanged)
    Q_PROPERTY(bool locationOn READ locationOn WRITE setLocationOn NOTIFY settingsChanged)
    Q_PROPERTY(bool gridOn READ gridOn WRITE setGridOn NOTIFY settingsChanged)
    Q_PROPERTY(bool levelOn READ levelOn WRITE setLevelOn NOTIFY settingsChanged)
    Q_PROPERTY(lumo::SettingsChoice* compatibility READ compatibility CONSTANT)
    Q_PROPERTY(lumo::SettingsChoice* defaultCameraMode READ defaultCameraMode CONSTANT)
    Q_PROPERTY(lumo::SettingsChoice* videoResolution READ videoResolution CONSTANT)
    Q_PROPERTY(QString videoResolutionNote READ videoResolutionNote NOTIFY settingsChanged)
public:
    CameraSettingsModel(SettingsViewModel& holder, SystemServices& services, QObject* parent = nullptr);

    // "Video Capture": every device but the XS series.
    bool videoCaptureVisible() const;
    // "Compatability Mode": the device has two or more pairings.
    bool compatibilityVisible() const;
    // "Composition": the stored pairing is not the diagonal one.
    bool compositionVisible() const;

    bool openCameraAtLaunch() const;
    void setOpenCameraAtLaunch(bool on);
    QString maker() const;
    // Every edit is stored, the empty text included.
    void setMaker(const QString& maker);
    bool locationOn() const;
    // Stores the switch; switching on runs the location decision flow.
    void setLocationOn(bool on);
    bool gridOn() const;
    void setGridOn(bool on);
    bool levelOn() const;
    void setLevelOn(bool on);

    SettingsChoice* compatibility() const { return m_compatibility; }
    // "Photo", "Video", "Last Mode" (no stored mode).
    SettingsChoice* defaultCameraMode() const { return m_defaultCameraMode; }
    SettingsChoice* videoResolution() const { return m_videoResolution; }
    // Why the chosen video resolution is not what the camera records (this
    // machine does not keep it in full); empty when it is.
    QString videoResolutionNote() const;

    // The screen was shown: the stabilisation rule on the stored resolution.
    Q_INVOKABLE void appeared();

signals:
    void settingsChanged();

protected:
    void becameActive() override;

private:
    void applyStabilisationRule(int resolution);
    void runLocationFlow();
    template <typename T>
    void store(T SettingsModel::*field, const T& value);

    SystemServices& m_services;
    SettingsChoice* m_compatibility;
    SettingsChoice* m_defaultCameraMode;
    SettingsChoice* m_videoResolution;
    // The note waits for the recording sizes' measure still running.
    mutable bool m_noteAwaitsMeasure = false;
};

}  // namespace lumo
