#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include "support/HangBound.h"

#include <functional>
#include <memory>

namespace lumo::test {

// A QML scene for a test: `qml` is the body of a Window (imports QtQuick,
// QtQuick.Controls and Lumo.UI are added), shown at `size` and exposed.
// Objects reach the scene as initial properties of the window, which must
// declare them (`required property PermissionScreenModel model`). `imports`
// adds import lines of other modules ("import Lumo.Camera").
class QmlScreen {
public:
    explicit QmlScreen(const QByteArray& qml, QSize size = QSize(390, 844), const QVariantMap& properties = {},
                       const QByteArray& imports = {});
    ~QmlScreen();

    bool ok() const { return m_window != nullptr; }
    const QString& errors() const { return m_errors; }
    QQuickWindow* window() const { return m_window; }
    QQmlEngine& engine() { return m_engine; }

    // The first item of that object name, or nullptr.
    QQuickItem* find(const QString& objectName) const;
    QList<QQuickItem*> findAll(const QString& objectName) const;
    // The item's rectangle in window coordinates (logical pixels).
    static QRectF sceneRect(const QQuickItem* item);

    // Renders the window, keeps the image as LUMO_UI_ARTEFACT_DIR/<name>.png
    // and returns it at one pixel per point.
    QImage grab(const QString& artefactName);
    // Waits until `done` holds (processing events), at most `timeoutMs`.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = kHangMs);
    void click(const QQuickItem* item);

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQmlComponent> m_component;
    QQuickWindow* m_window = nullptr;
    QString m_errors;
};

// How many pixels of `image` inside `rect` are within `tolerance` (per
// channel) of `color`.
int countPixels(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 12);
bool nearColor(const QColor& actual, const QColor& expected, int tolerance = 12);

}  // namespace lumo::test
