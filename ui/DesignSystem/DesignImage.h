#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Shows a design-system PDF image by name (DesignImages::pdfImage), scaled to
// fit the item and centred; its implicit size is the image's size in points.
class DesignImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
public:
    explicit DesignImage(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);

    void paint(QPainter* painter) override;

signals:
    void nameChanged();

private:
    void reload();

    QString m_name;
    QImage m_image;
    double m_imageScale = 0;
};

}  // namespace lumo
