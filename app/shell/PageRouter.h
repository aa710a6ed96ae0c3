#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class AppShell;
class PageEntry;

// Keeps one entry per page of the navigation path and tells the page stack
// what to change when the path changes: the pages both paths begin with
// stay as they are (their entries and screens untouched), the rest of the
// old path is popped and the rest of the new one pushed. An entry goes,
// with what it owns, only when its page leaves the path.
//
// Only the camera of the top page runs: a camera page covered by another
// page stops its capture before the page above is shown, and starts again
// when it is on top once more, so two camera screens never compete for the
// cameras.
class PageRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::AppShell* shell READ shell WRITE setShell NOTIFY shellChanged)
    Q_PROPERTY(int depth READ depth NOTIFY entriesChanged)
public:
    explicit PageRouter(QObject* parent = nullptr);
    ~PageRouter() override;

    AppShell* shell() const { return m_shell; }
    void setShell(AppShell* shell);
    const QList<PageEntry*>& entries() const { return m_entries; }
    int depth() const { return static_cast<int>(m_entries.size()); }
    Q_INVOKABLE lumo::PageEntry* entryAt(int index) const;

    // Follows the shell's navigation model from now on, beginning with the
    // path as it is.
    Q_INVOKABLE void start();

signals:
    void shellChanged();
    void entriesChanged();
    // The stack keeps the screens of its first `keptCount` pages, pops
    // everything above them (pages a screen pushed itself included), and
    // pushes the screens of `added` (PageEntry objects), bottom first.
    void tailReplaced(int keptCount, const QVariantList& added);

private:
    void follow();

    QPointer<AppShell> m_shell;
    QList<PageEntry*> m_entries;
    bool m_started = false;
    QMetaObject::Connection m_connection;
};

}  // namespace lumo
