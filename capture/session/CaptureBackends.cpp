#include "session/CaptureBackends.h"

#include "camera/SyntheticStereoCameraBackend.h"
#include "media/Log.h"
#include "qtcamera/QtMultimediaCaptureBackend.h"

#include <QSettings>

namespace lumo {

CaptureBackends::Kind CaptureBackends::requestedKind() {
    QString wanted = qEnvironmentVariable("LUMO_CAPTURE_BACKEND");
    if (wanted.isEmpty())
        wanted = QSettings().value(QStringLiteral("capture/backend")).toString();
    return wanted.compare(QLatin1String("qt"), Qt::CaseInsensitive) == 0 ? Kind::qtMultimedia : Kind::synthetic;
}

std::shared_ptr<ICaptureBackend> CaptureBackends::makeSynthetic() {
    return std::make_shared<SyntheticStereoCameraBackend>(SyntheticStereoCameraBackend::Pacing::realTime);
}

std::shared_ptr<ICaptureBackend> CaptureBackends::makeDefault() {
    if (requestedKind() == Kind::qtMultimedia) {
        if (QtMultimediaCaptureBackend::availableCameraCount() >= 2)
            return std::make_shared<QtMultimediaCaptureBackend>();
        logLine("fewer than two cameras found: using the synthetic stereo camera");
    }
    return makeSynthetic();
}

}  // namespace lumo
