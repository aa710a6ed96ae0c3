/*
 * Loads the root QML window with the shell set as an initial property, collecting the engine's
 * warnings while it does so.
 */
#include "RootWindow.h"

#include "shell/AppShell.h"

#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickWindow>

QQuickWindow* RootWindow::load(QQmlApplicationEngine& engine, lumo::AppShell* shell, QString* error, Shown shown) {
    QStringList messages;
    // The lambda writes to the local list by reference, so the connection has to be cut before
    // this function returns.
    auto connection = QObject::connect(&engine, &QQmlApplicationEngine::warnings, [&](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            messages << warning.toString();
    });
    // Must come before load(), because initial properties are applied while the root object is
    // created.
    engine.setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(shell)}});
    engine.load(QUrl(QString::fromLatin1(kUrl)));
    QObject::disconnect(connection);

    QQuickWindow* window = nullptr;
    if (!engine.rootObjects().isEmpty())
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    // Warnings alone are no failure: `error` stays untouched when a window exists.
    if (!window && error) {
        if (messages.isEmpty())
            messages << QStringLiteral("%1 did not create a window").arg(QString::fromLatin1(kUrl));
        *error = messages.join(QLatin1Char('\n'));
    }
    // Made hidden, so that whoever loads it decides whether it shows.
    if (window && shown == Shown::yes)
        window->show();
    return window;
}
