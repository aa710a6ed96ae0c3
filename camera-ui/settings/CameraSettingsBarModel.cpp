/*
 * Turns the camera state and the device profile into what the settings bar shows, and turns taps
 * into writes to that state. Reads are computed afresh on each call, and QML reads them again when
 * changed() fires. The toggles also adjust related settings, so that frame rate, resolution,
 * stabilization and HDR move together, and then emit updateCameraSettings() once, after the last
 * write. Without a camera state the reads fall back to defaults and the toggles do nothing.
 */
#include "settings/CameraSettingsBarModel.h"

#include "compatibility/CameraCompatibility.h"
#include "metrics/DeviceKind.h"
#include "settings/CameraNavigation.h"
#include "settings/SharedCameraNavigation.h"
#include "shared/ControlAngle.h"
#include "state/CameraInfoModel.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace lumo {

CameraSettingsBarModel::CameraSettingsBarModel(QObject* parent)
    : CameraControlModel(parent), m_navigation(&SharedCameraNavigation::shared()) {}

CameraSettingsBarModel::CameraSettingsBarModel(CameraInfoModel* cameraInfo, bool iPad, QObject* parent)
    : CameraControlModel(parent), m_iPad(iPad), m_navigation(&SharedCameraNavigation::shared()) {
    setCameraInfo(cameraInfo);
}

// Emits changed() as well, because the visibility properties depend on the arrangement but notify
// only through that signal.
void CameraSettingsBarModel::setIPad(bool iPad) {
    if (m_iPad == iPad)
        return;
    m_iPad = iPad;
    emit iPadChanged();
    emit changed();
}

// The arrangement comes from the m_iPad property and the idiom from the running device, so the two
// can differ. With no camera state, mode and isAwkwardMode keep the struct's defaults: video and
// false.
SettingsBarContext CameraSettingsBarModel::context() const {
    SettingsBarContext context;
    context.iPadArrangement = m_iPad;
    context.padIdiom = DeviceKind::type() == Devicetype::ipad;
    context.isIPhoneXSSeries = CameraCompatibility::isIPhoneXSSeries();
    context.supports60FPS = CameraCompatibility::supports1080p60FPS();
    context.stabilizationPreferred = CameraInfoModel::preferredStabilizationMode() != VideoStabilizationMode::off;
    if (cameraInfo()) {
        context.mode = cameraInfo()->mode();
        context.isAwkwardMode = cameraInfo()->isAwkwardMode();
    }
    return context;
}

bool CameraSettingsBarModel::shows(SettingsBarControl control) const {
    const auto controls = visibleControls();
    return std::find(controls.begin(), controls.end(), control) != controls.end();
}

bool CameraSettingsBarModel::showsTimer() const { return shows(SettingsBarControl::timer); }
bool CameraSettingsBarModel::showsStabilization() const { return shows(SettingsBarControl::stabilization); }
bool CameraSettingsBarModel::showsResolution() const { return shows(SettingsBarControl::resolution); }
bool CameraSettingsBarModel::showsFrameRate() const { return shows(SettingsBarControl::frameRate); }
bool CameraSettingsBarModel::showsHDR() const { return shows(SettingsBarControl::hdr); }
bool CameraSettingsBarModel::settingsGroupEnabled() const { return context().settingsGroupEnabled(); }

// A missing camera state reads as an off timer, giving "Off".
QString CameraSettingsBarModel::timerLabel() const {
    switch (cameraInfo() ? cameraInfo()->timer() : CameraTimer::off) {
    case CameraTimer::threeSeconds:
        return QStringLiteral("3s");
    case CameraTimer::tenSeconds:
        return QStringLiteral("10s");
    case CameraTimer::off:
        break;
    }
    return QStringLiteral("Off");
}

bool CameraSettingsBarModel::timerHighlighted() const {
    return cameraInfo() && cameraInfo()->timer() != CameraTimer::off;
}

bool CameraSettingsBarModel::stabilizationOn() const { return cameraInfo() && cameraInfo()->videoStabilization(); }

QString CameraSettingsBarModel::resolutionLabel() const {
    return cameraInfo() && cameraInfo()->recordResolution() == CameraResolution::res_4K ? QStringLiteral("4K")
                                                                                       : QStringLiteral("HD");
}

// Any rate other than 60, and a missing camera state, reads as "30".
QString CameraSettingsBarModel::frameRateLabel() const {
    return cameraInfo() && cameraInfo()->fps() == CameraFPS::fps_60 ? QStringLiteral("60") : QStringLiteral("30");
}

QString CameraSettingsBarModel::hdrLabel() const { return hdrOn() ? QStringLiteral("HDR") : QStringLiteral("SDR"); }
bool CameraSettingsBarModel::hdrOn() const { return cameraInfo() && cameraInfo()->videoHDR(); }
bool CameraSettingsBarModel::is2D() const { return cameraInfo() && cameraInfo()->is2D(); }

// Decided by the running device, not by the iPad property: a tablet gives 0 whatever its
// orientation.
double CameraSettingsBarModel::controlAngle() const {
    if (!cameraInfo())
        return 0;
    return ControlAngle::degrees(cameraInfo()->orientation(), DeviceKind::type() == Devicetype::ipad);
}

void CameraSettingsBarModel::back() {
    qDebug().noquote() << QStringLiteral("点击退出");
    if (!m_navigation)
        return;
    // At the root there is no page to pop; clearing the flag is the whole action.
    if (m_navigation->isRootCamera()) {
        m_navigation->setIsRootCamera(false);
        return;
    }
    // The page goes on the next turn of the event loop; the tap returns now.
    CameraNavigation* navigation = m_navigation;
    // The navigation pointer is copied, so a later setNavigation() does not redirect this pop, and
    // the object must still exist when it runs. With this model as context, the pop is cancelled
    // if the model is destroyed first.
    QTimer::singleShot(0, this, [navigation] { navigation->pop(); });
}

void CameraSettingsBarModel::cycleTimer() {
    if (!cameraInfo())
        return;
    // One tap moves one step round the ring: off, 3 s, 10 s, then off again.
    switch (cameraInfo()->timer()) {
    case CameraTimer::off:
        cameraInfo()->setTimer(CameraTimer::threeSeconds);
        break;
    case CameraTimer::threeSeconds:
        cameraInfo()->setTimer(CameraTimer::tenSeconds);
        break;
    case CameraTimer::tenSeconds:
        cameraInfo()->setTimer(CameraTimer::off);
        break;
    }
}

void CameraSettingsBarModel::toggleResolution() {
    if (!cameraInfo())
        return;
    CameraInfoModel& info = *cameraInfo();
    qDebug().noquote() << QStringLiteral("点击分辨率");
    // Leaving 1080 for 4K at 60 fps first lowers the rate to 30. For example, 60 fps at 1080
    // becomes 30 fps with 4K preview and 4K recording. This must run before the resolution flips,
    // since it tests the old value.
    if (info.fps() == CameraFPS::fps_60 && info.recordResolution() == CameraResolution::res_1080) {
        info.setFps(CameraFPS::fps_30);
        info.setPreviewResolution(CameraResolution::res_4K);
    }
    info.setRecordResolution(info.recordResolution() == CameraResolution::res_1080 ? CameraResolution::res_4K
                                                                                   : CameraResolution::res_1080);
    // Stabilization is dropped in both directions; turning it on again goes through
    // toggleStabilization(), which sets 1080.
    if (info.videoStabilization())
        info.setVideoStabilization(false);
    emit updateCameraSettings();
}

void CameraSettingsBarModel::toggleFrameRate() {
    if (!cameraInfo())
        return;
    CameraInfoModel& info = *cameraInfo();
    qDebug().noquote() << QStringLiteral("点击FPS");
    // Going up from 30 fps at 4K lowers the recording to 1080 before the rate changes, so this
    // path never asks for 4K at 60. For example, 30 fps at 4K becomes 60 fps at 1080, with 1080
    // preview and stabilization off.
    if (info.fps() == CameraFPS::fps_30 && info.recordResolution() == CameraResolution::res_4K)
        info.setRecordResolution(CameraResolution::res_1080);
    info.setFps(info.fps() == CameraFPS::fps_30 ? CameraFPS::fps_60 : CameraFPS::fps_30);
    // Tests the rate just written. At 60 fps, HDR survives only on devices with 1080p60 support.
    if (info.fps() == CameraFPS::fps_60) {
        if (info.videoHDR() && !CameraCompatibility::supports1080p60FPS())
            info.setVideoHDR(false);
        info.setPreviewResolution(CameraResolution::res_1080);
        info.setVideoStabilization(false);
    } else if (info.recordResolution() == CameraResolution::res_4K) {
        // Reached when the rate has come down to 30 while recording at 4K; the preview then
        // follows the recording.
        info.setPreviewResolution(CameraResolution::res_4K);
    }
    emit updateCameraSettings();
}

void CameraSettingsBarModel::toggleStabilization() {
    if (!cameraInfo())
        return;
    CameraInfoModel& info = *cameraInfo();
    info.setVideoStabilization(!info.videoStabilization());
    // Only turning stabilization on forces other settings: 1080 for preview and recording, and 30
    // fps instead of 60. Turning it off leaves them as they are.
    if (info.videoStabilization()) {
        info.setPreviewResolution(CameraResolution::res_1080);
        info.setRecordResolution(CameraResolution::res_1080);
        if (info.fps() == CameraFPS::fps_60)
            info.setFps(CameraFPS::fps_30);
    }
    emit updateCameraSettings();
}

void CameraSettingsBarModel::toggleHDR() {
    if (!cameraInfo())
        return;
    CameraInfoModel& info = *cameraInfo();
    info.setVideoHDR(!info.videoHDR());
    // Devices without 1080p60 support do not keep 60 fps through an HDR change; the rate falls to
    // 30.
    if (info.fps() == CameraFPS::fps_60 && !CameraCompatibility::supports1080p60FPS())
        info.setFps(CameraFPS::fps_30);
    emit updateCameraSettings();
}

void CameraSettingsBarModel::toggle2D3D() {
    if (!cameraInfo())
        return;
    CameraInfoModel& info = *cameraInfo();
    // Raised before the mode flips, so anything reacting to the flip already sees an update in
    // progress. This method does not lower it again.
    info.setIsUpdatingSettings(true);
    info.setIs2D(!info.is2D());
    if (info.isAwkwardMode())
        info.setOrientation(DeviceOrientation::portrait);
    // Runs after the new mode and orientation are in place, and before the signal, so listeners
    // get the normalized settings.
    info.normalizeCaptureSettings();
    emit updateCameraSettings();
}

}  // namespace lumo
