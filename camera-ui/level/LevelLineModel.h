#pragma once

#include "level/MotionSource.h"
#include "state/CameraInfoModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace lumo {


// The horizon level: the device's tilt from a motion source (1/30 s while
// on screen and active), the per-model target tilt, and whether the tilt is
// within 1 degree of it, in which case the line snaps onto the target. The
// drawing values (mark width, inset, radii, colour, opacity, turns) are read
// by LevelLine.qml.
class LevelLineModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* cameraInfo READ cameraInfoObject WRITE setCameraInfoObject NOTIFY cameraInfoChanged)
    Q_PROPERTY(bool iPad READ iPad WRITE setIPad NOTIFY changed)
    Q_PROPERTY(double currentAngle READ currentAngle NOTIFY changed)
    Q_PROPERTY(double targetAngle READ targetAngle NOTIFY changed)
    Q_PROPERTY(bool isLevel READ isLevel NOTIFY changed)
    Q_PROPERTY(double markWidth READ markWidth NOTIFY changed)
    Q_PROPERTY(double lineInset READ lineInset NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(double opacity READ opacity NOTIFY changed)
    Q_PROPERTY(double lineRotation READ lineRotation NOTIFY changed)
    Q_PROPERTY(double indicatorRotation READ indicatorRotation NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    static constexpr double kBiasAngle = 1.0;
    static constexpr std::chrono::milliseconds kUpdateInterval{33};

    // Reads the rotation sensor of Qt Sensors.
    explicit LevelLineModel(QObject* parent = nullptr);
    // `source` is not owned and must outlive the model.
    explicit LevelLineModel(MotionSource& source, QObject* parent = nullptr);
    ~LevelLineModel() override;

    // The target is fixed when the camera state is first given: the running
    // device's lens angle, or 0 in the awkward mode.
    void setCameraInfo(CameraInfoModel* cameraInfo);
    QObject* cameraInfoObject() const;
    void setCameraInfoObject(QObject* cameraInfo);
    bool iPad() const { return m_iPad; }
    void setIPad(bool iPad);

    double currentAngle() const { return m_currentAngle; }
    double targetAngle() const { return m_targetAngle; }
    bool isLevel() const { return isLevel(m_currentAngle, m_targetAngle); }
    static bool isLevel(double current, double target);
    double markWidth() const { return isLevel() ? 0 : 20; }
    double lineInset() const { return isLevel() ? 0 : 24; }
    double cornerRadius() const { return isLevel() ? 0 : 1; }
    QColor color() const;
    double opacity() const { return isLevel() ? 0.5 : 1; }
    double lineRotation() const { return m_currentAngle - m_targetAngle; }
    double indicatorRotation() const { return -m_targetAngle + (m_iPad ? 0 : 90); }
    bool running() const { return m_running; }

    // On appearing and on becoming active again.
    Q_INVOKABLE void startMotionUpdates();
    // On disappearing and on going to the background.
    Q_INVOKABLE void stopMotionUpdates();

    // What a sample does to the shown angle (degrees in, degrees out).
    static double angleForPitch(double pitchDegrees, bool upsideDown, double target);

signals:
    void cameraInfoChanged();
    void changed();
    void runningChanged();

private:
    void handle(std::optional<MotionSample> sample, std::optional<QString> error);

    std::unique_ptr<MotionSource> m_ownSource;
    MotionSource* m_source;
    QPointer<CameraInfoModel> m_cameraInfo;
    bool m_targetFixed = false;
    bool m_iPad = false;
    bool m_running = false;
    double m_currentAngle = 0;
    double m_targetAngle = 0;
};

}  // namespace lumo
