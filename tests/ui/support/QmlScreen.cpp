/*
 * Turns a piece of QML into a shown window and lets a test find, click and photograph what is in
 * it. The constructor wraps the source in a Window; if that fails, m_window stays null and
 * m_errors says why. Lookups walk the visual tree from the window's content item, and sceneRect()
 * gives the coordinates that click() aims at. Both grab() and click() wait for pending layout
 * first, so they act on the scene as it is after the latest change.
 */
#include "ui/support/QmlScreen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <cstdlib>

// A statically linked QML module has to be pulled in by name, or the "import Lumo.UI" line added
// to each scene would not resolve.
Q_IMPORT_QML_PLUGIN(Lumo_UIPlugin)

namespace lumo::test {
namespace {

// Depth first, a parent before its children, so find() returns the outermost match on a branch. It
// follows visual children, which also reaches items that are not QObject children of their visual
// parent, such as a Repeater's delegates.
void collectNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>& into) {
    if (!item)
        return;
    if (item->objectName() == name)
        into << item;
    for (QQuickItem* child : item->childItems())
        collectNamed(child, name, into);
}

}  // namespace

QmlScreen::QmlScreen(const QByteArray& qml, QSize size, const QVariantMap& properties, const QByteArray& imports) {
    const QByteArray source = "import QtQuick\nimport QtQuick.Controls\nimport Lumo.UI\n" + imports + "\n" +
                              "Window {\n    width: " + QByteArray::number(size.width()) +
                              "\n    height: " + QByteArray::number(size.height()) +
                              "\n    visible: true\n    color: \"#000000\"\n" + qml + "\n}\n";
    m_component = std::make_unique<QQmlComponent>(&m_engine);
    m_component->setData(source, QUrl(QStringLiteral("qrc:/lumo-test/Screen.qml")));
    // Creating from a component that did not compile crashes in Qt 6.4.
    if (!m_component->isReady()) {
        m_errors = m_component->errorString();
        return;
    }
    QObject* object = m_component->createWithInitialProperties(properties);
    if (!object) {
        m_errors = m_component->errorString();
        return;
    }
    m_window = qobject_cast<QQuickWindow*>(object);
    if (!m_window) {
        m_errors = QStringLiteral("the scene is not a window");
        // Nothing else owns the object at this point, and m_window is null, so the destructor
        // would not free it.
        delete object;
        return;
    }
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window, kHangMs)) {
        m_errors = QStringLiteral("the window was not exposed");
    }
}

QmlScreen::~QmlScreen() {
    // The window goes before the members are destroyed, since its bindings still need m_engine.
    delete m_window;
}

QQuickItem* QmlScreen::find(const QString& objectName) const {
    const QList<QQuickItem*> all = findAll(objectName);
    return all.isEmpty() ? nullptr : all.first();
}

QList<QQuickItem*> QmlScreen::findAll(const QString& objectName) const {
    QList<QQuickItem*> found;
    if (m_window)
        collectNamed(m_window->contentItem(), objectName, found);
    return found;
}

QRectF QmlScreen::sceneRect(const QQuickItem* item) {
    if (!item)
        return {};
    // Maps the item's own rectangle through its parents' positions and transforms; a rotated item
    // yields the bounding box.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QImage QmlScreen::grab(const QString& artefactName) {
    if (!m_window)
        return {};
    // What changed is laid out and its posted events are handled before the frame.
    QQuickTest::qWaitForPolish(m_window, kHangMs);
    QCoreApplication::processEvents();
    QImage image = m_window->grabWindow();
    // At a pixel ratio of 2 a 390 x 844 window is grabbed as 780 x 1688; scaling it back lets
    // sceneRect() coordinates index the image directly.
    if (image.devicePixelRatio() != 1.0)
        image = image.scaled(m_window->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QString folder = QStringLiteral(LUMO_UI_ARTEFACT_DIR);
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + artefactName + QStringLiteral(".png"));
    return image;
}

bool QmlScreen::waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

void QmlScreen::click(const QQuickItem* item) {
    // Where the item is once the layouts have placed what just changed.
    QQuickTest::qWaitForPolish(m_window, kHangMs);
    const QPointF centre = sceneRect(item).center();
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Alpha is not compared. With a tolerance of 12, an expected channel of 100 accepts 88 to 112.
bool nearColor(const QColor& actual, const QColor& expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

int countPixels(const QImage& image, const QRect& rect, const QColor& color, int tolerance) {
    int count = 0;
    // Clipping keeps pixelColor() inside the image; a rectangle wholly outside it counts 0.
    // QRect's bottom() and right() are the last pixels inside, hence the <= in the loops.
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (nearColor(image.pixelColor(x, y), color, tolerance))
                ++count;
        }
    }
    return count;
}

}  // namespace lumo::test
