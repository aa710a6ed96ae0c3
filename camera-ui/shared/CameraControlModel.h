#pragma once

#include "state/CameraInfoModel.h"

#include <QObject>
#include <QPointer>

namespace lumo {

// What the camera screen's controls over the camera state share: the state
// they read and write (not owned; followed through its changed() signal),
// hiding while recording or counting down, and the request to apply what a
// tap changed.
class CameraControlModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* cameraInfo READ cameraInfoObject WRITE setCameraInfoObject NOTIFY cameraInfoChanged)
    Q_PROPERTY(bool hidden READ hidden NOTIFY changed)

public:
    explicit CameraControlModel(QObject* parent = nullptr) : QObject(parent) {}

    CameraInfoModel* cameraInfo() const { return m_cameraInfo; }
    void setCameraInfo(CameraInfoModel* cameraInfo);
    QObject* cameraInfoObject() const;
    void setCameraInfoObject(QObject* cameraInfo);

    // While recording or counting down the control is hidden and takes no
    // taps.
    bool hidden() const;

signals:
    void cameraInfoChanged();
    void changed();
    // The screen saves the camera choices and rebuilds the session.
    void updateCameraSettings();

private:
    QPointer<CameraInfoModel> m_cameraInfo;
};

}  // namespace lumo
