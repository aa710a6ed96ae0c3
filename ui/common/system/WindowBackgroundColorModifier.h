#pragma once

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Paints the application's first window behind everything in `color` when
// the object is made (the screen that declares it comes up); the colour stays
// until something else sets it. Without a window nothing happens.
//
// QML: `WindowBackgroundColorModifier { color: ThemeColor.themeBg2 }`.
class WindowBackgroundColorModifier : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    using QObject::QObject;

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // Paints the first window now.
    Q_INVOKABLE void apply() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void colorChanged();

private:
    QColor m_color;
};

}  // namespace lumo
