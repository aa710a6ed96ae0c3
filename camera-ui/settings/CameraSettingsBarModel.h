#pragma once

#include "settings/SettingsBarControl.h"
#include "shared/CameraControlModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class CameraNavigation;

// The camera settings bar's decisions over the screen's camera state: which
// controls show, what they read, and what each tap writes. It keeps no state
// of its own; every tap that touches the capture configuration ends with
// updateCameraSettings() (the self-timer does not). Hidden, the bar is
// transparent and keeps its place. The QML bar (CameraSettingsBar.qml) only
// draws what this reads.
class CameraSettingsBarModel : public CameraControlModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool iPad READ iPad WRITE setIPad NOTIFY iPadChanged)
    Q_PROPERTY(bool showsTimer READ showsTimer NOTIFY changed)
    Q_PROPERTY(bool showsStabilization READ showsStabilization NOTIFY changed)
    Q_PROPERTY(bool showsResolution READ showsResolution NOTIFY changed)
    Q_PROPERTY(bool showsFrameRate READ showsFrameRate NOTIFY changed)
    Q_PROPERTY(bool showsHDR READ showsHDR NOTIFY changed)
    Q_PROPERTY(bool settingsGroupEnabled READ settingsGroupEnabled NOTIFY changed)
    Q_PROPERTY(QString timerLabel READ timerLabel NOTIFY changed)
    Q_PROPERTY(bool timerHighlighted READ timerHighlighted NOTIFY changed)
    Q_PROPERTY(bool stabilizationOn READ stabilizationOn NOTIFY changed)
    Q_PROPERTY(QString resolutionLabel READ resolutionLabel NOTIFY changed)
    Q_PROPERTY(QString frameRateLabel READ frameRateLabel NOTIFY changed)
    Q_PROPERTY(QString hdrLabel READ hdrLabel NOTIFY changed)
    Q_PROPERTY(bool hdrOn READ hdrOn NOTIFY changed)
    Q_PROPERTY(bool is2D READ is2D NOTIFY changed)
    Q_PROPERTY(double controlAngle READ controlAngle NOTIFY changed)
public:
    explicit CameraSettingsBarModel(QObject* parent = nullptr);
    CameraSettingsBarModel(CameraInfoModel* cameraInfo, bool iPad, QObject* parent = nullptr);

    bool iPad() const { return m_iPad; }
    void setIPad(bool iPad);
    // Not owned; the application's shared navigation unless another is set.
    void setNavigation(CameraNavigation* navigation) { m_navigation = navigation; }

    // The context read now from the camera state and the device profile.
    SettingsBarContext context() const;
    std::vector<SettingsBarControl> visibleControls() const { return context().visibleControls(); }

    bool showsTimer() const;
    bool showsStabilization() const;
    bool showsResolution() const;
    bool showsFrameRate() const;
    bool showsHDR() const;
    bool settingsGroupEnabled() const;
    QString timerLabel() const;
    bool timerHighlighted() const;
    bool stabilizationOn() const;
    QString resolutionLabel() const;
    QString frameRateLabel() const;
    QString hdrLabel() const;
    bool hdrOn() const;
    bool is2D() const;
    double controlAngle() const;

    // The taps.
    Q_INVOKABLE void back();
    Q_INVOKABLE void cycleTimer();
    Q_INVOKABLE void toggleStabilization();
    Q_INVOKABLE void toggleResolution();
    Q_INVOKABLE void toggleFrameRate();
    Q_INVOKABLE void toggleHDR();
    Q_INVOKABLE void toggle2D3D();

signals:
    void iPadChanged();

private:
    bool shows(SettingsBarControl control) const;

    bool m_iPad = false;
    CameraNavigation* m_navigation;
};

}  // namespace lumo
