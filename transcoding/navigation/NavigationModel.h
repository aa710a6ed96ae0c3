#pragma once
#include "navigation/ViewPage.h"
#include <QFuture>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QStringList>
#include <QVariantList>

class QQmlEngine;
class QJSEngine;

namespace lumo {

// The application's navigation path and whether the window's root is the
// camera screen or the home screen. One shared instance for the process;
// every screen that opens or closes a page goes through it. The model lives
// on the GUI thread: push and pop may be called from any thread and are
// carried out there.
class NavigationModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isRootCamera READ isRootCamera WRITE setIsRootCamera NOTIFY isRootCameraChanged)
    Q_PROPERTY(int depth READ depth NOTIFY pathChanged)
    // The pages of the path, top last, for a stack view to build screens from.
    Q_PROPERTY(QVariantList pages READ pages NOTIFY pathChanged)
public:
    // The one instance, made on first use on the GUI thread's side; its root
    // flag comes from the settings record.
    static NavigationModel& shared();
    // QML's instance is the shared one; the engine does not own it.
    static NavigationModel* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    explicit NavigationModel(bool isRootCamera, QObject* parent = nullptr);

    // GUI thread only.
    const QList<ViewPage>& path() const { return m_path; }
    void setPath(QList<ViewPage> path);
    bool isRootCamera() const { return m_isRootCamera; }
    void setIsRootCamera(bool value);
    int depth() const { return static_cast<int>(m_path.size()); }
    QVariantList pages() const;

    // From any thread: appends the page on the GUI thread; the future is
    // ready once it has.
    QFuture<void> push(ViewPage page);
    // From any thread: removes the top page on the GUI thread; nothing
    // happens when the path is empty.
    QFuture<void> pop();

    // The screens' own buttons: the settings page and leaving the top page.
    Q_INVOKABLE void pushSettings() { push(ViewPage::settings()); }
    Q_INVOKABLE void pushCamera() { push(ViewPage::camera()); }
    Q_INVOKABLE void popPage() { pop(); }

signals:
    void pathChanged();
    void isRootCameraChanged();

private:
    QFuture<void> onOwnThread(std::function<void()> change);

    QList<ViewPage> m_path;
    bool m_isRootCamera = false;
};

}  // namespace lumo
