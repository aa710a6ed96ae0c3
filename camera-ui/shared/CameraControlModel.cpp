/*
 * Follows one camera state at a time, passing its changed() signal on as the control's own.
 */
#include "shared/CameraControlModel.h"

namespace lumo {

void CameraControlModel::setCameraInfo(CameraInfoModel* cameraInfo) {
    if (m_cameraInfo == cameraInfo)
        return;
    // Without this, the previous state would still trigger changed() here. The QPointer is null if
    // that state was already destroyed, so there is nothing to disconnect.
    if (m_cameraInfo)
        disconnect(m_cameraInfo, nullptr, this, nullptr);
    m_cameraInfo = cameraInfo;
    if (m_cameraInfo)
        connect(m_cameraInfo, &CameraInfoModel::changed, this, &CameraControlModel::changed);
    emit cameraInfoChanged();
    emit changed();
}

QObject* CameraControlModel::cameraInfoObject() const {
    return m_cameraInfo.data();
}

void CameraControlModel::setCameraInfoObject(QObject* cameraInfo) {
    setCameraInfo(qobject_cast<CameraInfoModel*>(cameraInfo));
}

bool CameraControlModel::hidden() const {
    return m_cameraInfo && (m_cameraInfo->isRecording() || m_cameraInfo->isCountingDown());
}

}  // namespace lumo
