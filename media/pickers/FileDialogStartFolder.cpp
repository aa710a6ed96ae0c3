/*
 * Chooses the folder a file dialog opens in and records the folder of the latest pick. remember()
 * writes one settings key per kind of media and folder() reads it back, so movies and images keep
 * separate places.
 */
#include "pickers/FileDialogStartFolder.h"

#include "system/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumo {
namespace {

QString lastFolderKey(FileDialogStartFolder::Media media) {
    return QString::fromLatin1(media == FileDialogStartFolder::Media::movies ? FileDialogStartFolder::kLastMovieFolderKey
                                                                             : FileDialogStartFolder::kLastImageFolderKey);
}

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

}  // namespace

FileDialogStartFolder::FileDialogStartFolder(SettingsStore* store) : m_store(store) {}

SettingsStore& FileDialogStartFolder::store() const { return m_store ? *m_store : SettingsStore::shared(); }

QString FileDialogStartFolder::folder(Media media) const {
    // Tested on disk at each call, since the remembered folder may have gone in the meantime. An
    // empty text counts as no folder.
    if (const QString last = store().text(lastFolderKey(media)); isFolder(last))
        return QDir::cleanPath(last);
    const QString standard = QStandardPaths::writableLocation(
        media == Media::movies ? QStandardPaths::MoviesLocation : QStandardPaths::PicturesLocation);
    if (isFolder(standard))
        return QDir::cleanPath(standard);
    return QDir::homePath();
}

void FileDialogStartFolder::remember(Media media, const QList<QUrl>& picked) {
    for (const QUrl& url : picked) {
        if (!url.isLocalFile())
            continue;
        // A pick of /a/b/clip.mov stores /a/b. A list without a local file leaves the stored
        // folder as it was.
        const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
        if (store().text(lastFolderKey(media)) != folder)
            store().setValue(lastFolderKey(media), folder);
        return;
    }
}

}  // namespace lumo
