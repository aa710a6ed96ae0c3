#pragma once

#include "state/CameraInfoModel.h"
#include "state/CameraMode.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumo {


// The capture-mode switcher's decisions: the three items "TIME-LAPSE",
// "VIDEO", "PHOTO" in display order, which one is selected, whether the
// switcher is hidden (recording or counting down; hidden also means it takes
// no taps), and what a tap writes. CameraModeSwitcher.qml draws it.
class CameraModeSwitcherModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* cameraInfo READ cameraInfoObject WRITE setCameraInfoObject NOTIFY cameraInfoChanged)
    Q_PROPERTY(QStringList labels READ labels CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(bool hidden READ hidden NOTIFY changed)
public:
    explicit CameraModeSwitcherModel(QObject* parent = nullptr);
    explicit CameraModeSwitcherModel(CameraInfoModel* cameraInfo, QObject* parent = nullptr);

    void setCameraInfo(CameraInfoModel* cameraInfo);
    QObject* cameraInfoObject() const;
    void setCameraInfoObject(QObject* cameraInfo);

    static QStringList labels();
    static CameraMode modeAt(int index);
    int selectedIndex() const;
    bool hidden() const;

    // The tap on item `index`: nothing when it is already selected, when the
    // switcher is hidden, or out of range; otherwise the mode, 30 FPS for photo and time-lapse, the
    // model's normalisation, and one updateCameraSettings().
    Q_INVOKABLE void select(int index);

signals:
    void cameraInfoChanged();
    void changed();
    void updateCameraSettings();

private:
    QPointer<CameraInfoModel> m_cameraInfo;
};

}  // namespace lumo
