/*
 * Turns a Flickable's dragging and content movement into two stored modes and reports changes
 * between them to a delegate. startObserverWithImp() connects the target's signals to
 * onDraggingChanged(), which updates the drag state first and then calls setCurrentRunLoopMode();
 * that check reads the state through panState() and may end in notifyDelegate(). The very first
 * mode is stored silently: with nothing stored and the default pan state, a first drag reports
 * just its end (true), and a second one reports false at its start and true at its end.
 */
#include "scroll/ScrollTrackingObserver.h"

#include <QMetaMethod>
#include <QQuickItem>

namespace lumo {

ScrollTrackingObserver::ScrollTrackingObserver(QObject* parent) : QObject(parent) {}

ScrollTrackingObserver::~ScrollTrackingObserver() {
    disconnect(m_modeObserver);
    disconnect(m_moveObserver);
    disconnect(m_moveObserverY);
}

QQuickItem* ScrollTrackingObserver::target() const {
    return m_target;
}

void ScrollTrackingObserver::setTarget(QQuickItem* target) {
    if (target == m_target)
        return;
    // Ends the observation while m_target is still the old view, so a last notification names the
    // view it belongs to. The delegate goes too: the new target is followed after another
    // startObserverWithImp().
    const bool wasObserving = observing();
    if (wasObserving)
        endObserver();
    m_target = target;
    emit targetChanged();
}

void ScrollTrackingObserver::setPanStateProvider(std::function<int()> provider) {
    m_panStateProvider = std::move(provider);
}

int ScrollTrackingObserver::panState() const {
    return m_panStateProvider ? m_panStateProvider() : m_dragState;
}

void ScrollTrackingObserver::startObserverWithImp(QObject* delegate) {
    // A second call while observing keeps the connections and just swaps the delegate.
    if (m_target && !m_modeObserver) {
        // The "run-loop observer": the target's dragging decides the mode.
        m_modeObserver = connect(m_target, SIGNAL(draggingChanged()), this, SLOT(onDraggingChanged()));
        // Content movement reuses the same slot, so a drag that began moves on to panChanged.
        m_moveObserver = connect(m_target, SIGNAL(contentXChanged()), this, SLOT(onDraggingChanged()));
        m_moveObserverY = connect(m_target, SIGNAL(contentYChanged()), this, SLOT(onDraggingChanged()));
        if (m_modeObserver)
            emit observingChanged();
    }
    m_trackingDelegate = delegate;
}

void ScrollTrackingObserver::endObserver() {
    const bool wasObserving = observing();
    disconnect(m_modeObserver);
    disconnect(m_moveObserver);
    disconnect(m_moveObserverY);
    m_modeObserver = {};
    // Forgetting the last state lets the check below pass: after a finished drag both states are
    // 3, and without the reset the closing false would be dropped.
    m_lastPanState = panPossible;
    setCurrentRunLoopMode(std::nullopt);
    m_trackingDelegate = nullptr;
    // Nothing is left behind, whatever the last check stored.
    m_lastPanState = panPossible;
    m_dragState = panPossible;
    if (wasObserving)
        emit observingChanged();
}

void ScrollTrackingObserver::onDraggingChanged() {
    if (!m_target)
        return;
    const bool dragging = m_target->property("dragging").toBool();
    if (dragging) {
        m_dragState = (m_dragState == panBegan || m_dragState == panChanged) ? panChanged : panBegan;
        if (m_currentRunLoopMode.value_or(QString()) != QLatin1String(kTrackingMode))
            setCurrentRunLoopMode(QString::fromLatin1(kTrackingMode));
    } else if (m_dragState == panBegan || m_dragState == panChanged) {
        m_dragState = panEnded;
        setCurrentRunLoopMode(QString::fromLatin1(kDefaultMode));
    } else if (!m_currentRunLoopMode) {
        // Content moved without a drag before a mode was stored; keeping the default mode makes
        // the next drag's start a reportable change.
        setCurrentRunLoopMode(QString::fromLatin1(kDefaultMode));
    }
}

void ScrollTrackingObserver::setCurrentRunLoopMode(std::optional<QString> mode) {
    const QString newMode = mode.value_or(QString());
    if (m_currentRunLoopMode && *m_currentRunLoopMode != newMode) {
        const int state = panState();
        if (state != m_lastPanState && state != panFailed) {
            m_lastPanState = state;
            const bool isChangeDragging =
                *m_currentRunLoopMode == QLatin1String(kTrackingMode) && newMode == QLatin1String(kDefaultMode);
            notifyDelegate(isChangeDragging);
        }
    }
    // Stored even when the check stayed silent, and after the notification, so a delegate asking
    // during the call still reads the old mode.
    m_currentRunLoopMode = std::move(mode);
}

void ScrollTrackingObserver::notifyDelegate(bool isChangeDragging) {
    emit trackingChanged(m_target, isChangeDragging);
    QObject* delegate = m_trackingDelegate;
    if (!delegate)
        return;
    const QMetaObject* meta = delegate->metaObject();
    // A C++ delegate declares scrollViewTrackingChange(QQuickItem*, bool); a QML
    // one defines function scrollViewTrackingChange(scrollView, isChangeDragging).
    if (meta->indexOfMethod("scrollViewTrackingChange(QQuickItem*,bool)") >= 0) {
        QMetaObject::invokeMethod(delegate, "scrollViewTrackingChange", Q_ARG(QQuickItem*, m_target.data()),
                                  Q_ARG(bool, isChangeDragging));
    } else if (meta->indexOfMethod("scrollViewTrackingChange(QVariant,QVariant)") >= 0) {
        QMetaObject::invokeMethod(delegate, "scrollViewTrackingChange",
                                  Q_ARG(QVariant, QVariant::fromValue(static_cast<QObject*>(m_target.data()))),
                                  Q_ARG(QVariant, QVariant(isChangeDragging)));
    }
}

}  // namespace lumo
