#pragma once

#include "effects/Noise.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// A film-grain layer: draws a Noise over its whole area, a new random pattern
// at every repaint, all grains filled at once in the noise's colour with the
// screen blend mode. Draws nothing where no grain fits.
class NoiseView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double density READ density WRITE setDensity NOTIFY noiseChanged)
    Q_PROPERTY(double grainSize READ grainSize WRITE setGrainSize NOTIFY noiseChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY noiseChanged)
    // "circle", "square" or "triangle".
    Q_PROPERTY(QString shape READ shapeName WRITE setShapeName NOTIFY noiseChanged)
    // Grains of the last drawing.
    Q_PROPERTY(int drawnGrainCount READ drawnGrainCount NOTIFY drawn)
public:
    explicit NoiseView(QQuickItem* parent = nullptr);

    const Noise& noise() const { return m_noise; }
    void setNoise(const Noise& noise);
    // Replaces the random source (tests make the pattern repeatable).
    void setRandomSource(NoiseRandomSource random);

    double density() const { return m_noise.density; }
    void setDensity(double density);
    double grainSize() const { return m_noise.size; }
    void setGrainSize(double size);
    QColor color() const { return m_noise.color; }
    void setColor(const QColor& color);
    QString shapeName() const;
    void setShapeName(const QString& name);
    int drawnGrainCount() const { return m_drawnGrainCount; }

    // Draws the noise for a W x H canvas; returns the number of grains drawn.
    static std::size_t paintNoise(QPainter& painter, const Noise& noise, double width, double height,
                                  const NoiseRandomSource& random);
    void paint(QPainter* painter) override;

signals:
    void noiseChanged();
    void drawn();

private:
    Noise m_noise;
    NoiseRandomSource m_random;
    int m_drawnGrainCount = 0;
};

}  // namespace lumo
