#include "saving/CaptureRecovery.h"

#include "PermissionsKit/PermissionPlatform.h"
#include "image/ImageSource.h"
#include "saving/CaptureFolder.h"
#include "saving/CaptureSaveTracker.h"
#include "saving/PhotoLibraryStorage.h"
#include "photos/FileMover.h"
#include "photos/PhotoLibrary.h"
#include "recording/MovieRecorder.h"
#include "state/CameraInfoModel.h"
#include "recording/RecordingDescription.h"
#include "recording/RecordingSpool.h"
#include "timing/EventLoopClock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtDebug>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace lumo {
namespace {

// The names TemporaryOutputNames gives captures.
const QString kCapturePattern =
    QStringLiteral(R"((\d{14}(?:-\d+)?\.(?:HEIC|HEIF|JPEG|PNG|TIFF|MOV|MP4|M4V|AVI)))");

// The photos TemporaryOutputNames names: the empty file that holds a name
// until the photo is written, and the file ImageDestination writes it into
// beside it (".<name>.XXXXXX", renamed onto the name once whole).
const QString kPhotoPattern = QStringLiteral(R"((\d{14}(?:-\d+)?\.(?:HEIC|HEIF|JPEG|PNG|TIFF)))");

// Whether `path` still names the file `was` describes.
bool namesTheSameFile(const QByteArray& path, const struct stat& was) {
    struct stat now {};
    return ::lstat(path.constData(), &now) == 0 && now.st_dev == was.st_dev && now.st_ino == was.st_ino;
}

// Whether the regular files at `first` and `second` hold the same bytes.
bool sameBytes(const QString& first, const QString& second) {
    const QFileInfo one(first);
    const QFileInfo other(second);
    if (!one.isFile() || one.isSymLink() || !other.isFile() || other.isSymLink() || one.size() != other.size())
        return false;
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!a.atEnd()) {
        const QByteArray chunk = a.read(kChunk);
        if (chunk.isEmpty() || chunk != b.read(kChunk))
            return false;
    }
    return b.atEnd();
}

}  // namespace

QString CaptureRecovery::spoolOrigin(const QString& spoolPath) {
    constexpr qint64 kHead = 64 * 1024;
    const QFileInfo info(spoolPath);
    if (!info.isFile() || info.isSymLink())
        return {};
    QFile file(spoolPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(kHead);
    if (head.isEmpty())
        return {};
    return QStringLiteral("frames:") +
           QString::fromLatin1(QCryptographicHash::hash(head, QCryptographicHash::Sha256).toHex());
}

QString CaptureRecovery::keepPending(const QString& path, const QString& name) {
    const QDir folder(PhotoLibraryStorage::pendingFolder());
    // Never into a link: it would lead out of our folder.
    if (QFileInfo(folder.path()).isSymLink()) {
        qWarning().noquote() << "The pending folder" << folder.path() << "is a link; nothing is moved into it";
        return {};
    }
    QDir().mkpath(folder.path());
    // Already waiting there (tried again and failed again): it keeps its name.
    if (QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() == QFileInfo(folder.path()).canonicalFilePath() &&
        QFileInfo::exists(path))
        return path;
    const QByteArray source = QFile::encodeName(path);
    struct stat original {};
    if (::lstat(source.constData(), &original) != 0) {
        qWarning().noquote() << "Cannot move" << path << "into the pending folder:" << qt_error_string(errno);
        return {};
    }
    const QFileInfo wanted(name);
    // Never trusted to a copy nobody checked: onto another filesystem the
    // capture goes whole, or stays where it is.
    FileMover mover(QFile::encodeName(folder.path()).toStdString());
    for (int attempt = 0;;) {
        const QString target =
            attempt == 0 ? folder.filePath(name)
                         : folder.filePath(QStringLiteral("%1-%2.%3")
                                               .arg(wanted.completeBaseName())
                                               .arg(attempt)
                                               .arg(wanted.suffix()));
        if (!namesTheSameFile(source, original)) {
            qWarning().noquote() << path << "went elsewhere while it was being set aside; it is not kept again";
            return {};
        }
        if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
            // Set aside already, by a process that has not removed the
            // original yet (or was ended before it could): kept once.
            if (sameBytes(target, path)) {
                if (namesTheSameFile(source, original) && !QFile::remove(path))
                    qWarning().noquote() << "The capture" << path << "is kept at" << target
                                         << "; its original cannot be removed";
                qInfo().noquote() << "The capture" << path << "was kept pending already, at" << target;
                return target;
            }
            ++attempt;
            continue;
        }
        const Status moved = mover.move(source.toStdString(), QFile::encodeName(target).toStdString());
        if (moved.ok())
            return target;
        // Taken meanwhile: looked at again, as a name found taken.
        if (moved.error().code != EEXIST) {
            qWarning().noquote() << "Cannot move" << path << "into the pending folder:"
                                 << QString::fromStdString(moved.error().description);
            return {};
        }
    }
}

namespace {

// The kept frames of recordings in `directory` (top level): files that hold
// something under a spool's name, links left out.
QStringList keptFramesIn(const QString& directory) {
    QStringList spools;
    for (const QFileInfo& info :
         QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (info.fileName().endsWith(QLatin1String(RecordingSpool::kSuffix)) && !info.isSymLink() && info.size() > 0)
            spools << info.absoluteFilePath();
    }
    return spools;
}

// Where a save the library refused put the movie `made`: the pending
// folder, under its capture name (made unique there), whole. Empty when it
// is not there.
QString pendingMadeMovie(const RecordingSpool::MadeMovie& made) {
    const QString folder = PhotoLibraryStorage::pendingFolder();
    if (QFileInfo(folder).isSymLink())
        return {};
    const QFileInfo named(made.path);
    const QRegularExpression kept(QStringLiteral(R"(^%1(?:-\d+)?\.%2$)")
                                      .arg(QRegularExpression::escape(named.completeBaseName()),
                                           QRegularExpression::escape(named.suffix())));
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!file.isSymLink() && file.size() == made.size && kept.match(file.fileName()).hasMatch())
            return file.absoluteFilePath();
    }
    return {};
}

// Makes the movies of the spools left in `directory` (kept frames of
// recordings whose process ended before their movie was made) on the build
// queue, as after a stop, and waits for them. Spools still open in a running
// process are left alone. Returns how many went into the library.
int makeLeftoverSpools(const QDir& directory, const QStringList& spools,
                       QList<CaptureRecovery::UnmadeRecording>* unmade) {
    std::shared_ptr<PhotoLibrary> library;
    if (auto opened = PhotoLibraryStorage::library(); opened.ok())
        library = opened.value();
    struct Build {
        QString path;
        std::shared_ptr<RecordingSpool> spool;
        std::shared_ptr<std::promise<RecordingOutcome>> outcome;
    };
    // What can never be made into a movie was said when it was set aside
    // there: it is not tried, nor said, again.
    const bool pending = directory.canonicalPath() == QDir(PhotoLibraryStorage::pendingFolder()).canonicalPath();
    std::vector<Build> builds;
    for (const QString& path : spools) {
        auto opened = RecordingSpool::open(path);
        if (!opened.ok() && opened.error().code == RecordingSpool::kInUse)
            continue;
        // Why the file itself can never be made into a movie, if it cannot.
        QString reason;
        if (!opened.ok() && opened.error().kind == ErrorKind::InvalidInput)
            reason = QString::fromStdString(opened.error().description);
        else if (opened.ok() && !RecordingDescription::fromBytes(opened.value()->description()))
            reason = QStringLiteral("the kept frames do not say what was recorded");
        else if (opened.ok() && opened.value()->frameCount() == 0 && opened.value()->refusedRecordOffset())
            reason = QStringLiteral("no whole frame comes before the record at byte %1, which no recording writes")
                         .arg(*opened.value()->refusedRecordOffset());
        if (!reason.isEmpty() && pending)
            continue;
        // Its movie was made before the process ended: that movie is the
        // recording's, however many starts it waits through. Still where
        // it was made (named or not), it is saved; waiting in the pending
        // folder or in the library, it went on, and the frames go. Found
        // nowhere, it is made again from the frames, which are all that is
        // left of the recording.
        if (reason.isEmpty() && opened.ok() && opened.value()->madeMovie()) {
            const RecordingSpool::MadeMovie made = *opened.value()->madeMovie();
            if (const QString left = MovieRecorder::madeMovieLeft(made); !left.isEmpty()) {
                qInfo().noquote() << "The movie of the kept frames" << path << "was made before the process ended:"
                                  << left;
                Build build{path, std::move(opened.value()), std::make_shared<std::promise<RecordingOutcome>>()};
                MovieRecorder::saveMadeMovie(build.spool,
                                             [promise = build.outcome](const RecordingOutcome& outcome) {
                                                 promise->set_value(outcome);
                                             });
                builds.push_back(std::move(build));
                continue;
            }
            if (const QString kept = pendingMadeMovie(made); !kept.isEmpty()) {
                qInfo().noquote() << "The movie of the kept frames" << path << "was made (" << made.path
                                  << ") and waits in the pending folder at" << kept << "; the frames go";
                opened.value()->discard();
                continue;
            }
        }
        // Saved before the process that made it was killed: the frames
        // have done their work, and their movie is not made twice.
        if (reason.isEmpty() && opened.ok() && library) {
            const QString origin = CaptureRecovery::spoolOrigin(path);
            const auto saved = origin.isEmpty() ? Result<std::optional<std::string>>(std::optional<std::string>{})
                                                : library->assetMadeFrom(origin.toStdString());
            if (saved.ok() && saved.value()) {
                qInfo().noquote() << "The movie of the kept frames" << path << "is already in the library ("
                                  << QString::fromStdString(*saved.value()) << "); the frames go";
                opened.value()->discard();
                continue;
            }
        }
        if (reason.isEmpty() && opened.ok()) {
            std::shared_ptr<RecordingSpool> spool = std::move(opened.value());
            if (const auto& made = spool->madeMovie())
                qWarning().noquote() << "The movie of the kept frames" << path << "was made (" << made->path
                                     << ") and is found nowhere; it is made again from the frames";
            const auto description = RecordingDescription::fromBytes(spool->description());
            QString name = description ? description->captureName : QString();
            if (CaptureRecovery::captureName(name) != name || name.isEmpty())
                name = QFileInfo(path).completeBaseName();
            // What the movie writer left of it is made again from the frames.
            const QString unnamed = QFileInfo(MovieRecorder::unnamedMoviePath(directory.filePath(name))).fileName();
            for (const QString& cut : directory.entryList(
                     {QStringLiteral(".%1.*.part").arg(name), QStringLiteral(".%1.*.part").arg(unnamed)},
                     QDir::Files | QDir::Hidden)) {
                if (QFile::remove(directory.filePath(cut)))
                    qInfo().noquote() << "A cut movie left by an earlier run is made again from its frames:" << cut;
            }
            QString output = directory.filePath(name);
            // The empty file the camera made for the name holds nothing:
            // the movie takes its name.
            if (const QFileInfo placeholder(output); placeholder.isFile() && !placeholder.isSymLink() &&
                                                     placeholder.size() == 0)
                QFile::remove(output);
            for (int attempt = 1; QFileInfo::exists(output); ++attempt)
                output = directory.filePath(QStringLiteral("%1-%2.%3")
                                                .arg(QFileInfo(name).completeBaseName())
                                                .arg(attempt)
                                                .arg(QFileInfo(name).suffix()));
            Build build{path, spool, std::make_shared<std::promise<RecordingOutcome>>()};
            const Status queued = MovieRecorder::makeMovieFromSpool(
                spool, output, [promise = build.outcome](const RecordingOutcome& outcome) {
                    promise->set_value(outcome);
                });
            if (queued.ok()) {
                qInfo().noquote() << "The kept frames of a recording are made into its movie:" << path
                                  << spool->frameCount() << "frames";
                if (const auto refused = spool->refusedRecordOffset())
                    qWarning().noquote() << "Of the kept frames" << path << "those after byte" << *refused
                                         << "cannot be read: that record is not one a recording writes";
                builds.push_back(std::move(build));
                continue;
            }
            reason = QString::fromStdString(queued.error().description);
        } else if (!opened.ok() && reason.isEmpty()) {
            reason = QString::fromStdString(opened.error().description);
        }
        const QString kept = CaptureRecovery::keepPending(path, QFileInfo(path).fileName());
        const QString where = kept.isEmpty() ? QStringLiteral("stay at ") + path : QStringLiteral("wait at ") + kept;
        qWarning().noquote() << "The kept frames of a recording cannot be made into a movie; they" << where << "-"
                             << reason;
        if (unmade)
            *unmade << CaptureRecovery::UnmadeRecording{
                QStringLiteral("Its movie cannot be made: %1; the recorded frames %2").arg(reason, where),
                QFileInfo(kept.isEmpty() ? path : kept).absolutePath(), QString()};
    }
    // The engine hands some of its work to the GUI thread: when waiting
    // there, its events go on.
    const bool onGuiThread = QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    int saved = 0;
    for (const Build& build : builds) {
        auto future = build.outcome->get_future();
        while (future.wait_for(std::chrono::milliseconds(onGuiThread ? 10 : 1000)) != std::future_status::ready) {
            if (onGuiThread)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        const RecordingOutcome outcome = future.get();
        const auto& made = build.spool->madeMovie();
        const QString movie = made ? MovieRecorder::madeMovieLeft(*made) : QString();
        if (outcome.result == RecordingOutcome::Result::Saved) {
            ++saved;
        } else if (made && movie.isEmpty()) {
            // Made, and kept pending as any capture the library refused: it
            // is tried again with them.
        } else if (unmade && !movie.isEmpty()) {
            // Made, and saved nowhere: the movie stays where it was made.
            *unmade << CaptureRecovery::UnmadeRecording{outcome.message(), QFileInfo(movie).absolutePath(),
                                                        QFileInfo(movie).absoluteFilePath()};
        } else if (unmade) {
            // A failed movie leaves its frames pending, unless they could not
            // be moved there.
            *unmade << CaptureRecovery::UnmadeRecording{
                outcome.message(),
                QFileInfo::exists(build.path) ? QFileInfo(build.path).absolutePath()
                                              : PhotoLibraryStorage::pendingFolder(),
                QString()};
        }
        qInfo().noquote() << "The movie of the kept frames" << build.path << ":" << outcome.message();
    }
    return saved;
}

// Copies into the pending folder cut off by the end of their process (onto
// another filesystem a capture goes as a copy made beside its place there)
// hold nothing of their own: the capture stayed where it was.
void removeCopiesLeftPending(int recentMs) {
    const QString folder = PhotoLibraryStorage::pendingFolder();
    if (QFileInfo(folder).isSymLink())
        return;
    for (const auto& [name, size] :
         FileMover::removeAbandonedCopies(QFile::encodeName(folder).toStdString(), recentMs))
        qInfo().noquote() << "A copy an earlier run left unfinished in the pending folder was removed:"
                          << QFile::decodeName(name.c_str()) << size << "bytes";
}

}  // namespace

CaptureRecovery::CaptureRecovery(QString temporaryDirectory, QObject* parent, int recentMs)
    : QObject(parent),
      m_temporaryDirectory(std::move(temporaryDirectory)),
      m_recentMs(recentMs),
      m_clock(std::make_shared<EventLoopClock>()) {}

QString CaptureRecovery::captureName(const QString& fileName) {
    static const QRegularExpression whole(QStringLiteral("^%1$").arg(kCapturePattern));
    static const QRegularExpression unfinished(QStringLiteral(R"(^\.%1\.[A-Za-z0-9]+\.part$)").arg(kCapturePattern));
    if (const auto match = whole.match(fileName); match.hasMatch())
        return match.captured(1);
    if (const auto match = unfinished.match(fileName); match.hasMatch())
        return match.captured(1);
    return {};
}

int CaptureRecovery::recoverSpools(const QString& directory, PhotoAuthorizationStatus access,
                                   QList<UnmadeRecording>* unmade) {
    const QDir folder(directory);
    if (QFileInfo(directory).isSymLink()) {
        qWarning().noquote() << directory << "is a link; what it leads to is left alone";
        return 0;
    }
    const QStringList spools = keptFramesIn(directory);
    if (spools.isEmpty())
        return 0;
    // Saving the movie would ask for access: without it, the kept frames
    // wait where they are (the exit keeps them) for the grant. A movie they
    // name that a process ended before naming takes its name now: under a
    // name no capture has, the exit would remove it.
    if (access != PhotoAuthorizationStatus::authorized) {
        for (const QString& path : spools) {
            const auto opened = RecordingSpool::open(path);
            const auto made = opened.ok() ? opened.value()->madeMovie() : std::nullopt;
            if (!made || MovieRecorder::madeMovieLeft(*made) != MovieRecorder::unnamedMoviePath(made->path))
                continue;
            if (const Status named = MovieRecorder::nameMadeMovie(*made); named.ok())
                qInfo().noquote() << "The movie of the kept frames" << path << "takes its name:" << made->path;
            else
                qWarning().noquote() << "The movie of the kept frames" << path << "cannot take its name:"
                                     << QString::fromStdString(named.error().description);
        }
        qInfo().noquote() << "Kept frames of recordings wait for access to the photo library:"
                          << spools.join(QStringLiteral(", "));
        return 0;
    }
    return makeLeftoverSpools(folder, spools, unmade);
}

QStringList CaptureRecovery::moviesOfKeptFrames(const QString& temporaryDirectory) {
    QStringList movies;
    for (const QString& directory : {temporaryDirectory, PhotoLibraryStorage::pendingFolder()}) {
        if (QFileInfo(directory).isSymLink())
            continue;
        for (const QString& path : keptFramesIn(directory)) {
            const auto opened = RecordingSpool::open(path);
            const auto made = opened.ok() ? opened.value()->madeMovie() : std::nullopt;
            if (const QString left = made ? MovieRecorder::madeMovieLeft(*made) : QString(); !left.isEmpty())
                movies << left;
        }
    }
    return movies;
}

namespace {

// The files of `folder` (top level): whole captures into `library` when it
// is given, every other capture into the pending folder; the files of photos
// never written, by capture name, into `unwritten`. Files changed since
// `recentSince`, when given, are left for a later look (in `recent`); of the
// rest, only those in `only` when it is given.
void takeLeftovers(const QDir& folder, PhotoLibrary* library, const std::optional<QDateTime>& recentSince,
                   const QStringList& only, const QStringList& madeMovies, QMap<QString, QStringList>& unwritten,
                   CaptureRecovery::Outcome& outcome) {
    const auto isRecent = [&](const QFileInfo& info) {
        return recentSince && info.lastModified().toUTC() > *recentSince;
    };
    // The files a photo never written left (its empty name, the file its
    // encoder began) are looked at together: one of them recent, they all
    // wait for the later look, so that the photo is said lost once, or
    // saved when its encoder's file turns out whole.
    QMap<QString, QStringList> photoFiles;
    QSet<QString> recentPhotos;
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = CaptureRecovery::captureName(info.fileName());
        const QString path = info.absoluteFilePath();
        if (const QString photo = CaptureRecovery::unwrittenPhoto(info);
            !photo.isEmpty() && (only.isEmpty() || only.contains(path))) {
            photoFiles[photo] << path;
            if (isRecent(info))
                recentPhotos.insert(photo);
            continue;
        }
        if (name.isEmpty() || info.isSymLink() || info.size() == 0 || (!only.isEmpty() && !only.contains(path)) ||
            madeMovies.contains(path))
            continue;
        if (isRecent(info)) {
            outcome.recent << path;
            continue;
        }
        // An unfinished file is not whole whatever it holds: it never
        // became its capture.
        const bool unfinished = info.fileName().endsWith(QLatin1String(".part"));
        QString reason = unfinished ? QStringLiteral("the capture was cut off while it was written")
                                    : QStringLiteral("the photo library is not open to it");
        if (!unfinished && library) {
            const Status added = PhotoLibraryStorage::addFile(*library, path);
            if (added.ok()) {
                ++outcome.saved;
                qInfo().noquote() << "Recovered a capture left by an earlier run:" << name;
                continue;
            }
            reason = QString::fromStdString(added.error().description);
        }
        const QString kept = CaptureRecovery::keepPending(path, name);
        if (kept.isEmpty() && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            qInfo().noquote() << "A capture left by an earlier run was taken by another process meanwhile:" << path;
            continue;
        }
        if (kept.isEmpty()) {
            qWarning().noquote() << "A capture left by an earlier run could not be kept; it stays at" << path << "-"
                                 << reason;
            outcome.stranded << path;
            continue;
        }
        outcome.pending << kept;
        qWarning().noquote() << "A capture left by an earlier run was kept pending at" << kept << "-" << reason;
    }
    for (auto photo = photoFiles.cbegin(); photo != photoFiles.cend(); ++photo) {
        if (recentPhotos.contains(photo.key()))
            outcome.recent << photo.value();
        else
            unwritten[photo.key()] << photo.value();
    }
}

// Photos whose encoder had written them whole when their process ended,
// before the file took its name (between its close and its rename): each is
// the capture, and takes its capture name in `folder` now (over the empty
// file that held the name), to go the road of every capture. Files changed
// since `recentSince`, when given, wait for the later look; of the rest,
// only those in `only` when it is given (there replaced by their new path).
void nameWholePhotos(const QDir& folder, const std::optional<QDateTime>& recentSince, QStringList* only) {
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString photo = CaptureRecovery::unwrittenPhoto(info);
        const QString path = info.absoluteFilePath();
        if (photo.isEmpty() || info.fileName() == photo || info.size() == 0 ||
            (recentSince && info.lastModified().toUTC() > *recentSince) ||
            (only && !only->isEmpty() && !only->contains(path)) || !CaptureRecovery::holdsWholeImage(path))
            continue;
        // The empty file that held the name gives way; a name that holds
        // something else is kept, and the photo takes the next free one.
        QString target = folder.filePath(photo);
        for (int attempt = 1;; ++attempt) {
            const QFileInfo taken(target);
            if (!taken.exists() && !taken.isSymLink())
                break;
            if (taken.isFile() && !taken.isSymLink() && taken.size() == 0)
                break;
            target = folder.filePath(QStringLiteral("%1-%2.%3")
                                         .arg(QFileInfo(photo).completeBaseName())
                                         .arg(attempt)
                                         .arg(QFileInfo(photo).suffix()));
        }
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
            qWarning().noquote() << "A whole photo left by an earlier run cannot take its name" << target << ":"
                                 << qt_error_string(errno);
            continue;
        }
        qInfo().noquote() << "A photo written whole before its process ended takes its name:" << target;
        if (only && only->removeAll(path) > 0)
            *only << target;
    }
}

// The paths of the movies made from kept frames in `unmade`.
QStringList madeMoviesOf(const QList<CaptureRecovery::UnmadeRecording>& unmade) {
    QStringList movies;
    for (const CaptureRecovery::UnmadeRecording& recording : unmade)
        if (!recording.movie.isEmpty())
            movies << QFileInfo(recording.movie).absoluteFilePath();
    return movies;
}

// Nothing of them is left to save: said once, and what they left goes
// (the exit's clean-up would remove it unsaid).
void sayLost(const QDir& folder, const QMap<QString, QStringList>& unwritten, CaptureRecovery::Outcome& outcome) {
    for (auto photo = unwritten.cbegin(); photo != unwritten.cend(); ++photo) {
        qWarning().noquote() << "A photo being saved when its process was ended could not be recovered:"
                             << photo.key() << "- it was not written yet";
        for (const QString& path : photo.value())
            QFile::remove(path);
        outcome.lostPhotos << folder.filePath(photo.key());
    }
}

std::shared_ptr<PhotoLibrary> libraryFor(PhotoAuthorizationStatus access) {
    if (access != PhotoAuthorizationStatus::authorized)
        return nullptr;
    auto opened = PhotoLibraryStorage::library();
    return opened.ok() ? opened.value() : nullptr;
}

}  // namespace

QString CaptureRecovery::unwrittenPhoto(const QFileInfo& info) {
    static const QRegularExpression name(QStringLiteral("^%1$").arg(kPhotoPattern));
    static const QRegularExpression encoding(QStringLiteral(R"(^\.%1\.[A-Za-z0-9]{6}$)").arg(kPhotoPattern));
    if (info.isSymLink() || !info.isFile())
        return {};
    if (const auto match = name.match(info.fileName()); match.hasMatch() && info.size() == 0)
        return match.captured(1);
    if (const auto match = encoding.match(info.fileName()); match.hasMatch())
        return match.captured(1);
    return {};
}

namespace {

// Whether the image file `file` holds its end: decoders make a picture of a
// JPEG cut anywhere after its first lines (grey below the cut), so a file
// cut while it was written is told by its end. A JPEG ends with its EOI
// marker, a PNG with its IEND chunk, a HEIF file (HEIC) with its last box
// whole: the boxes at its top fill it exactly. Other kinds pass.
bool holdsItsEnd(QFile& file) {
    const qint64 size = file.size();
    const QByteArray head = file.read(12);
    if (head.startsWith(QByteArray::fromHex("ffd8"))) {
        return size >= 4 && file.seek(size - 2) && file.read(2) == QByteArray::fromHex("ffd9");
    }
    if (head.startsWith(QByteArray::fromHex("89504e470d0a1a0a"))) {
        const QByteArray iend = QByteArray::fromHex("0000000049454e44ae426082");
        return size >= 8 + iend.size() && file.seek(size - iend.size()) && file.read(iend.size()) == iend;
    }
    if (head.size() >= 8 && head.mid(4, 4) == "ftyp") {
        qint64 offset = 0;
        while (offset < size) {
            if (!file.seek(offset))
                return false;
            const QByteArray box = file.read(16);
            if (box.size() < 8)
                return false;
            const auto bigEndian = [&](int at, int bytes) {
                quint64 value = 0;
                for (int index = 0; index < bytes; ++index)
                    value = (value << 8) | quint8(box[at + index]);
                return value;
            };
            quint64 boxSize = bigEndian(0, 4);
            if (boxSize == 0)  // the last box, to the end of the file
                return true;
            if (boxSize == 1) {
                if (box.size() < 16)
                    return false;
                boxSize = bigEndian(8, 8);
            }
            if (boxSize < 8 || boxSize > quint64(size - offset))
                return false;
            offset += qint64(boxSize);
        }
        return offset == size;
    }
    return true;
}

}  // namespace

bool CaptureRecovery::holdsWholeImage(const QString& path) {
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !holdsItsEnd(file))
            return false;
    }
    const auto source = ImageSource::open(QFile::encodeName(path).toStdString());
    if (!source.ok() || source.value()->count() == 0)
        return false;
    for (int index = 0; index < source.value()->count(); ++index)
        if (!source.value()->imageAtIndex(index).ok())
            return false;
    return true;
}

CaptureRecovery::Outcome CaptureRecovery::recoverLeftFolders(const QString& temporaryDirectory,
                                                             PhotoAuthorizationStatus access) {
    Outcome outcome;
    if (QFileInfo(temporaryDirectory).isSymLink())
        return outcome;
    const std::shared_ptr<PhotoLibrary> library = libraryFor(access);
    for (const auto& claim : CaptureFolder::claimLeft(temporaryDirectory)) {
        const QDir folder(claim->path());
        qInfo().noquote() << "Taking what an ended process left in" << claim->path();
        // Kept frames first: what the movie writer left of the same
        // recording is superseded by them.
        QList<UnmadeRecording> unmade;
        outcome.saved += recoverSpools(claim->path(), access, &unmade);
        nameWholePhotos(folder, std::nullopt, nullptr);
        QMap<QString, QStringList> unwritten;
        takeLeftovers(folder, library.get(), std::nullopt, {}, madeMoviesOf(unmade), unwritten, outcome);
        sayLost(folder, unwritten, outcome);
        outcome.unmade += unmade;
        // Emptied: the folder goes with it. What stays in it (kept frames,
        // a capture kept nowhere) is taken again at the next round.
        if (claim->removeIfEmpty())
            qInfo().noquote() << "What an ended process left in" << claim->path() << "was taken; the folder goes";
    }
    return outcome;
}

CaptureRecovery::Outcome CaptureRecovery::recoverLeftovers(const QString& temporaryDirectory,
                                                           PhotoAuthorizationStatus access, int recentMs,
                                                           const QStringList& only) {
    Outcome outcome;
    // The folders of ended processes, at once: what a running process
    // writes lies in a folder it holds, and is never among them.
    if (only.isEmpty())
        outcome = recoverLeftFolders(temporaryDirectory, access);
    // The files an older version left at the top of the directory: whose
    // they are is not known, so those changed lately are looked at again
    // once they no longer are.
    const std::shared_ptr<PhotoLibrary> library = libraryFor(access);
    const QDateTime recentSince = QDateTime::currentDateTimeUtc().addMSecs(-recentMs);
    const QDir folder(temporaryDirectory);
    // Kept frames first: what the movie writer left of the same recording
    // is superseded by them.
    QList<UnmadeRecording> unmade;
    if (only.isEmpty())
        outcome.saved += recoverSpools(temporaryDirectory, access, &unmade);
    QStringList named = only;
    nameWholePhotos(folder, recentSince, &named);
    // A movie made from kept frames and saved nowhere is said with them,
    // once: it is not a capture of its own. Photos their process was still
    // encoding (held in its memory until then): the files they leave, by
    // capture name.
    QMap<QString, QStringList> unwritten;
    takeLeftovers(folder, library.get(), recentSince, named, madeMoviesOf(unmade), unwritten, outcome);
    sayLost(folder, unwritten, outcome);
    outcome.unmade += unmade;
    return outcome;
}

void CaptureRecovery::start() {
    ask(Round::start);
    connect(&PermissionPlatform::shared(), &PermissionPlatform::statusesChanged, this, [this] {
        const bool hasAccess = PhotoLibraryStorage::grantedAccess() == PhotoAuthorizationStatus::authorized;
        if (hasAccess && !m_hadAccess)
            ask(Round::grant);
        m_hadAccess = hasAccess;
    });
}

void CaptureRecovery::retryPending() { ask(Round::pending); }

void CaptureRecovery::libraryOpened() {
    // The start's round found the library held: it runs now, or after the
    // round running. One running now may find it held a moment before it
    // opened: whether it did is known once it ends.
    if (m_startUndone)
        ask(Round::start);
    else if (m_round == Round::start)
        m_openedDuringStart = true;
}

void CaptureRecovery::ask(Round round) {
    // One round over the pending folder at a time: those asked for
    // meanwhile run after it, one after the other, each kind once (one
    // queued already does what is asked), so that no capture is saved by
    // two at once and none asked for is left out.
    if (m_pendingRounds > 0) {
        if (!m_nextRounds.contains(round))
            m_nextRounds << round;
        return;
    }
    run(round);
}

void CaptureRecovery::run(Round round, const QStringList& recent) {
    // Read here, on the GUI thread: the permission kit's state lives there.
    // The library itself is opened on the pool: its media folder may be on
    // a disk that is spinning up, or a share that stopped answering, and the
    // window never waits for it.
    const PhotoAuthorizationStatus granted = PhotoLibraryStorage::grantedAccess();
    m_hadAccess = granted == PhotoAuthorizationStatus::authorized;
    const auto job = CaptureSaveTracker::shared().begin(QStringLiteral("recovering captures"), {},
                                                         CaptureSaveTracker::Kind::recovery);
    ++m_running;
    if (round != Round::later) {
        ++m_pendingRounds;
        m_round = round;
    }
    QPointer<CaptureRecovery> self(this);
    QThreadPool::globalInstance()->start(
        [self, job, round, recent, granted, temporary = m_temporaryDirectory, recentMs = m_recentMs] {
            // Another process holds the library (a copy of the application
            // started before this one): what an earlier run left is its to
            // recover, and the files here may be its own, being written or
            // set aside now. Said on the GUI thread before the job ends, so
            // that a quit waiting for the job knows it.
            const auto opened = PhotoLibraryStorage::library();
            if (!opened.ok() && opened.error().code == EBUSY) {
                qInfo().noquote() << "What an earlier run left is left to the process that holds the photo library:"
                                  << QString::fromStdString(opened.error().description);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, job, round] {
                        if (self)
                            self->roundHeldElsewhere(round);
                        job.finish();
                    },
                    Qt::QueuedConnection);
                return;
            }
            // A library that does not open grants nothing (addAccess()).
            const PhotoAuthorizationStatus access =
                opened.ok() ? granted : PhotoAuthorizationStatus::notDetermined;
            int saved = 0;
            Outcome leftovers;
            // What the files left hold is not trusted: a failure that escapes
            // ends this round, not the application.
            try {
                if (round == Round::later) {
                    leftovers = recoverLeftovers(temporary, access, recentMs, recent);
                } else {
                    if (round == Round::start)
                        removeCopiesLeftPending(recentMs);
                    // Kept frames whose movie could not be made before are tried
                    // again first: those that fail below wait for the next round,
                    // not made twice in one.
                    QList<UnmadeRecording> unmade;
                    saved += recoverSpools(PhotoLibraryStorage::pendingFolder(), access, &unmade);
                    // What ended processes left in their folders is taken by
                    // every round: what waited for a grant or for the media
                    // folder, and what a copy ended since the start left.
                    if (round == Round::start) {
                        leftovers = recoverLeftovers(temporary, access, recentMs);
                    } else {
                        leftovers = recoverLeftFolders(temporary, access);
                        if (round == Round::grant)  // they waited for this grant
                            saved += recoverSpools(temporary, access, &leftovers.unmade);
                    }
                    leftovers.unmade = unmade + leftovers.unmade;
                    saved += PhotoLibraryStorage::retryPendingCaptures(access);
                }
                saved += leftovers.saved;
            } catch (const std::exception& failure) {
                qWarning().noquote() << "Recovering what an earlier run left stopped:" << failure.what();
            }
            // Ended on the GUI thread, after the round that was asked for
            // meanwhile has begun: a quit waiting for the job waits for it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, job, round, saved, leftovers] {
                    if (self)
                        self->roundEnded(round, saved, leftovers);
                    job.finish();
                },
                Qt::QueuedConnection);
        });
}

void CaptureRecovery::endRound(Round round) {
    --m_running;
    if (round == Round::later || --m_pendingRounds > 0)
        return;
    m_round.reset();
    if (!m_nextRounds.isEmpty())
        run(m_nextRounds.takeFirst());
}

void CaptureRecovery::roundHeldElsewhere(Round round) {
    m_libraryHeldElsewhere = true;
    // The start's round is left undone until the library opens to this
    // process; opened already while the round found it held, it runs again.
    bool openedSince = false;
    if (round == Round::start) {
        m_startUndone = true;
        openedSince = std::exchange(m_openedDuringStart, false);
    }
    endRound(round);
    if (openedSince)
        ask(Round::start);
    emit finished(0);
}

void CaptureRecovery::roundEnded(Round round, int saved, const Outcome& leftovers) {
    m_libraryHeldElsewhere = false;
    if (round == Round::start) {
        m_startUndone = false;
        m_openedDuringStart = false;
    }
    endRound(round);
    // A photo is counted once by its name, whichever rounds found its files.
    const qsizetype lostBefore = m_lostPhotos.size();
    for (const QString& photo : leftovers.lostPhotos)
        m_lostPhotos.insert(photo);
    if (m_lostPhotos.size() != lostBefore)
        emit lostPhotosChanged();
    // A round that made movies from kept frames says what it could not
    // make; the next such round says it anew (a later grant may make them).
    if (round != Round::later && leftovers.unmade != m_unmade) {
        m_unmade = leftovers.unmade;
        emit unmadeChanged();
    }
    // A movie said stranded by an earlier round that this one found to be
    // a recording's is said once, as the recording's.
    bool strandedChanges = !leftovers.stranded.isEmpty();
    for (const QString& path : leftovers.stranded) {
        if (!m_stranded.contains(path))
            m_stranded << path;
    }
    for (const UnmadeRecording& recording : m_unmade)
        strandedChanges |= !recording.movie.isEmpty() && m_stranded.removeAll(recording.movie) > 0;
    if (strandedChanges)
        emit strandedChanged();
    // A crash just before this start left them: once no process can still
    // be writing them, they are taken in this run.
    if (!leftovers.recent.isEmpty()) {
        ++m_running;
        m_clock->scheduleAfter(std::chrono::milliseconds(m_recentMs + 500),
                               [self = QPointer<CaptureRecovery>(this), recent = leftovers.recent] {
                                   if (!self)
                                       return;
                                   --self->m_running;
                                   self->run(Round::later, recent);
                               });
    }
    emit finished(saved);
}

void CaptureRecovery::waitForDone() const {
    while (m_running > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace lumo
