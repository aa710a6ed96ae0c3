#pragma once

#include "library/ResourceProgressStream.h"
#include "library/UnreadableItem.h"
#include "photos/PhotoAssetRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QObject;

namespace lumo {

// What the image and the video extractors share: models made on the
// caller's thread that end up on the main thread, and picked library items
// loaded one at a time with their download progress.
class LibraryItemLoader {
public:
    LibraryItemLoader() = delete;

    // Position in the fetch result (from 0), the fetch's count, the item's
    // download fraction, and whether the item's download failed (final
    // report of that item only).
    using ProgressCallback = std::function<void(int position, int count, double progress, bool failed)>;
    // Handed every update of an item; says whether the update delivered it.
    using Take = std::function<bool(const PhotoAssetRecord& asset, const ResourceProgressUpdate& update)>;

    // The deleter of shared models: a model let go of on another thread
    // than its own is deleted by its own thread's event loop.
    static void releaseModel(QObject* model);
    // Moves a model to the application's main thread, where it belongs from
    // here on.
    static void handOver(QObject& model);

    // The name a library item is shown by: its file's own name, or, for a
    // file an older library named by its identifier, the name it came with.
    static QString titleOf(const PhotoAssetRecord& asset);

    // Fetches the items named, newest first, and loads each in turn. Every
    // update goes to `progress` and to one console line that starts with
    // `progressLabel` (position, count, whole percent). The items that
    // delivered nothing come back, by name and why; all of them (named by
    // their identifiers), after one console line made by `errorLine` from
    // the library's error, when the library cannot be read. Identifiers the
    // library does not hold are skipped.
    static QList<UnreadableItem> loadItems(const QStringList& localIdentifiers, bool isVideo,
                                           const ProgressCallback& progress, const QString& progressLabel,
                                           const std::function<QString(const std::string& description)>& errorLine,
                                           const Take& take);
};

}  // namespace lumo
