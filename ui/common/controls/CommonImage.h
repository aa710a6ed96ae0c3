#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumo {

// Shows an image of the common library's bundle by name ("<name>.pdf", its
// first page in its own colours), scaled to fit the item and centred; its
// implicit size is the image's size in points. A name the bundle lacks shows
// nothing and has no size.
class CommonImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool found READ found NOTIFY nameChanged)
public:
    explicit CommonImage(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    bool found() const { return !m_path.isEmpty(); }

    // The bundle image at `scale` pixels per point, or nothing.
    static std::optional<QImage> image(const QString& name, double scale);

    void paint(QPainter* painter) override;

signals:
    void nameChanged();

private:
    QString m_name;
    QString m_path;
    QImage m_image;
    double m_imageScale = 0;
};

}  // namespace lumo
