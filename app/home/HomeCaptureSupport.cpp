/*
 * Combines the available camera pair modes with the ability to run two cameras into the home
 * screen's support marks, and prepares the text of the device alert. The object is a snapshot:
 * current() asks the device again, while an existing object keeps its values.
 */
#include "home/HomeCaptureSupport.h"

#include "camera/SyntheticStereoCameraBackend.h"
#include "compatibility/CameraCompatibility.h"
#include "helpers/ArrayHelpers.h"
#include "session/CaptureBackends.h"

#include <QStringList>

#include <algorithm>

namespace lumo {

HomeCaptureSupport::HomeCaptureSupport(std::vector<CameraCompatibilityMode> availableModes, bool multiCamSupported)
    : m_availableModes(std::move(availableModes)), m_multiCamSupported(multiCamSupported) {}

HomeCaptureSupport HomeCaptureSupport::current() {
    return HomeCaptureSupport(CameraCompatibility::availableModes(), multiCamSupportedByDefault());
}

bool HomeCaptureSupport::multiCamSupportedByDefault() {
    // With fewer than two real cameras the session falls back to the
    // synthetic camera, so that is the one asked then.
    if (CaptureBackends::defaultKind() == CaptureBackends::Kind::qtMultimedia)
        return true;
    return SyntheticStereoCameraBackend().isMultiCamSupported();
}

bool HomeCaptureSupport::isSupported() const { return !m_availableModes.empty() && m_multiCamSupported; }

// False for an unsupported device as well as for one with a perfect pair. An empty mode list
// therefore gives the not supported mark and not this one.
bool HomeCaptureSupport::showsCompatibilityMode() const {
    return isSupported() && std::find(m_availableModes.begin(), m_availableModes.end(),
                                      CameraCompatibilityMode::perfect) == m_availableModes.end();
}

// Models are compared by marketing name, so two different models sold under one name give a single
// entry.
std::vector<DeviceModel> HomeCaptureSupport::deviceList(const std::vector<DeviceModel>& models) {
    return removingDuplicates(models, [](DeviceModel a, DeviceModel b) { return marketingName(a) == marketingName(b); });
}

// For example, "D" with names A and B gives "D", a line break, then "A,B". An empty list still
// leaves the line break.
QString HomeCaptureSupport::supportedDevicesMessage(const QString& description,
                                                    const std::vector<DeviceModel>& deviceList) {
    QStringList names;
    for (DeviceModel model : deviceList)
        names.append(marketingName(model));
    return description + QLatin1Char('\n') + names.join(QLatin1Char(','));
}

}  // namespace lumo
