/*
 * Keeps a list of page entries in step with the navigation model's path. start() connects follow()
 * to the model and runs it once; after that each path change finds the shared beginning, replaces
 * the entries above it and signals the difference. Cameras stop before new entries are made, and
 * the top one starts only after the stack has been told.
 */
#include "shell/PageRouter.h"

#include "navigation/NavigationModel.h"
#include "screen/CameraView.h"
#include "shell/AppShell.h"
#include "shell/PageEntry.h"

namespace lumo {

PageRouter::PageRouter(QObject* parent) : QObject(parent) {}

// Disconnecting first keeps follow() from running over entries that are being deleted.
PageRouter::~PageRouter() {
    QObject::disconnect(m_connection);
    qDeleteAll(m_entries);
}

void PageRouter::setShell(AppShell* shell) {
    if (shell == m_shell)
        return;
    m_shell = shell;
    emit shellChanged();
    // start() returns at once while m_started is set, so the flag is cleared to connect to the new
    // shell's model.
    if (m_started) {
        m_started = false;
        start();
    }
}

PageEntry* PageRouter::entryAt(int index) const {
    return index >= 0 && index < m_entries.size() ? m_entries.at(index) : nullptr;
}

void PageRouter::start() {
    if (m_started || !m_shell)
        return;
    m_started = true;
    QObject::disconnect(m_connection);
    m_connection = connect(m_shell->navigationModel(), &NavigationModel::pathChanged, this, &PageRouter::follow);
    follow();
}

void PageRouter::follow() {
    if (!m_shell)
        return;
    const QList<ViewPage>& path = m_shell->navigationModel()->path();
    qsizetype kept = 0;
    // With entries A, B and path A, C, kept is 1: B is removed, C is added, and A keeps its entry.
    while (kept < m_entries.size() && kept < path.size() && m_entries.at(kept)->page() == path.at(kept))
        ++kept;
    if (kept == m_entries.size() && kept == path.size())
        return;

    const QList<PageEntry*> removed = m_entries.mid(kept);
    m_entries.resize(kept);
    // Cameras that are leaving or about to be covered stop first.
    for (PageEntry* entry : removed) {
        if (entry->cameraView())
            entry->cameraView()->disappear();
    }
    // True whenever something is pushed, even if the whole path gets shorter.
    const bool grows = path.size() > kept;
    if (grows) {
        for (PageEntry* entry : std::as_const(m_entries)) {
            if (entry->cameraView())
                entry->cameraView()->disappear();
        }
    }

    QVariantList added;
    for (qsizetype i = kept; i < path.size(); ++i) {
        auto* entry = new PageEntry(path.at(i), *m_shell, this);
        m_entries.append(entry);
        added.append(QVariant::fromValue(static_cast<QObject*>(entry)));
    }
    // The removed entries are still alive during both signals, so screens being popped can still
    // read them.
    emit entriesChanged();
    emit tailReplaced(static_cast<int>(kept), added);

    // Only the top page's camera runs: one uncovered again starts again, and
    // one that several pages pushed at once have covered stops.
    for (qsizetype i = 0; i + 1 < m_entries.size(); ++i) {
        if (CameraView* camera = m_entries.at(i)->cameraView())
            camera->disappear();
    }
    // After a change the top entry is either new or was covered until now, so this does not start
    // a camera follow() left running.
    if (!m_entries.isEmpty() && m_entries.constLast()->cameraView())
        m_entries.constLast()->cameraView()->appear();
    // Their screens were popped above; what they own goes now, once.
    for (PageEntry* entry : removed) {
        entry->setParent(nullptr);
        entry->deleteLater();
    }
}

}  // namespace lumo
