#include "shell/AppDelegate.h"

#include "files/StandardPaths.h"
#include "recording/MovieBuildQueue.h"
#include "settings/SettingsViewModel.h"
#include "system/OrientationLock.h"

#include <QThreadPool>
#include <QtDebug>

namespace lumo {

AppDelegate::AppDelegate(QObject* parent) : AppDelegate(Environment{}, parent) {}

AppDelegate::AppDelegate(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {}

bool AppDelegate::applicationDidFinishLaunching(const QVariantMap&) {
    OrientationLock::setMask(OrientationLock::kPortrait);
    return true;
}

int AppDelegate::supportedInterfaceOrientations(const QWindow*) const { return OrientationLock::mask(); }

void AppDelegate::applicationWillTerminate() {
    if (m_terminated)
        return;
    m_terminated = true;
    SettingsViewModel& settings = m_environment.settings ? *m_environment.settings : SettingsViewModel::shared();
    settings.save();

    // A recording's movie still being made from its kept frames is finished
    // and saved first: quitting must not lose what was filmed.
    MovieBuildQueue::shared().waitUntilIdle();

    // A capture handed to the library is moved out of the directory by a
    // save on the pool; emptying it under that save would lose the capture.
    if (!QThreadPool::globalInstance()->waitForDone(m_environment.jobGraceMs))
        qInfo() << "termination: background work still running; its open files stay";

    const QString directory =
        m_environment.temporaryDirectory.isEmpty() ? temporaryPath() : m_environment.temporaryDirectory;
    m_cleaning = TemporaryDirectoryCleaner::empty(directory, m_environment.recentFileMs);
    for (const QString& failure : m_cleaning.failures)
        qInfo().noquote() << "temporary directory not emptied:" << failure;
}

}  // namespace lumo
