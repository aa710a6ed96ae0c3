/*
 * Holds what the window says outside its screens: the library problem, the closing notice and the
 * settings problem, and makes the camera views. Opening the library and probing its media folder
 * run on the global thread pool, and their results are queued back through the application object,
 * where the shell's state is changed. Once the library opens, the shell watches its media folder
 * through an observer and, when needed, a timer. The problem text is put together anew at every
 * read from the stored parts, so setters only store a part and signal. A text the user closed
 * stays closed until it gains a sentence not seen at the closing.
 */
#include "shell/AppShell.h"

#include "files/StandardPaths.h"
#include "navigation/NavigationModel.h"
#include "photos/PhotoLibrary.h"
#include "screen/CameraView.h"
#include "shell/ElidedPath.h"
#include "shell/PhotoLibrarySetup.h"
#include "system/SettingsStore.h"
#include "vocabulary/Localized.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace lumo {
namespace {

// The deepest folder that holds all of `folders`.
QString sharedFolder(const QStringList& folders) {
    QString shared;
    for (const QString& path : folders) {
        const QString folder = QDir::cleanPath(path);
        // Null only before the first folder, which is taken whole as the starting point.
        if (shared.isNull()) {
            shared = folder;
            continue;
        }
        // Climbs from the current answer until it holds this folder too. With /data/run/a and then
        // /data/run/b, the answer goes up once to /data/run and stops. The added slash keeps
        // /data/run from counting as a parent of /data/run2.
        while (folder != shared && !folder.startsWith(shared + u'/')) {
            const QString up = QFileInfo(shared).path();
            // The root is its own parent; without this stop the loop would never end there.
            if (up == shared)
                break;
            shared = up;
        }
    }
    return shared;
}

// "A capture", "2 captures".
QString counted(qsizetype count, const char* one, const char* many) {
    return count == 1 ? QString::fromLatin1(one) : QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(many));
}

}  // namespace

AppShell::AppShell(NavigationModel& navigationModel, CameraFactory cameraFactory, QString temporaryDirectory,
                   QObject* parent)
    : QObject(parent),
      m_navigationModel(&navigationModel),
      m_cameraFactory(std::move(cameraFactory)),
      m_temporaryDirectory(temporaryDirectory.isEmpty() ? temporaryPath() : std::move(temporaryDirectory)) {
    connect(&SettingsStore::shared(), &SettingsStore::writeProblemChanged, this, &AppShell::settingsProblemChanged);
    // The percent of a movie the quit waits for follows its making.
    connect(&MovieBuildQueue::shared(), &MovieBuildQueue::changed, this, [this] {
        // Progress matters to the notice only while a video is waited for; at other times the
        // queue's changes are ignored.
        if (m_videoBeforeClosing)
            emit closingNoticeChanged();
    });
    m_libraryCheck.setInterval(kMediaFolderCheckMs);
    m_libraryCheck.callOnTimeout(this, &AppShell::checkLibrary);
    m_folderCheck.setInterval(kMediaFolderCheckMs);
    // The probe runs on the pool, so a slow disk does not hold up the window. The job's shared
    // pointer keeps the library alive until the probe ends, and the flag lets only one probe run
    // at a time, however many ticks pass. Nothing is read from the probe here; changes arrive
    // through the media folder observer.
    m_folderCheck.callOnTimeout(this, [this] {
        auto watched = m_library.lock();
        if (!watched || m_checkingFolder)
            return;
        m_checkingFolder = true;
        QPointer<AppShell> self(this);
        QThreadPool::globalInstance()->start([self, watched] {
            watched->checkMediaFolder();
            // Queued to the application object, which does not depend on the shell's life; the
            // guarded pointer is tested only there, as the shell may be gone by then.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self)
                        self->m_checkingFolder = false;
                },
                Qt::QueuedConnection);
        });
    });
}

QString AppShell::settingsProblem() const {
    return SettingsStore::shared().writeProblem();
}

std::unique_ptr<CameraView> AppShell::makeCameraView() const {
    if (m_cameraFactory)
        return m_cameraFactory();
    return std::make_unique<CameraView>();
}

CameraView* AppShell::makeCameraView(QObject* owner) const {
    CameraView* view = makeCameraView().release();
    // A factory may return no view, and the caller then gets null.
    if (!view)
        return nullptr;
    view->setParent(owner);
    // Without this the script engine could take the view for its own and collect it. The owner
    // deletes it; with a null owner that falls to the caller.
    QJSEngine::setObjectOwnership(view, QJSEngine::CppOwnership);
    return view;
}

// Tries to open the library off the GUI thread. One attempt runs at a time, and a call during it
// is dropped. While another process holds the library, the timer repeats the attempt.
void AppShell::checkLibrary() {
    if (m_checkingLibrary)
        return;
    m_checkingLibrary = true;
    QPointer<AppShell> self(this);
    // A running timer means that the last attempt found the library held elsewhere. That is read
    // here, before the job starts, and handed to the opening as its starting value, which the
    // opening may change.
    QThreadPool::globalInstance()->start([self, heldBefore = m_libraryCheck.isActive()] {
        std::shared_ptr<PhotoLibrary> library;
        bool heldElsewhere = heldBefore;
        const QString problem = PhotoLibrarySetup::openProblem(&library, &heldElsewhere);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, problem, library, heldElsewhere] {
                if (!self)
                    return;
                self->m_checkingLibrary = false;
                if (library) {
                    // Open (at last, when the process that held it has
                    // ended): what was said of it goes. Told at every
                    // opening, the first check's too: the start's recovery
                    // may have found it held a moment before, when this
                    // check had not yet looked.
                    self->m_libraryCheck.stop();
                    self->m_libraryHeldElsewhere = false;
                    // Cleared before the folder is watched: watching may put a folder problem into
                    // the same string, and clearing afterwards would wipe it.
                    if (!self->m_libraryProblem.isEmpty()) {
                        self->m_libraryProblem.clear();
                        emit self->libraryProblemChanged();
                    }
                    self->watchMediaFolder(library);
                    emit self->libraryOpened();
                    return;
                }
                // Another process holds it: looked at again until it opens.
                if (heldElsewhere && !self->m_libraryCheck.isActive())
                    self->m_libraryCheck.start();
                else if (!heldElsewhere)
                    self->m_libraryCheck.stop();
                // The text can stay the same while its kind changes between notice and problem, so
                // a change of this flag alone is signalled too.
                const bool noticeChanged = self->m_libraryHeldElsewhere != heldElsewhere;
                self->m_libraryHeldElsewhere = heldElsewhere;
                if (problem.isEmpty() || self->m_libraryProblem == problem) {
                    if (noticeChanged)
                        emit self->libraryProblemChanged();
                    return;
                }
                self->m_libraryProblem = problem;
                // Goes through the check for closed sentences, so a text the user has already
                // closed does not come back at each attempt.
                self->libraryProblemSaid();
            },
            Qt::QueuedConnection);
    });
}

AppShell::~AppShell() {
    // Only a weak reference is kept, so a library that is already gone needs no removal.
    if (auto library = m_library.lock())
        library->removeMediaFolderObserver(m_folderObserver);
}

void AppShell::watchMediaFolder(const std::shared_ptr<PhotoLibrary>& library) {
    // The observer's handle is about to be overwritten, so the earlier registration must be taken
    // back first.
    if (auto watched = m_library.lock())
        watched->removeMediaFolderObserver(m_folderObserver);
    m_library = library;
    // Heard on the library's queue; what it says is read again here, so
    // that the last word is the library's state as it is.
    QPointer<AppShell> self(this);
    m_folderObserver = library->addMediaFolderObserver([self](PhotoLibrary::MediaFolderState) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->mediaFolderChanged();
            },
            Qt::QueuedConnection);
    });
    // Asked once directly, since the observer reports only changes and the folder may already be
    // away.
    mediaFolderChanged();
}

void AppShell::mediaFolderChanged() {
    auto library = m_library.lock();
    // An unset folder leaves the problem text and the timer as they are.
    if (!library || library->mediaFolderState() == PhotoLibrary::MediaFolderState::unset)
        return;
    const PhotoLibrary::MediaFolderState state = library->mediaFolderState();
    const QString problem = PhotoLibrarySetup::mediaFolderProblem(*library, state);
    if (problem != m_libraryProblem) {
        // Said anew: shown again though what was said before was closed.
        if (m_libraryProblem.isEmpty())
            m_libraryProblemClosed = false;
        m_libraryProblem = problem;
        emit libraryProblemChanged();
    }
    if (state != PhotoLibrary::MediaFolderState::present) {
        // Remembered so that the return is announced once, and only after an absence: away, away,
        // present emits one signal, while present, present emits none.
        m_folderAway = true;
        if (!m_folderCheck.isActive())
            m_folderCheck.start();
        return;
    }
    // A disk mounted over the folder is looked at too, for its unmount.
    if (library->mediaFolderHiddenOn().empty())
        m_folderCheck.stop();
    else if (!m_folderCheck.isActive())
        m_folderCheck.start();
    if (m_folderAway) {
        // Reset before the signal, so that a handler leading back here does not announce the
        // return twice.
        m_folderAway = false;
        emit mediaFolderBack();
    }
}

void AppShell::setStrandedCaptures(const QStringList& paths) {
    // An unchanged list is not signalled; a changed one may reopen a text that was closed.
    if (m_strandedCaptures == paths)
        return;
    m_strandedCaptures = paths;
    libraryProblemSaid();
}

void AppShell::setUnmadeRecordings(const QStringList& folders) {
    if (m_unmadeRecordings == folders)
        return;
    m_unmadeRecordings = folders;
    libraryProblemSaid();
}

void AppShell::setUnsavedMovies(const QStringList& folders) {
    if (m_unsavedMovies == folders)
        return;
    m_unsavedMovies = folders;
    libraryProblemSaid();
}

void AppShell::setLostPhotos(int count) {
    if (m_lostPhotos == count)
        return;
    m_lostPhotos = count;
    libraryProblemSaid();
}

void AppShell::closeLibraryProblem() {
    if (m_libraryProblemClosed)
        return;
    m_libraryProblemClosed = true;
    // The whole text is kept as separate sentences, split at the line break that libraryProblem()
    // joins them with, so that later texts can be compared sentence by sentence.
    m_closedSentences = libraryProblem().split(u'\n');
    emit libraryProblemChanged();
}

void AppShell::libraryProblemSaid() {
    if (m_libraryProblemClosed) {
        const QStringList sentences = libraryProblem().split(u'\n', Qt::SkipEmptyParts);
        // Stays closed only if every sentence was there at the closing. If "A photo…" was closed
        // and the count grows to 2, the sentence differs and the text shows again; a sentence that
        // merely goes away reopens nothing. An empty text also stays closed.
        m_libraryProblemClosed = std::all_of(sentences.begin(), sentences.end(), [this](const QString& sentence) {
            return m_closedSentences.contains(sentence);
        });
    }
    emit libraryProblemChanged();
}

bool AppShell::libraryProblemIsNotice() const {
    // Mild only while the library's own sentence is the whole text. A capture or photo sentence
    // beside it makes the two strings differ, and the text counts as a problem.
    return m_libraryHeldElsewhere && libraryProblem() == m_libraryProblem;
}

void AppShell::setPhotosBeforeClosing(int count) {
    if (m_photosBeforeClosing == count)
        return;
    m_photosBeforeClosing = count;
    emit closingNoticeChanged();
}

void AppShell::setVideoBeforeClosing(bool saving) {
    if (m_videoBeforeClosing == saving)
        return;
    // Stored before the signal, as closingNotice() picks its sentence from this flag.
    m_videoBeforeClosing = saving;
    emit closingNoticeChanged();
}

void AppShell::setWaitingToClose(bool waiting) {
    if (m_waitingToClose == waiting)
        return;
    m_waitingToClose = waiting;
    emit closingNoticeChanged();
}

// What is saved and how far: the movie's percent while it is made (none
// while the recording stops, or its movie is saved), then the photos.
QString AppShell::closingNotice() const {
    // A negative count is treated as none.
    const int photos = std::max(m_photosBeforeClosing, 0);
    if (m_videoBeforeClosing) {
        const MovieBuildQueue& builds = MovieBuildQueue::shared();
        if (builds.busy()) {
            // Cut to a whole percent, so a progress of 0.427 shows 42, and kept within 0 to 100.
            const int percent = std::clamp(int(builds.progress() * 100), 0, 100);
            if (photos == 0)
                return localized("Saving video… %1% before closing…").arg(percent);
            if (photos == 1)
                return localized("Saving video… %1% and 1 photo before closing…").arg(percent);
            return localized("Saving video… %1% and %n photos before closing…", photos).arg(percent);
        }
        if (photos == 0)
            return localized("Saving video… before closing…");
        if (photos == 1)
            return localized("Saving video… and 1 photo before closing…");
        return localized("Saving video… and %n photos before closing…", photos);
    }
    // No video from here on. One photo has its own sentence, since the counted one is worded in
    // the plural.
    if (photos == 1)
        return localized("Saving 1 photo before closing…");
    if (photos > 1)
        return localized("Saving %n photos before closing…", photos);
    // Neither: captures an earlier run left, being recovered.
    if (m_waitingToClose)
        return localized("Saving captures before closing…");
    // An empty text means that there is nothing to say.
    return {};
}

// One sentence a problem: what happened, how many, and the one folder
// where they are (each file is in the log).
QString AppShell::libraryProblem() const {
    QStringList problems;
    if (!m_libraryProblem.isEmpty())
        problems << m_libraryProblem;
    // Recordings are folders already, while a stranded capture is a file, so its containing folder
    // is taken. The sentence then names the deepest folder common to them all, shortened for
    // display.
    QStringList folders = m_unmadeRecordings + m_unsavedMovies;
    for (const QString& capture : m_strandedCaptures)
        folders << QFileInfo(capture).absolutePath();
    const QString folder = ElidedPath::of(sharedFolder(folders));
    const qsizetype captures = m_strandedCaptures.size();
    // Each recording once: by its frames when its movie was not made, by
    // its movie when it was.
    const qsizetype movies = m_unsavedMovies.size();
    // Counts both kinds. With 1 unmade recording and 2 unsaved movies this is 3 against 2 movies,
    // so the sentence says "they stay"; with 2 unsaved movies alone the counts are equal and it
    // says "their movies stay".
    const qsizetype recordings = m_unmadeRecordings.size() + movies;
    // At most one sentence comes out of this chain. The order matters: the mixed case goes first,
    // and the branches about frames are reached only when there are neither captures nor finished
    // movies.
    if (captures > 0 && recordings > 0)
        problems << QStringLiteral("%1 and %2 left by an earlier run could not be saved; they stay in %3")
                        .arg(counted(captures, "A capture", "captures"),
                             counted(recordings, "a recording", "recordings"), folder);
    else if (captures > 0)
        problems << QStringLiteral("%1 left by an earlier run could not be saved; %2 in %3")
                        .arg(counted(captures, "A capture", "captures"),
                             captures == 1 ? QStringLiteral("it stays") : QStringLiteral("they stay"), folder);
    else if (movies > 0)
        // Their movies were made: what stays is a movie, not frames to make one from.
        problems << QStringLiteral("%1 left by an earlier run could not be saved; %2 in %3")
                        .arg(counted(recordings, "A recording", "recordings"),
                             recordings > movies ? QStringLiteral("they stay")
                             : movies == 1       ? QStringLiteral("its movie stays")
                                                 : QStringLiteral("their movies stay"),
                             folder);
    else if (recordings == 1)
        problems << QStringLiteral("A recording left by an earlier run could not be made into its movie; its frames "
                                   "wait in %1")
                        .arg(folder);
    else if (recordings > 1)
        problems << QStringLiteral("%1 recordings left by an earlier run could not be made into movies; their frames "
                                   "wait in %2")
                        .arg(recordings)
                        .arg(folder);
    // Counted apart from the chain above and without a folder, as nothing of these photos was
    // recovered.
    if (m_lostPhotos == 1)
        problems << QStringLiteral("A photo being saved when the program was ended could not be recovered");
    else if (m_lostPhotos > 1)
        problems << QStringLiteral("%1 photos being saved when the program was ended could not be recovered")
                        .arg(m_lostPhotos);
    // One sentence a line; closing and reopening the text rely on this separator.
    return problems.join(u'\n');
}

bool AppShell::hasResource(const QUrl& url) {
    // Maps the address to its resource path, so qrc:/a/b.qml is looked up as :/a/b.qml. Any other
    // scheme gives false without a look at the disk.
    return url.scheme() == u"qrc" && QFile::exists(u':' + url.path());
}

}  // namespace lumo
