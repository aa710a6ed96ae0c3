#pragma once
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class TranscodingTaskModel;

// A task's input thumbnail, filling the item (cropped to its aspect, its
// corners rounded by `radius`). Loaded
// anew whenever the task is set; nothing is drawn while it loads or when no
// thumbnail can be made.
class TaskThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* task READ task WRITE setTask NOTIFY taskChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)
    // The corners' radius in points; the picture is cut round them.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    explicit TaskThumbnail(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}

    QObject* task() const;
    void setTask(QObject* task);
    bool isLoaded() const { return !m_image.isNull(); }
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    void paint(QPainter* painter) override;

signals:
    void taskChanged();
    void loadedChanged();
    void radiusChanged();

private:
    QPointer<TranscodingTaskModel> m_task;
    QImage m_image;
    quint64 m_generation = 0;
    qreal m_radius = 0;  // which load a finished thumbnail belongs to
};

}  // namespace lumo
