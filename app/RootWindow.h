#pragma once

#include <QString>

class QQmlApplicationEngine;
class QQuickWindow;

namespace lumo {
class AppShell;
}

// Loads the application's root QML window into an engine, over the shell
// its screens share.
class RootWindow {
public:
    static constexpr const char* kUrl = "qrc:/Lumo/App/Main.qml";

    // Whether load() shows the window it made.
    enum class Shown { yes, no };

    // Returns the window, or nullptr with the engine's messages in `error`.
    static QQuickWindow* load(QQmlApplicationEngine& engine, lumo::AppShell* shell, QString* error,
                              Shown shown = Shown::yes);
};
