#pragma once

#include "shared/CameraControlModel.h"
#include "state/CameraMode.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumo {


// The capture-mode switcher's decisions: the three items "TIME-LAPSE",
// "VIDEO", "PHOTO" in display order, which one is selected, whether the
// switcher is hidden (recording or counting down; hidden also means it takes
// no taps), and what a tap writes. CameraModeSwitcher.qml draws it.
class CameraModeSwitcherModel : public CameraControlModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList labels READ labels CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
public:
    explicit CameraModeSwitcherModel(QObject* parent = nullptr);
    explicit CameraModeSwitcherModel(CameraInfoModel* cameraInfo, QObject* parent = nullptr);

    static QStringList labels();
    static CameraMode modeAt(int index);
    int selectedIndex() const;

    // The tap on item `index`: nothing when it is already selected, when the
    // switcher is hidden, or out of range; otherwise the mode, 30 FPS for photo and time-lapse, the
    // model's normalisation, and one updateCameraSettings().
    Q_INVOKABLE void select(int index);
};

}  // namespace lumo
