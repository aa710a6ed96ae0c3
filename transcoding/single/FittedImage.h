#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// A picture held in memory, drawn as large as fits inside the item with its
// shape kept and centred; a null image draws nothing. `paintedRect` is where
// the picture lands, in item coordinates.
class FittedImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(QRectF paintedRect READ paintedRect NOTIFY paintedRectChanged)
public:
    explicit FittedImage(QQuickItem* parent = nullptr);

    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);
    QRectF paintedRect() const;
    void paint(QPainter* painter) override;

    // `size` scaled to fit `bounds`, centred in it; empty for an empty size.
    static QRectF fittedRect(const QSizeF& size, const QRectF& bounds);

signals:
    void imageChanged();
    void paintedRectChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QImage m_image;
};

}  // namespace lumo
