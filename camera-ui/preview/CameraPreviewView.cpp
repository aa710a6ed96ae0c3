/*
 * Hosts the preview child of the current screen and turns clicks on it into focus points.
 * setScreen() builds the child, reads its rotation and hands its display layer to the session;
 * layoutPreview() applies size and turn, then and on every geometry change. A released click is
 * mapped back through that turn, converted to a device point, and sent both to the session and out
 * as a signal.
 */
#include "preview/CameraPreviewView.h"

#include "preview/PreviewRotation.h"
#include "preview/SampleBufferDisplayLayer.h"
#include "preview/SpatialPreviewView.h"
#include "screen/CameraView.h"
#include "state/CameraInfoModel.h"

#include <QDebug>
#include <QMouseEvent>

namespace lumo {

CameraPreviewView::CameraPreviewView(QQuickItem* parent) : QQuickItem(parent) {
    setClip(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

CameraPreviewView::~CameraPreviewView() = default;

void CameraPreviewView::setScreen(CameraView* screen) {
    if (m_screen == screen)
        return;
    m_screen = screen;
    delete m_preview;
    // Reset at once because layoutPreview() and mouseReleaseEvent() take a null m_preview to mean
    // there is no preview.
    m_preview = nullptr;
    if (screen) {
        // A new preview each time, replacing the session's earlier layer.
        m_preview = new SpatialPreviewView(this);
        m_preview->displayLayer()->setVideoGravity(SampleBufferDisplayLayer::VideoGravity::resizeAspectFill);
        // Needs to be set before layoutPreview() below, which chooses the sides from it.
        m_rotationDegrees =
            PreviewRotation::degreesForRunningDevice(screen->iPad(), screen->cameraInfo()->isAwkwardMode());
        screen->session().setPreviewLayer(m_preview->displayLayer());
        layoutPreview();
    }
    emit screenChanged();
}

void CameraPreviewView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layoutPreview();
}

void CameraPreviewView::layoutPreview() {
    // Geometry changes can arrive before a screen is set.
    if (!m_preview)
        return;
    // A quarter turn swaps the sides so the turned preview fills this item.
    const bool quarter = std::abs(std::fmod(m_rotationDegrees, 180.0)) == 90.0;
    const double w = quarter ? height() : width();
    const double h = quarter ? width() : height();
    m_preview->setSize(QSizeF(w, h));
    // Centres the unturned preview, which may stick out until it is rotated. In a 300 by 400 item
    // at 90 degrees, the preview is 400 by 300 at (-50, 50), and turning it about its centre
    // covers the item exactly.
    m_preview->setPosition(QPointF((width() - w) / 2, (height() - h) / 2));
    m_preview->setTransformOrigin(QQuickItem::Center);
    m_preview->setRotation(m_rotationDegrees);
}

// Without accepting the press, this item would not get the matching release, where the click is
// handled.
void CameraPreviewView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CameraPreviewView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_screen || !m_preview)
        return;
    // The click in the preview's own, unturned coordinates.
    const QPointF location = m_preview->mapFromItem(this, event->position());
    const auto devicePoint = PreviewRotation::devicePoint(location, m_preview->size());
    // A location without a device point is dropped, with no focus call and no signal.
    if (!devicePoint)
        return;
    qDebug().nospace() << "Tap Location: (" << location.x() << ", " << location.y() << ") Device Point: ("
                       << devicePoint->x() << ", " << devicePoint->y() << ")";
    m_screen->session().focus(*devicePoint);
    emit focusRequested(*devicePoint);
}

}  // namespace lumo
