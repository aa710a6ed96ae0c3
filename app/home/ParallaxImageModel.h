#pragma once

#include "home/MotionFeed.h"
#include "metrics/DeviceOrientation.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace lumo {

class DeviceRotationViewModifier;

// The banner's motion: the attitude angles from an optional motion feed
// (none by default: the angles stay 0), the device orientation followed from
// the platform's rotation reports, and the offset ParallaxOffset computes
// from them. GUI thread only.
class ParallaxImageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double pitch READ pitch NOTIFY offsetChanged)
    Q_PROPERTY(double roll READ roll NOTIFY offsetChanged)
    Q_PROPERTY(int orientation READ orientationValue NOTIFY offsetChanged)
    Q_PROPERTY(double offsetX READ offsetX NOTIFY offsetChanged)
    Q_PROPERTY(double offsetY READ offsetY NOTIFY offsetChanged)
    Q_PROPERTY(double overflow READ overflow CONSTANT)
public:
    // Starts the default feed, when one is installed.
    explicit ParallaxImageModel(QObject* parent = nullptr);
    // Starts `feed` (may be null) instead of the default one.
    ParallaxImageModel(std::unique_ptr<MotionFeed> feed, QObject* parent = nullptr);
    ~ParallaxImageModel() override;

    // The feed every new banner starts; an empty factory (the default) gives none.
    static void setDefaultMotionFeedFactory(MotionFeed::Factory factory);

    double pitch() const { return m_pitch; }
    double roll() const { return m_roll; }
    DeviceOrientation orientation() const { return m_orientation; }
    int orientationValue() const { return static_cast<int>(m_orientation); }
    double offsetX() const;
    double offsetY() const;
    double overflow() const;

    // What the feed and the rotation reports call.
    void setAttitude(double pitch, double roll);
    void setOrientation(DeviceOrientation orientation);

signals:
    void offsetChanged();

private:
    std::unique_ptr<MotionFeed> m_feed;
    DeviceRotationViewModifier* m_rotation = nullptr;
    double m_pitch = 0;
    double m_roll = 0;
    DeviceOrientation m_orientation = DeviceOrientation::portrait;
};

}  // namespace lumo
