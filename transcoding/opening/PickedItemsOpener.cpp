/*
 * Routes a pick by its size: an empty pick gives a finished future, one item goes through
 * openSingle, and several are pushed as a batch page straight away. openSingle imports into a
 * temporary list model, takes the first task's input and output models and pushes a single page
 * holding them. Its promise spans both steps, so the future is ready only after the push, or after
 * an import that produced no task.
 */
#include "opening/PickedItemsOpener.h"
#include "batch/TranscodingListViewModel.h"
#include "navigation/NavigationModel.h"
#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QPromise>

namespace lumo {
namespace {

QFuture<void> ready() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

}  // namespace

PickedItemsOpener& PickedItemsOpener::shared() {
    static PickedItemsOpener* const instance = [] {
        auto* opener = new PickedItemsOpener(NavigationModel::shared(), [](Kind kind) {
            return std::make_unique<TranscodingListViewModel>(kind, false);
        });
        // The continuations in openSingle use this object as their context, so it has to live on a
        // thread with a running event loop.
        if (QCoreApplication* app = QCoreApplication::instance())
            opener->moveToThread(app->thread());
        return opener;
    }();
    return *instance;
}

PickedItemsOpener* PickedItemsOpener::create(QQmlEngine*, QJSEngine*) {
    PickedItemsOpener* instance = &shared();
    // The QML engine would otherwise own the object it gets from create and could delete it under
    // its C++ users.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

// The navigation model is kept by reference and must outlive the opener.
PickedItemsOpener::PickedItemsOpener(NavigationModel& navigation, ListModelFactory factory, QObject* parent)
    : QObject(parent), m_navigation(navigation), m_factory(std::move(factory)) {}

QFuture<void> PickedItemsOpener::handleSelectedIdentifiers(const QStringList& identifiers, bool isVideo) {
    if (identifiers.isEmpty())
        return ready();
    if (identifiers.size() == 1)
        return isVideo ? openSingleVideo(std::nullopt, identifiers) : openSingleImage(std::nullopt, identifiers);
    return m_navigation.push(isVideo ? ViewPage::batchVideoTranscoding(std::nullopt, identifiers)
                                     : ViewPage::batchImageTranscoding(std::nullopt, identifiers));
}

QFuture<void> PickedItemsOpener::handleSelectedFiles(const QList<QUrl>& fileURLs, bool isVideo) {
    if (fileURLs.isEmpty())
        return ready();
    if (fileURLs.size() == 1)
        return isVideo ? openSingleVideo(fileURLs, std::nullopt) : openSingleImage(fileURLs, std::nullopt);
    return m_navigation.push(isVideo ? ViewPage::batchVideoTranscoding(fileURLs, std::nullopt)
                                     : ViewPage::batchImageTranscoding(fileURLs, std::nullopt));
}

QFuture<void> PickedItemsOpener::openSingleVideo(const std::optional<QList<QUrl>>& fileURLs,
                                                 const std::optional<QStringList>& itemIdentifiers) {
    return openSingle(Kind::Video, fileURLs, itemIdentifiers);
}

QFuture<void> PickedItemsOpener::openSingleImage(const std::optional<QList<QUrl>>& fileURLs,
                                                 const std::optional<QStringList>& itemIdentifiers) {
    return openSingle(Kind::Image, fileURLs, itemIdentifiers);
}

void PickedItemsOpener::selectIdentifiers(const QStringList& identifiers, bool isVideo) {
    // Dropping the future does not stop the work; the continuations hold what they need.
    handleSelectedIdentifiers(identifiers, isVideo);
}

void PickedItemsOpener::selectFiles(const QList<QUrl>& fileURLs, bool isVideo) {
    handleSelectedFiles(fileURLs, isVideo);
}

QFuture<void> PickedItemsOpener::openSingle(Kind kind, const std::optional<QList<QUrl>>& fileURLs,
                                            const std::optional<QStringList>& itemIdentifiers) {
    // The throwaway list does not clean up when it goes: the item's file and
    // the temporary directory stay for the single page that takes over.
    std::shared_ptr<TranscodingListViewModel> list = m_factory(kind);
    list->setCleanAfterDeinit(false);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> opened = promise->future();
    // The lambda's copy of list keeps the model alive until the import ends, since this method's
    // own pointer goes when it returns. Passing this as context runs the lambda on the opener's
    // thread.
    list->importItems(fileURLs, itemIdentifiers).then(this, [this, list, kind, promise] {
        const QList<TranscodingTaskModel*>& tasks = list->transcodingTaskModels();
        // Without a task there is no page to push, but the promise is still finished so that a
        // waiting caller goes on.
        if (tasks.isEmpty()) {
            promise->finish();
            return;
        }
        TranscodingTaskModel* first = tasks.first();
        // The page shares ownership of the two models, so they outlast the list and its tasks.
        const ViewPage page = kind == Kind::Video
                                  ? ViewPage::videoTranscoding(first->videoInput(), first->videoOutput(), true)
                                  : ViewPage::imageTranscoding(first->imageInput(), first->imageOutput(), true);
        m_navigation.push(page).then(this, [promise] { promise->finish(); });
    });
    return opened;
}

}  // namespace lumo
