/*
 * Picks the camera source for a capture session in two steps: what is asked for, read from the
 * environment and then the settings, and what can be had, checked against the number of cameras Qt
 * Multimedia finds. Nothing is remembered between calls, so a changed setting or an unplugged
 * camera shows in the next answer.
 */
#include "session/CaptureBackends.h"

#include "PermissionsKit/LinuxPermissionPlatform.h"
#include "camera/SyntheticStereoCameraBackend.h"
#include "media/Log.h"
#include "qtcamera/QtMultimediaCaptureBackend.h"
#include "system/SettingsStore.h"

namespace lumo {

CaptureBackends::Kind CaptureBackends::requestedKind() {
    SettingsStore& store = SettingsStore::shared();
    QString wanted = qEnvironmentVariable("LUMO_CAPTURE_BACKEND");
    if (wanted.isEmpty())
        wanted = store.value(QLatin1String(kBackendKey)).toString();
    if (wanted.isEmpty()) {
        const QString synthetic = QLatin1String(LinuxPermissionPlatform::kSyntheticCameraKey);
        // A stored false is needed here: without the key, `wanted` stays empty, does not match
        // "qt" below and gives the synthetic camera.
        if (store.contains(synthetic) && !store.value(synthetic).toBool())
            return Kind::qtMultimedia;
    }
    return wanted.compare(QLatin1String("qt"), Qt::CaseInsensitive) == 0 ? Kind::qtMultimedia : Kind::synthetic;
}

CaptureBackends::Kind CaptureBackends::defaultKind() {
    if (requestedKind() == Kind::qtMultimedia && QtMultimediaCaptureBackend::availableCameraCount() >= 2)
        return Kind::qtMultimedia;
    return Kind::synthetic;
}

std::shared_ptr<ICaptureBackend> CaptureBackends::makeSynthetic() {
    return std::make_shared<SyntheticStereoCameraBackend>(SyntheticStereoCameraBackend::Pacing::realTime);
}

std::shared_ptr<ICaptureBackend> CaptureBackends::makeDefault() {
    if (defaultKind() == Kind::qtMultimedia)
        return std::make_shared<QtMultimediaCaptureBackend>();
    if (requestedKind() == Kind::qtMultimedia)
        logLine("fewer than two cameras found: using the synthetic stereo camera");
    return makeSynthetic();
}

}  // namespace lumo
