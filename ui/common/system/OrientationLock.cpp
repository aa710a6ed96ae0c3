/*
 * Keeps the current and previous orientation masks in one process-wide object that the static
 * methods reach through shared(). Both setters announce a change through the same signal; lock()
 * and restore() copy one mask to the other and can then ask the root window to follow.
 */
#include "system/OrientationLock.h"

#include "system/ApplicationWindows.h"

#include <QJSEngine>

namespace lumo {

OrientationLock::OrientationLock(QObject* parent) : QObject(parent) {}

OrientationLock& OrientationLock::shared() {
    static OrientationLock* lock = new OrientationLock();
    return *lock;
}

OrientationLock* OrientationLock::create(QQmlEngine*, QJSEngine*) {
    OrientationLock* lock = &shared();
    QJSEngine::setObjectOwnership(lock, QJSEngine::CppOwnership);
    return lock;
}

int OrientationLock::mask() {
    return shared().m_mask;
}

void OrientationLock::setMask(int mask) {
    OrientationLock& lock = shared();
    if (lock.m_mask == mask)
        return;
    lock.m_mask = mask;
    emit lock.maskChanged();
}

int OrientationLock::previousMask() {
    return shared().m_previousMask;
}

void OrientationLock::setPreviousMask(int mask) {
    OrientationLock& lock = shared();
    if (lock.m_previousMask == mask)
        return;
    lock.m_previousMask = mask;
    emit lock.maskChanged();
}

void OrientationLock::lock(int mask, bool update) {
    // Saved before setMask() overwrites it. Only one earlier mask is kept: from 30, lock(2) then
    // lock(24) leaves 2 as the previous mask, so restore() returns to 2, not 30.
    setPreviousMask(OrientationLock::mask());
    setMask(mask);
    if (update)
        requestUpdate();
}

void OrientationLock::restore(bool update) {
    setMask(previousMask());
    if (update)
        requestUpdate();
}

void OrientationLock::requestUpdate() {
    if (!ApplicationWindows::firstWindow())
        return;
    OrientationLock& lock = shared();
    emit lock.supportedOrientationsUpdateRequested(lock.m_mask);
}

QSizeF OrientationLock::windowSizeForMask(QSizeF current, int mask) {
    // A square counts as portrait. A 390 by 844 window under mask 24 becomes 844 by 390; under 30,
    // or under 0, it stays as it is.
    const bool portrait = current.height() >= current.width();
    const bool allowsPortrait = (mask & (kPortrait | kPortraitUpsideDown)) != 0;
    const bool allowsLandscape = (mask & kLandscape) != 0;
    if (portrait && !allowsPortrait && allowsLandscape)
        return current.transposed();
    if (!portrait && !allowsLandscape && allowsPortrait)
        return current.transposed();
    return current;
}

}  // namespace lumo
