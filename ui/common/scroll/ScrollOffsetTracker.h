#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace lumo {

// Follows the offset of a scrolled item: publishes the origin of `content`
// in the coordinate space named `coordinateSpaceName` (the nearest ancestor
// whose ScrollTag.coordinateSpace has that name; the window's coordinates when
// none does), combined by OffsetPreferenceKey, and emits offsetChanged() each
// time that value changes: (0, 0) at rest, (0, -100) once the content has
// moved up 100 points.
class ScrollOffsetTracker : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QString coordinateSpaceName READ coordinateSpaceName WRITE setCoordinateSpaceName NOTIFY contentChanged)
    Q_PROPERTY(QPointF offset READ offset NOTIFY offsetChanged)
public:
    static constexpr const char* kScrollViewOrigin = "ScrollViewOrigin";

    explicit ScrollOffsetTracker(QObject* parent = nullptr);

    QQuickItem* content() const;
    void setContent(QQuickItem* content);
    QString coordinateSpaceName() const { return m_coordinateSpaceName; }
    void setCoordinateSpaceName(const QString& name);
    QPointF offset() const { return m_offset; }

    // The item declaring the coordinate space for `content`, or nullptr.
    static QQuickItem* coordinateSpace(QQuickItem* content, const QString& name);
    // The content's origin in that space (window coordinates without one).
    static QPointF publishedOrigin(QQuickItem* content, const QString& name);

    // Measures again and reports a changed offset.
    Q_INVOKABLE void update();

    void classBegin() override {}
    // The scene is complete: the ancestors and their coordinate spaces are known.
    void componentComplete() override;

signals:
    void contentChanged();
    void offsetChanged(QPointF offset);

private:
    void watchAncestors();

    QPointer<QQuickItem> m_content;
    QString m_coordinateSpaceName = QString::fromLatin1(kScrollViewOrigin);
    QPointF m_offset;
    QList<QMetaObject::Connection> m_connections;
    QPointer<QQuickItem> m_watchedSpace;
};

}  // namespace lumo
