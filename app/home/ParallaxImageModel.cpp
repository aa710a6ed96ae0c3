/*
 * Turns attitude angles and the device orientation into the banner's offset. The feed and the
 * rotation modifier each call back into a setter, which stores the new value and emits
 * offsetChanged. The offsets are not cached: they are computed from the stored values at each
 * read, so the signal is what makes bindings pick up a change.
 */
#include "home/ParallaxImageModel.h"

#include "home/ParallaxOffset.h"
#include "metrics/DeviceKind.h"
#include "system/DeviceRotationViewModifier.h"

namespace lumo {
namespace {

MotionFeed::Factory& defaultFactory() {
    // Constructed on first use, so a factory can be installed at any point of start-up.
    static MotionFeed::Factory factory;
    return factory;
}

std::unique_ptr<MotionFeed> defaultFeed() {
    const MotionFeed::Factory& factory = defaultFactory();
    return factory ? factory() : nullptr;
}

}  // namespace

ParallaxImageModel::ParallaxImageModel(QObject* parent) : ParallaxImageModel(defaultFeed(), parent) {}

ParallaxImageModel::ParallaxImageModel(std::unique_ptr<MotionFeed> feed, QObject* parent)
    : QObject(parent), m_feed(std::move(feed)) {
    m_rotation = new DeviceRotationViewModifier(
        [this](DeviceOrientation orientation) { setOrientation(orientation); }, this);
    // Assigned directly, so taking the starting orientation emits no signal.
    m_orientation = DeviceRotationViewModifier::currentOrientation();
    if (m_feed)
        m_feed->start([this](double pitch, double roll) { setAttitude(pitch, roll); });
}

ParallaxImageModel::~ParallaxImageModel() {
    // The feed's callback captures `this`, so the feed is stopped while the members it writes
    // still exist.
    if (m_feed)
        m_feed->stop();
}

void ParallaxImageModel::setDefaultMotionFeedFactory(MotionFeed::Factory factory) {
    defaultFactory() = std::move(factory);
}

double ParallaxImageModel::offsetX() const {
    return ParallaxOffset::offset(m_pitch, m_roll, ParallaxOffset::isLandscapePad(DeviceKind::type(), m_orientation)).x();
}

double ParallaxImageModel::offsetY() const {
    return ParallaxOffset::offset(m_pitch, m_roll, ParallaxOffset::isLandscapePad(DeviceKind::type(), m_orientation)).y();
}

double ParallaxImageModel::overflow() const { return ParallaxOffset::kOverflow; }

void ParallaxImageModel::setAttitude(double pitch, double roll) {
    if (pitch == m_pitch && roll == m_roll)
        return;
    m_pitch = pitch;
    m_roll = roll;
    emit offsetChanged();
}

void ParallaxImageModel::setOrientation(DeviceOrientation orientation) {
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    emit offsetChanged();
}

}  // namespace lumo
