/*
 * Fetches picked library items in one query, then drives a ResourceLoader stream for each, passing
 * its updates to the caller's progress and take callbacks and collecting an UnreadableItem for
 * whatever take never accepted. The loop blocks on one stream until it ends before it starts the
 * next. The model helpers pair up: handOver changes a model's thread, and releaseModel later
 * deletes it according to that thread.
 */
#include "library/LibraryItemLoader.h"

#include "library/ResourceLoader.h"
#include "photos/PhotoLibrary.h"
#include "text/ConsoleLine.h"
#include "video/VideoInfoTexts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <cmath>

namespace lumo {

void LibraryItemLoader::releaseModel(QObject* model) {
    // A QObject must not be deleted while its own thread may be using it, so the deletion is
    // posted there. Without an application the model is deleted on the spot, whatever its thread.
    if (QCoreApplication::instance() && model->thread() != QThread::currentThread())
        model->deleteLater();
    else
        delete model;
}

void LibraryItemLoader::handOver(QObject& model) {
    // moveToThread only works from the thread the object lives in, so this has to run on the
    // thread that made the model.
    if (QCoreApplication* application = QCoreApplication::instance();
        application && model.thread() != application->thread())
        model.moveToThread(application->thread());
}

QString LibraryItemLoader::titleOf(const PhotoAssetRecord& asset) {
    const QFileInfo file(QString::fromStdString(asset.path));
    // fromString gives a null id for a base name that is no UUID, so IMG_0001.MOV keeps its own
    // name.
    if (!asset.originalFilename.empty() && !QUuid::fromString(file.completeBaseName()).isNull())
        return QString::fromStdString(asset.originalFilename);
    return file.fileName();
}

QList<UnreadableItem> LibraryItemLoader::loadItems(
    const QStringList& localIdentifiers, bool isVideo, const ProgressCallback& progress, const QString& progressLabel,
    const std::function<QString(const std::string& description)>& errorLine, const Take& take) {
    const auto allFailed = [&](const std::string& description) {
        consoleLine(errorLine(description));
        QList<UnreadableItem> failed;
        for (const QString& identifier : localIdentifiers)
            failed.append(UnreadableItem{identifier,
                                         QStringLiteral("the photo library cannot be read: ") +
                                             QString::fromStdString(description),
                                         identifier});
        return failed;
    };
    auto library = PhotoLibrary::shared();
    if (!library.ok())
        return allFailed(library.error().description);
    PhotoFetchOptions options;
    options.localIdentifiers = std::vector<std::string>{};
    for (const QString& identifier : localIdentifiers)
        options.localIdentifiers->push_back(identifier.toStdString());
    options.order = PhotoFetchOptions::Order::NewestFirst;
    auto fetched = library.value()->fetchAssets(options);
    if (!fetched.ok())
        return allFailed(fetched.error().description);
    QList<UnreadableItem> failed;
    const std::vector<PhotoAssetRecord>& assets = fetched.value();
    const int count = int(assets.size());
    for (int position = 0; position < count; ++position) {
        const PhotoAssetRecord& asset = assets[size_t(position)];
        ResourceProgressStreamRef stream = ResourceLoader::load(library.value(), asset, isVideo);
        bool delivered = false;
        QString reason;
        while (std::optional<ResourceProgressUpdate> update = stream->next()) {
            if (progress)
                progress(position, count, update->progress, update->failed);
            // A fraction of 0.256 for the first of three items prints as 1/3 25%; a NaN or
            // infinite one prints 0%.
            const double percent = std::isfinite(update->progress) ? update->progress * 100.0 : 0.0;
            consoleLine(QStringLiteral("%1: %2/%3 %4%")
                            .arg(progressLabel)
                            .arg(position + 1)
                            .arg(count)
                            .arg(truncatedInteger(percent).value_or(0)));
            if (update->failed)
                reason = update->failureReason;
            // One accepted update is enough; later ones cannot take the delivery back.
            if (take(asset, *update))
                delivered = true;
        }
        if (!delivered)
            failed.append(UnreadableItem{titleOf(asset),
                                         reason.isEmpty() ? QStringLiteral("it could not be loaded") : reason,
                                         QString::fromStdString(asset.localIdentifier)});
    }
    return failed;
}

}  // namespace lumo
