#pragma once

// Every QML module the application's window and screens come from, linked
// in statically. Included once, by the one source file of each program that
// shows the window (the application, its tests and benchmarks).

#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Lumo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_CameraPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_TranscodingPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EnginePlugin)
