/*
 * Decides where the photo library keeps its media and words what the user is told when the library
 * or that folder is not usable. mediaFolder() works out the path from the settings and install()
 * hands it to PhotoLibrary. openProblem() opens the shared library, waits for its media sync, then
 * passes the folder's state to mediaFolderProblem(), which picks the text. An empty string means
 * there is nothing to tell.
 */
#include "shell/PhotoLibrarySetup.h"

#include "files/StandardPaths.h"
#include "library/LibraryHeldNotice.h"
#include "photos/PhotoLibrary.h"
#include "shell/ElidedPath.h"
#include "system/SettingsStore.h"

#include <QDir>
#include <QtDebug>

#include <cerrno>

namespace lumo {

// A setting of only spaces counts as unset. A relative one is taken from the home folder, not the
// working directory: "Shots/../Stereo" becomes "Stereo" in the home folder.
QString PhotoLibrarySetup::mediaFolder(const SettingsStore& settings) {
    const QString chosen = settings.text(QString::fromLatin1(kMediaFolderKey)).trimmed();
    if (!chosen.isEmpty())
        return QDir::cleanPath(QDir::isAbsolutePath(chosen) ? chosen : QDir::home().filePath(chosen));
    QString pictures = picturesPath();
    if (pictures.isEmpty())
        pictures = QDir::home().filePath(QStringLiteral("Pictures"));
    return QDir(pictures).filePath(QString::fromLatin1(kMediaFolderName));
}

void PhotoLibrarySetup::install(const SettingsStore& settings) {
    PhotoLibrary::setDefaultMediaFolder(mediaFolder(settings).toStdString());
}

// `heldElsewhere` is read as well as written: it brings in the result of the caller's last try. On
// a failed open `library` is left untouched. When the open succeeds it is set even if a folder
// problem is returned, so a text does not mean there is no library.
QString PhotoLibrarySetup::openProblem(std::shared_ptr<PhotoLibrary>* library, bool* heldElsewhere) {
    auto opened = PhotoLibrary::shared();
    const bool held = !opened.ok() && LibraryHeldNotice::isHeld(opened.error());
    // Must be read before the flag is overwritten below. If two tries in a row find the library
    // held, the first sees false and logs, the second sees true and stays quiet. A caller that
    // passes no flag gets the log line at each held try.
    const bool heldBefore = heldElsewhere && *heldElsewhere;
    if (heldElsewhere)
        *heldElsewhere = held;
    if (!opened.ok()) {
        const QString reason = QString::fromStdString(opened.error().description);
        if (!held) {
            qWarning().noquote() << "photo library:" << reason;
            return QStringLiteral("The photo library cannot be opened: %1").arg(reason);
        }
        // Another copy of the program: nothing is wrong, it opens here once
        // that one has let go. Where it is, and which process, go to the log.
        if (!heldBefore)
            qInfo().noquote() << "photo library:" << reason;
        return LibraryHeldNotice::text(opened.error());
    }
    // The wait comes before mediaFolderState() is read, so the message rests on the state after
    // the sync.
    opened.value()->waitForMediaSync();
    if (library)
        *library = opened.value();
    return mediaFolderProblem(*opened.value(), opened.value()->mediaFolderState());
}

QString PhotoLibrarySetup::mediaFolderProblem(const PhotoLibrary& library, PhotoLibrary::MediaFolderState state) {
    const QString folder = ElidedPath::of(QString::fromStdString(library.mediaFolder()));
    // Where a disk is missing: what was seen, and what the user can do.
    const QString diskPlace = QString::fromStdString(library.mediaFolderDiskPlace());
    // Cleaning both paths makes "/mnt/disk/" and "/mnt/disk" compare equal. The full paths are
    // compared, not the elided ones, which serve only for display.
    const bool isDiskPlace = QDir::cleanPath(diskPlace) == QDir::cleanPath(QString::fromStdString(library.mediaFolder()));
    const QString choose =
        QStringLiteral("Plug the disk in, or choose another folder (library/mediaFolder in %1). Its photos and movies "
                       "are not shown, and new captures wait, until then.")
            .arg(SettingsStore::defaultFilePath());
    // The library keeps their rows, but the pickers list only what can be opened.
    switch (state) {
    // The most specific wording is tried first. With the disk's place at "/mnt/disk", a folder
    // "/mnt/disk" takes the first text and "/mnt/disk/Photos" the second; with no known place the
    // last one only suggests causes.
    case PhotoLibrary::MediaFolderState::missing:
        // The arguments go in through one arg() call, which fills all the places in a single pass;
        // chained calls could take a "%2" inside a folder's name for a place to fill.
        if (isDiskPlace)
            return QStringLiteral("The photo library's folder %1 is not there: a disk is normally mounted there, and "
                                  "none is. %2")
                .arg(folder, choose);
        if (!diskPlace.isEmpty())
            return QStringLiteral("The photo library's folder %1 is not there: it is on a disk normally mounted at "
                                  "%2, and none is. %3")
                .arg(folder, ElidedPath::of(diskPlace), choose);
        return QStringLiteral("The photo library's folder %1 is not there (a disk not connected, a folder moved "
                              "away?). Its photos and movies are not shown until it is back; new captures wait "
                              "until then.")
            .arg(folder);
    case PhotoLibrary::MediaFolderState::withoutItsFiles:
        if (isDiskPlace)
            return QStringLiteral("The photo library's folder %1 holds none of its photos and movies: it is where a "
                                  "disk is normally mounted, and none is. %2")
                .arg(folder, choose);
        if (!diskPlace.isEmpty())
            return QStringLiteral("The photo library's folder %1 holds none of its photos and movies: it is on a disk "
                                  "normally mounted at %2, and none is. %3")
                .arg(folder, ElidedPath::of(diskPlace), choose);
        return QStringLiteral("The photo library's folder %1 holds none of its photos and movies (a disk not "
                              "connected, files moved away?). They are not shown until they are back; new captures "
                              "wait until then.")
            .arg(folder);
    // `choose` does not fit here, as it says the library's photos are not shown, while those saved
    // before the disk was mounted still are.
    case PhotoLibrary::MediaFolderState::diskOverAway:
        return QStringLiteral("The disk mounted over the photo library's folder %1 is not mounted now: the photos "
                              "and movies saved onto it are not shown, and new captures wait, until it is back; those "
                              "saved in the folder before it was mounted are shown. Plug the disk in, or choose "
                              "another folder (library/mediaFolder in %2).")
            .arg(folder, SettingsStore::defaultFilePath());
    // A text can come back for a folder that is present too: it tells of hidden files, while
    // captures go on being saved. Callers must not read every text as a stop to saving.
    case PhotoLibrary::MediaFolderState::present:
        if (const std::string hiddenOn = library.mediaFolderHiddenOn(); !hiddenOn.empty())
            return QStringLiteral("A disk is mounted over the photo library's folder %1: the photos and movies saved "
                                  "there before lie hidden under it (on the filesystem at %2), and are not shown "
                                  "until it is unmounted. New captures go onto the disk.")
                .arg(folder, ElidedPath::of(QString::fromStdString(hiddenOn)));
        break;
    case PhotoLibrary::MediaFolderState::unset:
        break;
    }
    return {};
}

}  // namespace lumo
