#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Tells a view which scroll view contains it: declared inside the view, it
// follows the nearest Flickable among its ancestors (none outside any) and
// reports each change of it through change(), also when an ancestor is moved
// into or out of a scroll view. The first value is reported when the
// component is complete.
//
// QML: `TrackableScrollView { onChange: (scrollView) => ... }`
// (a scroll view's trackable(onChange:)).
class TrackableScrollView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* scrollView READ scrollView NOTIFY change)
public:
    explicit TrackableScrollView(QQuickItem* parent = nullptr);

    QQuickItem* scrollView() const { return m_scrollView; }
    // The nearest Flickable among the ancestors of `item`, or nullptr.
    static QQuickItem* containingScrollView(const QQuickItem* item);

signals:
    // The containing scroll view changed: the new one, or null.
    void change(QQuickItem* scrollView);

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void update();

    QPointer<QQuickItem> m_scrollView;
    QList<QMetaObject::Connection> m_ancestorConnections;
    bool m_reported = false;
};

}  // namespace lumo
