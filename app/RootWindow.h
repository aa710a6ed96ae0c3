#pragma once

#include <QString>

class QQmlApplicationEngine;
class QQuickWindow;

// Loads the application's root QML window into an engine.
class RootWindow {
public:
    static constexpr const char* kUrl = "qrc:/Lumo/App/Main.qml";

    // Returns the window, or nullptr with the engine's messages in `error`.
    static QQuickWindow* load(QQmlApplicationEngine& engine, QString* error);
};
