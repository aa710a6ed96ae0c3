#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// How far down from the top of the window the notices it shows over every
// screen reach (the library's or the settings' problem), in points; 0 while
// none shows. The window writes it; a sheet that covers the window from its
// top keeps its content below it. One per QML engine.
class WindowNotices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double bottom READ bottom WRITE setBottom NOTIFY bottomChanged)
public:
    using QObject::QObject;

    double bottom() const { return m_bottom; }
    void setBottom(double bottom);

signals:
    void bottomChanged();

private:
    double m_bottom = 0;
};

}  // namespace lumo
