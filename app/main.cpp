#include "RootWindow.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Lumo_AppPlugin)

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Lumo Stereo Shooter"));
    QGuiApplication::setOrganizationName(QStringLiteral("Lumo"));

    QQmlApplicationEngine engine;
    QString error;
    if (!RootWindow::load(engine, &error)) {
        std::fprintf(stderr, "lumo-stereo-shooter: %s\n", qPrintable(error));
        return 1;
    }
    return application.exec();
}
