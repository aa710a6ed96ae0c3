#pragma once

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace lumo {

// The interface orientations the application allows now, and the one mask in
// force before the last lock(). Masks are the platform's bit sets:
// portrait 2, upside-down portrait 4, landscape right 8, landscape left 16.
// Both masks start at 30 (all four) and live for the whole process; they are
// read and written on the GUI thread.
//
// An update request (lock() or restore() with `update`) is forwarded to the
// root window when the application has one: on the desktop the root window
// listens to supportedOrientationsUpdateRequested() and switches between its
// portrait and landscape layouts (windowSizeForMask()). Without a window the
// masks change and nothing else happens.
class OrientationLock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int mask READ mask WRITE setMask NOTIFY maskChanged)
    Q_PROPERTY(int previousMask READ previousMask WRITE setPreviousMask NOTIFY maskChanged)
public:
    static constexpr int kPortrait = 2;
    static constexpr int kPortraitUpsideDown = 4;
    static constexpr int kLandscapeRight = 8;
    static constexpr int kLandscapeLeft = 16;
    static constexpr int kLandscape = kLandscapeRight | kLandscapeLeft;                // 24
    static constexpr int kAll = kPortrait | kPortraitUpsideDown | kLandscape;         // 30

    // The process's lock; QML's singleton is the same object.
    static OrientationLock& shared();
    static OrientationLock* create(QQmlEngine*, QJSEngine*);

    static int mask();
    static void setMask(int mask);
    static int previousMask();
    static void setPreviousMask(int mask);

    // previousMask = mask, mask = `mask`, then the update request when asked.
    Q_INVOKABLE static void lock(int mask, bool update);
    // mask = previousMask (which stays), then the update request when asked.
    Q_INVOKABLE static void restore(bool update);

    // The size a window of `current` size takes to honour `mask`: swapped
    // when the mask allows none of its current orientation class (portrait
    // or landscape) but allows the other; unchanged otherwise.
    Q_INVOKABLE static QSizeF windowSizeForMask(QSizeF current, int mask);

signals:
    void maskChanged();
    // The root window should apply `mask` now.
    void supportedOrientationsUpdateRequested(int mask);

private:
    explicit OrientationLock(QObject* parent = nullptr);
    static void requestUpdate();

    int m_mask = kAll;
    int m_previousMask = kAll;
};

}  // namespace lumo
