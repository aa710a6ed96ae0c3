/*
 * Draws the thumbnail of a task's input as a QML item. Setting a task drops the old picture, asks
 * the input model for a new one and returns at once; the finished picture is stored later and
 * triggers a repaint. A generation counter ties each request to the setTask call that made it.
 * Painting works from the stored image alone, so it can run at any point of a load.
 */
#include "screens/TaskThumbnail.h"

#include "helpers/FutureFollowUp.h"
#include "task/TranscodingTaskModel.h"

#include <QPainter>
#include <QPainterPath>

namespace lumo {

QObject* TaskThumbnail::task() const {
    return m_task.data();
}

void TaskThumbnail::setTask(QObject* task) {
    auto* taskModel = qobject_cast<TranscodingTaskModel*>(task);
    if (taskModel == m_task)
        return;
    m_task = taskModel;
    // Setting task A and then B gives generations 1 and 2. If A's picture arrives late, its
    // captured 1 no longer matches and it is dropped.
    const quint64 generation = ++m_generation;
    // Must be read before the image is cleared, because isLoaded() looks at the image itself.
    const bool wasLoaded = isLoaded();
    m_image = QImage();
    if (wasLoaded)
        emit loadedChanged();
    update();
    emit taskChanged();
    if (!m_task)
        return;
    // The row may scroll away (and this item go) before the picture is made.
    FutureFollowUp::whenFinished(m_task->inputModel()->thumbnailImage(), this,
                                 [this, generation](const std::optional<QImage>& image) {
                                     if (generation != m_generation || !image || image->isNull())
                                         return;
                                     m_image = *image;
                                     update();
                                     emit loadedChanged();
                                 });
}

void TaskThumbnail::setRadius(qreal radius) {
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
    emit radiusChanged();
}

void TaskThumbnail::paint(QPainter* painter) {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // Aspect fill: the largest centred part of the image with the item's shape.
    const QSizeF target = size();
    QSizeF source = m_image.size();
    // The smaller ratio keeps the cut inside the image. A 400x300 image in a 100x100 item gives
    // min(4, 3) = 3, a 300x300 cut starting at (50, 0).
    const double scale = std::min(source.width() / target.width(), source.height() / target.height());
    const QSizeF cut(target.width() * scale, target.height() * scale);
    const QRectF sourceRect(QPointF((source.width() - cut.width()) / 2, (source.height() - cut.height()) / 2), cut);
    painter->setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    if (m_radius > 0) {
        QPainterPath corners;
        corners.addRoundedRect(QRectF(QPointF(0, 0), target), m_radius, m_radius);
        painter->setClipPath(corners);
    }
    painter->drawImage(QRectF(QPointF(0, 0), target), m_image, sourceRect);
}

}  // namespace lumo
