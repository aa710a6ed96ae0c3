/*
 * Turns pitch samples into the angle, level state and colour that a view binds to. Samples arrive
 * in handle(), which converts them to degrees, lets angleForPitch() choose the sign and snap,
 * stores the result and emits changed() for the values derived from it. startMotionUpdates() and
 * stopMotionUpdates() keep m_running in step with the source, and the destructor relies on that
 * flag.
 */
#include "level/LevelLineModel.h"

#include "compatibility/CameraCompatibility.h"
#include "level/QtRotationMotionSource.h"
#include "state/CameraInfoModel.h"

#include <QDebug>
#include <QGuiApplication>

#include <cmath>
#include <numbers>

namespace lumo {

// m_source borrows from m_ownSource, which works because m_ownSource is declared, and therefore
// initialised, first.
LevelLineModel::LevelLineModel(QObject* parent)
    : QObject(parent), m_ownSource(std::make_unique<QtRotationMotionSource>()), m_source(m_ownSource.get()) {
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Only the model with its own source follows the application state; with a source passed
        // in, starting and stopping is left to the caller. Qt::ApplicationInactive matches neither
        // branch, so losing focus alone does not stop the updates.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
                stopMotionUpdates();
            else if (state == Qt::ApplicationActive && !m_running)
                startMotionUpdates();
        });
    }
}

LevelLineModel::LevelLineModel(MotionSource& source, QObject* parent) : QObject(parent), m_source(&source) {}

LevelLineModel::~LevelLineModel() {
    // The handler captures `this`, so a source that outlives the model must be told to stop before
    // the model is gone.
    if (m_running)
        m_source->stopDeviceMotionUpdates();
}

void LevelLineModel::setCameraInfo(CameraInfoModel* cameraInfo) {
    if (m_cameraInfo == cameraInfo)
        return;
    m_cameraInfo = cameraInfo;
    // Only the first non-null camera info sets the target; a null one leaves it open, and later
    // ones do not move it.
    if (m_cameraInfo && !m_targetFixed) {
        m_targetFixed = true;
        m_targetAngle = m_cameraInfo->isAwkwardMode() ? 0 : CameraCompatibility::lensAngleDegree();
    }
    emit cameraInfoChanged();
    emit changed();
}

QObject* LevelLineModel::cameraInfoObject() const {
    return m_cameraInfo.data();
}

void LevelLineModel::setCameraInfoObject(QObject* cameraInfo) {
    setCameraInfo(qobject_cast<CameraInfoModel*>(cameraInfo));
}

void LevelLineModel::setIPad(bool iPad) {
    if (m_iPad == iPad)
        return;
    m_iPad = iPad;
    emit changed();
}

bool LevelLineModel::isLevel(double current, double target) {
    // The sign of `current` is dropped: against a target of 30, both 29.5 and -29.5 are level. The
    // bound is strict, so exactly 1 degree off is not.
    return std::abs(std::abs(current) - target) < kBiasAngle;
}

QColor LevelLineModel::color() const {
    return isLevel() ? QColor(Qt::yellow) : QColor(Qt::white);
}

double LevelLineModel::angleForPitch(double pitchDegrees, bool upsideDown, double target) {
    // With a target of 30 and upsideDown false, a pitch of -29.4 becomes 29.4 and snaps to 30,
    // while -28 becomes 28 and is kept.
    const double angle = upsideDown ? pitchDegrees : -pitchDegrees;
    return isLevel(angle, target) ? target : angle;
}

void LevelLineModel::startMotionUpdates() {
    // A second start restarts the source. Clearing the flag here keeps it right if the source
    // turns out to be unavailable below.
    if (m_running) {
        m_source->stopDeviceMotionUpdates();
        m_running = false;
    }
    // Without device motion the line stays where it is.
    if (m_source->isDeviceMotionAvailable()) {
        m_source->startDeviceMotionUpdates(kUpdateInterval,
                                           [this](std::optional<MotionSample> sample, std::optional<QString> error) {
                                               handle(sample, error);
                                           });
        m_running = true;
    }
    emit runningChanged();
}

void LevelLineModel::stopMotionUpdates() {
    if (!m_running)
        return;
    m_source->stopDeviceMotionUpdates();
    m_running = false;
    emit runningChanged();
}

void LevelLineModel::handle(std::optional<MotionSample> sample, std::optional<QString> error) {
    if (error) {
        // An error keeps the last angle on show and does not change m_running.
        qDebug().noquote() << QStringLiteral("Error: ") + *error;
        return;
    }
    if (!sample)
        return;
    const double pitch = sample->pitch * 180.0 / std::numbers::pi;
    // m_cameraInfo is a QPointer, so a destroyed camera info reads as null and counts as not
    // upside down.
    const bool upsideDown = m_cameraInfo && m_cameraInfo->isUpsideDown();
    m_currentAngle = angleForPitch(pitch, upsideDown, m_targetAngle);
    emit changed();
}

}  // namespace lumo
