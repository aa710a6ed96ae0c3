/*
 * Answers permission questions from the settings store and a set of replaceable device callbacks.
 * Nothing is cached here, so a status call reads its source again. Camera and microphone requests
 * only report the current state, while a photo library request may first store a grant. Handlers
 * run inside the request call, before it returns. Methods that write a setting emit
 * statusesChanged() after the write, so listeners that read again get the new value.
 */
#include "PermissionsKit/LinuxPermissionPlatform.h"

#include "system/SettingsStore.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lumo {
namespace {

const QString kAuthorizedValue = QStringLiteral("authorized");
const QString kDeniedValue = QStringLiteral("denied");

bool canOpenDeviceNode(const QString& id) {
    // Qt names V4L2 cameras by their device node; other ids have no node to try.
    if (!id.startsWith(QLatin1String("/dev/")))
        return true;
    const int descriptor = ::open(id.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // A camera that is merely busy (EBUSY) still counts as openable; refused access (EACCES,
    // EPERM) or a vanished node (ENOENT) does not.
    if (descriptor < 0)
        return errno != EACCES && errno != EPERM && errno != ENOENT;
    ::close(descriptor);
    return true;
}

}  // namespace

LinuxPermissionPlatform::Devices LinuxPermissionPlatform::systemDevices() {
    Devices devices;
    devices.videoInputIds = [] {
        QStringList ids;
        for (const QCameraDevice& camera : QMediaDevices::videoInputs())
            ids << QString::fromUtf8(camera.id());
        return ids;
    };
    devices.canOpenVideoInput = canOpenDeviceNode;
    devices.audioInputCount = [] { return static_cast<int>(QMediaDevices::audioInputs().size()); };
    return devices;
}

LinuxPermissionPlatform::LinuxPermissionPlatform(SettingsStore* store, Devices devices)
    : m_store(store), m_devices(std::move(devices)) {}

SettingsStore& LinuxPermissionPlatform::store() const {
    return m_store ? *m_store : SettingsStore::shared();
}

bool LinuxPermissionPlatform::isSyntheticCameraAllowed() const {
    return store().value(QLatin1String(kSyntheticCameraKey), false).toBool();
}

void LinuxPermissionPlatform::setSyntheticCameraAllowed(bool allowed) {
    store().setValue(QLatin1String(kSyntheticCameraKey), allowed);
    emit statusesChanged();
}

int LinuxPermissionPlatform::cameraAuthorizationStatus() const {
    // Tested before the devices, so a machine with no camera still reads as authorized.
    if (isSyntheticCameraAllowed())
        return authorizedState;
    const QStringList ids = m_devices.videoInputIds ? m_devices.videoInputIds() : QStringList();
    if (ids.isEmpty())
        return restrictedState;
    // One usable device is enough: if /dev/video0 refuses and /dev/video2 opens, the result is
    // authorized. Without a probe callback the first id counts as usable.
    for (const QString& id : ids) {
        if (!m_devices.canOpenVideoInput || m_devices.canOpenVideoInput(id))
            return authorizedState;
    }
    return deniedState;
}

void LinuxPermissionPlatform::requestCameraAccess(std::function<void(bool granted)> handler) {
    const bool granted = cameraAuthorizationStatus() == authorizedState;
    if (handler)
        handler(granted);
}

int LinuxPermissionPlatform::photoLibraryAuthorizationStatus() const {
    const QString stored = store().value(QLatin1String(kPhotoLibraryKey)).toString();
    if (stored == kAuthorizedValue)
        return authorizedState;
    // Other stored text, or none at all, falls through to not determined.
    if (stored == kDeniedValue)
        return deniedState;
    return notDeterminedState;
}

void LinuxPermissionPlatform::requestPhotoLibraryAuthorization(std::function<void(int state)> handler) {
    // Asking is the user's own tap on the permission screen: that grants the
    // library unless the user revoked it in the settings before.
    if (photoLibraryAuthorizationStatus() == notDeterminedState) {
        store().setValue(QLatin1String(kPhotoLibraryKey), kAuthorizedValue);
        emit statusesChanged();
    }
    // The state is read again so that the handler sees a grant stored just above.
    if (handler)
        handler(photoLibraryAuthorizationStatus());
}

int LinuxPermissionPlatform::recordPermission() const {
    // Comes before the input count, so sound from the capture side gives granted even with 0
    // inputs.
    if (m_devices.captureSuppliesSound && m_devices.captureSuppliesSound())
        return recordPermissionGranted;
    const int inputs = m_devices.audioInputCount ? m_devices.audioInputCount() : 0;
    return inputs > 0 ? recordPermissionGranted : recordPermissionDenied;
}

void LinuxPermissionPlatform::requestRecordPermission(std::function<void(bool granted)> handler) {
    const bool granted = recordPermission() == recordPermissionGranted;
    if (handler)
        handler(granted);
}

void LinuxPermissionPlatform::openSettingsPage() {
    if (m_settingsPageHandler)
        m_settingsPageHandler();
}

void LinuxPermissionPlatform::setPhotoLibraryAccess(bool granted) {
    store().setValue(QLatin1String(kPhotoLibraryKey), granted ? kAuthorizedValue : kDeniedValue);
    emit statusesChanged();
}

}  // namespace lumo
