#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace lumo {

// Tags that scroll-view searches look for, attached to any item:
//   Flickable { ScrollTag.activityTag: "photoGrid" }
// - tag: an integer view tag (0, the default, means untagged);
// - activityTag: the interaction-activity tag (empty: none);
// - coordinateSpace: the name of the coordinate space the item declares
//   ("ScrollViewOrigin" for TrackScrollView).
class ScrollTag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ScrollTag is an attached property")
    QML_ATTACHED(ScrollTag)
    Q_PROPERTY(int tag READ tag WRITE setTag NOTIFY tagChanged)
    Q_PROPERTY(QString activityTag READ activityTag WRITE setActivityTag NOTIFY activityTagChanged)
    Q_PROPERTY(QString coordinateSpace READ coordinateSpace WRITE setCoordinateSpace NOTIFY coordinateSpaceChanged)
public:
    explicit ScrollTag(QObject* parent = nullptr);

    static ScrollTag* qmlAttachedProperties(QObject* object);
    // The item's tags, or nullptr when it has none (create: make them).
    static ScrollTag* of(const QObject* item, bool create = false);

    int tag() const { return m_tag; }
    void setTag(int tag);
    QString activityTag() const { return m_activityTag; }
    void setActivityTag(const QString& tag);
    QString coordinateSpace() const { return m_coordinateSpace; }
    void setCoordinateSpace(const QString& name);

signals:
    void tagChanged();
    void activityTagChanged();
    void coordinateSpaceChanged();

private:
    int m_tag = 0;
    QString m_activityTag;
    QString m_coordinateSpace;
};

}  // namespace lumo
