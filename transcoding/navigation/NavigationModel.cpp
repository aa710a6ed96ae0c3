/*
 * Keeps the stack of open pages and announces changes to it. Pushes and pops pass through
 * onOwnThread, which runs them at once on the model's thread or queues them there, so they need no
 * lock. The setters and getters touch the fields directly and belong on that thread.
 */
#include "navigation/NavigationModel.h"
#include "settings/SettingsViewModel.h"
#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QPromise>
#include <QThread>

namespace lumo {

NavigationModel& NavigationModel::shared() {
    static NavigationModel* const instance = [] {
        auto* model = new NavigationModel(SettingsViewModel::shared().settings().directlyLaunchCamera);
        // The first caller may be on another thread, and queued changes run only where the model
        // lives and an event loop turns.
        if (QCoreApplication* app = QCoreApplication::instance())
            model->moveToThread(app->thread());
        return model;
    }();
    return *instance;
}

NavigationModel* NavigationModel::create(QQmlEngine*, QJSEngine*) {
    NavigationModel* instance = &shared();
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

NavigationModel::NavigationModel(bool isRootCamera, QObject* parent) : QObject(parent), m_isRootCamera(isRootCamera) {}

void NavigationModel::setPath(QList<ViewPage> path) {
    if (path == m_path)
        return;
    m_path = std::move(path);
    emit pathChanged();
}

void NavigationModel::setIsRootCamera(bool value) {
    if (value == m_isRootCamera)
        return;
    m_isRootCamera = value;
    emit isRootCameraChanged();
}

QVariantList NavigationModel::pages() const {
    QVariantList pages;
    pages.reserve(m_path.size());
    for (const ViewPage& page : m_path)
        pages.append(QVariant::fromValue(page));
    return pages;
}

QFuture<void> NavigationModel::push(ViewPage page) {
    return onOwnThread([this, page = std::move(page)] {
        m_path.append(page);
        emit pathChanged();
    });
}

QFuture<void> NavigationModel::pop() {
    return onOwnThread([this] {
        // Tested when the change runs, not when pop is called, so two queued pops on a one-page
        // path remove one page.
        if (m_path.isEmpty())
            return;
        m_path.removeLast();
        emit pathChanged();
    });
}

QFuture<void> NavigationModel::onOwnThread(std::function<void()> change) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // Run directly, so a caller on this thread gets a finished future and cannot block on an event
    // that only its own loop could deliver.
    if (QThread::currentThread() == thread()) {
        change();
        promise->finish();
        return future;
    }
    QMetaObject::invokeMethod(
        this,
        [change = std::move(change), promise] {
            change();
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

}  // namespace lumo
