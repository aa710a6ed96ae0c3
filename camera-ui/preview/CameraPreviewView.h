#pragma once

#include "screen/CameraView.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class SpatialPreviewView;

// The live preview of the camera screen: a SpatialPreviewView turned so
// the sensor image stands upright (by the device's rules, decided once when
// the screen is set), filling its frame, whose display layer is handed to
// the screen's session. A click becomes a focus point. Without frames it
// draws nothing, so whatever stands behind it shows.
class CameraPreviewView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::CameraView* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(double rotationDegrees READ rotationDegrees NOTIFY screenChanged)
public:
    explicit CameraPreviewView(QQuickItem* parent = nullptr);
    ~CameraPreviewView() override;

    CameraView* screen() const { return m_screen; }
    void setScreen(CameraView* screen);
    double rotationDegrees() const { return m_rotationDegrees; }
    SpatialPreviewView* previewView() const { return m_preview; }

signals:
    void screenChanged();
    // A click turned into a focus request at this device point.
    void focusRequested(QPointF devicePoint);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutPreview();

    QPointer<CameraView> m_screen;
    SpatialPreviewView* m_preview = nullptr;  // a child item
    double m_rotationDegrees = 0;
};

}  // namespace lumo
