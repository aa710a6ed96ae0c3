#include "shell/AppShell.h"

#include "files/StandardPaths.h"
#include "navigation/NavigationModel.h"
#include "screen/CameraView.h"
#include "shell/PhotoLibrarySetup.h"
#include "system/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QJSEngine>
#include <QPointer>
#include <QThreadPool>

namespace lumo {

AppShell::AppShell(NavigationModel& navigationModel, CameraFactory cameraFactory, QString temporaryDirectory,
                   QObject* parent)
    : QObject(parent),
      m_navigationModel(&navigationModel),
      m_cameraFactory(std::move(cameraFactory)),
      m_temporaryDirectory(temporaryDirectory.isEmpty() ? temporaryPath() : std::move(temporaryDirectory)) {
    connect(&SettingsStore::shared(), &SettingsStore::writeProblemChanged, this, &AppShell::settingsProblemChanged);
}

QString AppShell::settingsProblem() const {
    return SettingsStore::shared().writeProblem();
}

std::unique_ptr<CameraView> AppShell::makeCameraView() const {
    if (m_cameraFactory)
        return m_cameraFactory();
    return std::make_unique<CameraView>();
}

CameraView* AppShell::makeCameraView(QObject* owner) const {
    CameraView* view = makeCameraView().release();
    if (!view)
        return nullptr;
    view->setParent(owner);
    QJSEngine::setObjectOwnership(view, QJSEngine::CppOwnership);
    return view;
}

void AppShell::checkLibrary() {
    QPointer<AppShell> self(this);
    QThreadPool::globalInstance()->start([self] {
        const QString problem = PhotoLibrarySetup::openProblem();
        if (problem.isEmpty())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, problem] {
                if (!self || self->m_libraryProblem == problem)
                    return;
                self->m_libraryProblem = problem;
                emit self->libraryProblemChanged();
            },
            Qt::QueuedConnection);
    });
}

bool AppShell::hasResource(const QUrl& url) {
    return url.scheme() == u"qrc" && QFile::exists(u':' + url.path());
}

}  // namespace lumo
