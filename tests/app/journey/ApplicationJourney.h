#pragma once

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <filesystem>
#include <functional>

namespace lumo::test {

// The running application as a new user meets it: the process's one window,
// made by the application's own start-up (LumoStereoShooterApp::main) in a
// fresh home folder. Tests find where things are in the window's item tree
// and act only through mouse events at window coordinates.
class ApplicationJourney {
public:
    // The window the application showed; null before it did.
    static QQuickWindow* window();
    // The fresh home folder (HOME, and the XDG folders below it).
    static const std::filesystem::path& home();

    // The first item named `objectName` that a user sees now (visible,
    // inside the window), or null.
    static QQuickItem* visibleItem(const QString& objectName);
    // Waits until visibleItem(objectName) finds one; null after `timeoutMs`.
    static QQuickItem* waitForVisible(const QString& objectName, int timeoutMs = 10000);
    // Whether a press at the item's centre reaches it (or a control inside
    // it) rather than something over it.
    static bool isOnTop(QQuickItem* item);
    // A left click at the item's centre, in window coordinates.
    static void click(QQuickItem* item);
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000);

    // Called by the test's main() with what the application made.
    static void setUp(QQuickWindow* window, std::filesystem::path home);
};

}  // namespace lumo::test
