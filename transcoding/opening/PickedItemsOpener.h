#pragma once
#include "info/TranscodingInfoProtocol.h"
#include "conversion/ConversionServices.h"
#include <QFuture>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace lumo {

class NavigationModel;
class TranscodingListViewModel;

// Decides which page opens for what the user picked, for the home screen and
// the camera screen alike: several items open the batch page at once (it
// imports them itself); a single item is imported first, under the progress
// overlay, and then opens the single conversion page with isSingle set.
// Nothing opens when nothing was picked or the one item cannot be read.
class PickedItemsOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using Kind = TranscodingInfoProtocol::Kind;
    // Makes the throwaway list model a single import runs through.
    using ListModelFactory = std::function<std::unique_ptr<TranscodingListViewModel>(Kind kind)>;

    // The application's: the shared navigation and list models over the
    // process's temporary directory.
    static PickedItemsOpener& shared();
    // QML's instance is the shared one; the engine does not own it.
    static PickedItemsOpener* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    PickedItemsOpener(NavigationModel& navigation, ListModelFactory factory, QObject* parent = nullptr);

    // Photo-library picks (home screen, camera screen); isVideo chooses the
    // video or image pages. The future is ready once any page is pushed.
    QFuture<void> handleSelectedIdentifiers(const QStringList& identifiers, bool isVideo);
    // The home screen's file importer: one file opens its single page after
    // the import, several open the batch page at once.
    QFuture<void> handleSelectedFiles(const QList<QUrl>& fileURLs, bool isVideo);
    // One picked item, as a file or a library identifier.
    QFuture<void> openSingleVideo(const std::optional<QList<QUrl>>& fileURLs,
                                  const std::optional<QStringList>& itemIdentifiers);
    QFuture<void> openSingleImage(const std::optional<QList<QUrl>>& fileURLs,
                                  const std::optional<QStringList>& itemIdentifiers);

    // For QML: the same as above, without waiting.
    Q_INVOKABLE void selectIdentifiers(const QStringList& identifiers, bool isVideo);
    Q_INVOKABLE void selectFiles(const QList<QUrl>& fileURLs, bool isVideo);

private:
    QFuture<void> openSingle(Kind kind, const std::optional<QList<QUrl>>& fileURLs,
                             const std::optional<QStringList>& itemIdentifiers);

    NavigationModel& m_navigation;
    ListModelFactory m_factory;
};

}  // namespace lumo
