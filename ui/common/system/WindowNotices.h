#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// How far down from the top of the window what it shows over every screen
// reaches (its status strip, where a movie being saved is said, and below it
// the library's or the settings' problem), in points; 0 where a window shows
// none of it. The window writes it, and says whether it lays its screens out
// below them. A screen, or a sheet that
// covers it from its top, keeps its content below screenInset: what of the
// notices still lies over it. One per QML engine.
class WindowNotices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double bottom READ bottom WRITE setBottom NOTIFY bottomChanged)
    Q_PROPERTY(bool screensBelow READ screensBelow WRITE setScreensBelow NOTIFY screensBelowChanged)
    Q_PROPERTY(double screenInset READ screenInset NOTIFY screenInsetChanged)
public:
    using QObject::QObject;

    double bottom() const { return m_bottom; }
    void setBottom(double bottom);
    bool screensBelow() const { return m_screensBelow; }
    void setScreensBelow(bool screensBelow);
    // 0 when the screens start below the notices, else their bottom.
    double screenInset() const { return m_screensBelow ? 0 : m_bottom; }

signals:
    void bottomChanged();
    void screensBelowChanged();
    void screenInsetChanged();

private:
    double m_bottom = 0;
    bool m_screensBelow = false;
};

}  // namespace lumo
