/*
 * Maps between item positions and camera modes through one fixed table, whose order is shared by
 * the labels, modeAt(), selectedIndex() and select(). No selection is stored here: selectedIndex()
 * looks up the mode held by the camera info. A tap writes to that camera info first and announces
 * the change last.
 */
#include "mode/CameraModeSwitcherModel.h"

#include "state/CameraInfoModel.h"

#include <QDebug>

#include <array>

namespace lumo {
namespace {

struct Item {
    const char* label;
    CameraMode mode;
    const char* consoleLine;
};

const std::array<Item, 3>& items() {
    static const std::array<Item, 3> table{{
        {"TIME-LAPSE", CameraMode::timelapse, "点击TIME-LAPSE"},
        {"VIDEO", CameraMode::video, "点击VIDEO"},
        {"PHOTO", CameraMode::photo, "点击PHOTO"},
    }};
    return table;
}

}  // namespace

CameraModeSwitcherModel::CameraModeSwitcherModel(QObject* parent) : CameraControlModel(parent) {}

CameraModeSwitcherModel::CameraModeSwitcherModel(CameraInfoModel* cameraInfo, QObject* parent)
    : CameraControlModel(parent) {
    setCameraInfo(cameraInfo);
}

QStringList CameraModeSwitcherModel::labels() {
    QStringList labels;
    for (const Item& item : items())
        labels << QString::fromUtf8(item.label);
    return labels;
}

CameraMode CameraModeSwitcherModel::modeAt(int index) {
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and
    // throws as well.
    return items().at(static_cast<size_t>(index)).mode;
}

int CameraModeSwitcherModel::selectedIndex() const {
    if (!cameraInfo())
        return -1;
    for (size_t i = 0; i < items().size(); ++i) {
        if (items()[i].mode == cameraInfo()->mode())
            return static_cast<int>(i);
    }
    // A mode that is not in the table gives the same answer as having no camera info.
    return -1;
}

void CameraModeSwitcherModel::select(int index) {
    // A hidden switcher takes no taps.
    if (!cameraInfo() || hidden() || index < 0 || index >= static_cast<int>(items().size()))
        return;
    const Item& item = items()[static_cast<size_t>(index)];
    if (cameraInfo()->mode() == item.mode)
        return;
    qDebug() << QString::fromUtf8(item.consoleLine);
    cameraInfo()->setMode(item.mode);
    // Switching to video keeps the current frame rate; the other two modes reset it to 30.
    if (item.mode != CameraMode::video)
        cameraInfo()->setFps(CameraFPS::fps_30);
    // Runs after both writes so that it works on the new mode and rate, and before the signal so
    // that listeners read the final settings.
    cameraInfo()->normalizeCaptureSettings();
    emit updateCameraSettings();
}

}  // namespace lumo
