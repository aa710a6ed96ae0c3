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

CameraModeSwitcherModel::CameraModeSwitcherModel(QObject* parent) : QObject(parent) {}

CameraModeSwitcherModel::CameraModeSwitcherModel(CameraInfoModel* cameraInfo, QObject* parent) : QObject(parent) {
    setCameraInfo(cameraInfo);
}

void CameraModeSwitcherModel::setCameraInfo(CameraInfoModel* cameraInfo) {
    if (m_cameraInfo == cameraInfo)
        return;
    if (m_cameraInfo)
        disconnect(m_cameraInfo, nullptr, this, nullptr);
    m_cameraInfo = cameraInfo;
    if (m_cameraInfo)
        connect(m_cameraInfo, &CameraInfoModel::changed, this, &CameraModeSwitcherModel::changed);
    emit cameraInfoChanged();
    emit changed();
}

QObject* CameraModeSwitcherModel::cameraInfoObject() const {
    return m_cameraInfo.data();
}

void CameraModeSwitcherModel::setCameraInfoObject(QObject* cameraInfo) {
    setCameraInfo(qobject_cast<CameraInfoModel*>(cameraInfo));
}

QStringList CameraModeSwitcherModel::labels() {
    QStringList labels;
    for (const Item& item : items())
        labels << QString::fromUtf8(item.label);
    return labels;
}

CameraMode CameraModeSwitcherModel::modeAt(int index) {
    return items().at(static_cast<size_t>(index)).mode;
}

int CameraModeSwitcherModel::selectedIndex() const {
    if (!m_cameraInfo)
        return -1;
    for (size_t i = 0; i < items().size(); ++i) {
        if (items()[i].mode == m_cameraInfo->mode())
            return static_cast<int>(i);
    }
    return -1;
}

bool CameraModeSwitcherModel::hidden() const {
    return m_cameraInfo && (m_cameraInfo->isRecording() || m_cameraInfo->isCountingDown());
}

void CameraModeSwitcherModel::select(int index) {
    // A hidden switcher takes no taps.
    if (!m_cameraInfo || hidden() || index < 0 || index >= static_cast<int>(items().size()))
        return;
    const Item& item = items()[static_cast<size_t>(index)];
    if (m_cameraInfo->mode() == item.mode)
        return;
    qDebug() << QString::fromUtf8(item.consoleLine);
    m_cameraInfo->setMode(item.mode);
    if (item.mode != CameraMode::video)
        m_cameraInfo->setFps(CameraFPS::fps_30);
    m_cameraInfo->normalizeCaptureSettings();
    emit updateCameraSettings();
}

}  // namespace lumo
