#include "shell/LumoStereoShooterApp.h"

#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Lumo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_CameraPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_TranscodingPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EnginePlugin)

int main(int argc, char* argv[]) { return lumo::LumoStereoShooterApp::main(argc, argv); }
