#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Clears the background of the view that hosts a screen, so that what lies
// behind it shows through. Declared inside the view whose host should be
// cleared; one event-loop turn after it is made, it takes its parent's parent
// (the hosting view) and makes its background transparent: the window's
// colour when the host is a window's content item, the `color` of a host that
// has one (a Rectangle). Without a parent's parent at that moment, or with a
// host that has no background, nothing changes.
//
// QML: `Item { ClearBackgroundView {} ... }` (the view's clearBackground()).
class ClearBackgroundView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ClearBackgroundView(QQuickItem* parent = nullptr);

    // The deferred step, at once: whether a background was cleared.
    Q_INVOKABLE bool clearHostBackground();

signals:
    // After the deferred step: whether a background was cleared.
    void hostBackgroundCleared(bool cleared);

protected:
    void componentComplete() override;
};

}  // namespace lumo
