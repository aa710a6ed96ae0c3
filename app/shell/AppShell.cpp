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

void AppShell::setStrandedCaptures(const QStringList& paths) {
    if (m_strandedCaptures == paths)
        return;
    m_strandedCaptures = paths;
    emit libraryProblemChanged();
}

void AppShell::setUnmadeRecordings(const QStringList& messages) {
    if (m_unmadeRecordings == messages)
        return;
    m_unmadeRecordings = messages;
    emit libraryProblemChanged();
}

QString AppShell::libraryProblem() const {
    QStringList problems;
    if (!m_libraryProblem.isEmpty())
        problems << m_libraryProblem;
    if (!m_strandedCaptures.isEmpty())
        problems << (m_strandedCaptures.size() == 1
                         ? QStringLiteral("A capture left by an earlier run could go neither into the photo library "
                                          "nor into the pending folder; it stays at %1")
                               .arg(m_strandedCaptures.first())
                         : QStringLiteral("%1 captures left by an earlier run could go neither into the photo "
                                          "library nor into the pending folder; they stay at %2")
                               .arg(QString::number(m_strandedCaptures.size()),
                                    m_strandedCaptures.join(QStringLiteral(", "))));
    for (const QString& message : m_unmadeRecordings)
        problems << QStringLiteral("A recording left by an earlier run: %1").arg(message);
    return problems.join(u'\n');
}

bool AppShell::hasResource(const QUrl& url) {
    return url.scheme() == u"qrc" && QFile::exists(u':' + url.path());
}

}  // namespace lumo
