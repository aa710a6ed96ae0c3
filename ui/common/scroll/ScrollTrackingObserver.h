#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQuickItem;

namespace lumo {

// Tells a delegate when a scroll view's drag ends or starts. The observer
// follows the Flickable's dragging as a mode: "UITrackingRunLoopMode" while a
// finger drags it, "kCFRunLoopDefaultMode" otherwise; every mode change goes
// through the mode-change check:
//   1. no mode stored yet, or the same mode again: nothing;
//   2. the pan state equals the last one seen, or is failed (5): nothing;
//   3. remember the pan state;
//   4. the drag flag is true exactly for tracking -> default (a drag ended);
//   5. tell the delegate: scrollViewTrackingChange(scrollView, isChangeDragging)
//      when it has that method, and emit trackingChanged().
// Pan states: 0 possible, 1 began, 2 changed, 3 ended, 4 cancelled, 5 failed.
//
// The delegate is held weakly: a delegate destroyed while observed is never
// called again.
class ScrollTrackingObserver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The Flickable observed.
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool observing READ observing NOTIFY observingChanged)
public:
    static constexpr const char* kTrackingMode = "UITrackingRunLoopMode";
    static constexpr const char* kDefaultMode = "kCFRunLoopDefaultMode";

    enum PanState {
        panPossible = 0,
        panBegan = 1,
        panChanged = 2,
        panEnded = 3,
        panCancelled = 4,
        panFailed = 5,
    };

    explicit ScrollTrackingObserver(QObject* parent = nullptr);
    ~ScrollTrackingObserver() override;

    QQuickItem* target() const;
    void setTarget(QQuickItem* target);
    bool observing() const { return static_cast<bool>(m_modeObserver); }

    // Starts following the target's dragging and stores `delegate` (weakly).
    // Without a target it only stores the delegate.
    Q_INVOKABLE void startObserverWithImp(QObject* delegate);
    // Stops following, resets the pan state, sets the mode to none (which may
    // tell the delegate a last false) and drops the delegate.
    Q_INVOKABLE void endObserver();

    std::optional<QString> currentRunLoopMode() const { return m_currentRunLoopMode; }
    // Runs the mode-change check with `mode` (none counts as empty text), then
    // stores it.
    void setCurrentRunLoopMode(std::optional<QString> mode);
    int lastPanState() const { return m_lastPanState; }
    QObject* trackingDelegate() const { return m_trackingDelegate; }
    // Where the pan state comes from; by default the observer's own record of
    // the target's drag (began, changed while moving, ended).
    void setPanStateProvider(std::function<int()> provider);
    int panState() const;

signals:
    void targetChanged();
    void observingChanged();
    // Each time the delegate is told (also without a delegate).
    void trackingChanged(QQuickItem* scrollView, bool isChangeDragging);

private slots:
    void onDraggingChanged();

private:
    void notifyDelegate(bool isChangeDragging);

    QPointer<QQuickItem> m_target;
    QMetaObject::Connection m_modeObserver;
    QMetaObject::Connection m_moveObserver;
    QMetaObject::Connection m_moveObserverY;
    std::optional<QString> m_currentRunLoopMode;
    QPointer<QObject> m_trackingDelegate;
    int m_lastPanState = panPossible;
    int m_dragState = panPossible;
    std::function<int()> m_panStateProvider;
};

}  // namespace lumo
