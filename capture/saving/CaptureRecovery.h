#pragma once

#include "photos/PhotoLibraryAuthorization.h"
#include "timing/Clock.h"

#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lumo {

// Brings back what a crash left behind. At start-up the captures found in
// the application's temporary directory (a photo or movie under its capture
// name, or the unfinished file of a movie being written) go into the
// library when they are whole, else into the pending folder with a log
// line; the kept frames of a recording whose movie was never made (cut
// while filming or while its movie was being made) are made into the
// movie on the build queue and saved, or wait in the pending folder when
// that fails; then the pending captures are tried again. They are tried again
// whenever the permission kit's photo-library access turns to granted, and
// when a library another process held opens to this one.
//
// A running process writes its captures in a folder of its own that it
// holds locked (CaptureFolder): the captures of ended processes are those in
// folders nobody holds, and every round takes them at once, whatever their
// age; a folder a running process holds (this one's, or another copy's) is
// never entered. Captures lying at the top of the directory were left by an
// older version, which wrote them there: whose they are is not known, so one
// changed in the last moments before the start is left then, and looked at
// again once it is no longer recent. One that can go neither into the
// library nor into the pending folder stays where it is and is said
// (stranded).
//
// The work runs on the global thread pool, registered with the capture save
// tracker so that quitting waits for it. start() and the grant's retry are
// called on the GUI thread, where the permission kit answers.
class CaptureRecovery : public QObject {
    Q_OBJECT
public:
    // Files changed this recently belong to a running process and stay.
    static constexpr int kDefaultRecentMs = 10000;

    explicit CaptureRecovery(QString temporaryDirectory, QObject* parent = nullptr,
                             int recentMs = kDefaultRecentMs);

    // Recovers and retries once now, and again at every later grant. A
    // round finds nothing to do while another process holds the photo
    // library: what lies in the temporary directory and the pending folder
    // is then that process's (a second copy of the application started
    // while the first runs), which it may be writing or moving this moment.
    // The library is opened off the GUI thread, which never waits for its
    // media folder. One round over the pending folder runs at a time: a
    // grant, a retry or a start asked for meanwhile runs after it: every
    // round asked for runs.
    void start();
    // Tries the captures of the pending folder again, as a start does (the
    // library's media folder is back while the application runs).
    void retryPending();
    // The photo library has opened to this process (at the window's first
    // look, or once another process that held it ended): the start's round,
    // when it found the library held, runs now (after the round running,
    // if one is); when it is running, it runs again if it finds it held.
    void libraryOpened();
    // Whether the last round was left undone because another process holds
    // the photo library (known once the round has ended: finished()).
    bool libraryHeldElsewhere() const { return m_libraryHeldElsewhere; }

    // Times the wait before recent captures are looked at again: the event
    // loop of the thread the recovery lives in unless given another (tests
    // drive one by hand).
    void setClock(std::shared_ptr<Clock> clock) { m_clock = std::move(clock); }

    // A recording an earlier run left that could not be saved: its kept
    // frames, whose movie could not be made, or the movie made from them,
    // which could go neither into the library nor into the pending folder.
    struct UnmadeRecording {
        QString why;     // why, and where it waits
        QString folder;  // the folder the frames wait in, or the movie stays in
        QString movie;   // the movie, made and saved nowhere; empty when it was not made
        bool operator==(const UnmadeRecording&) const = default;
    };

    struct Outcome {
        int saved = 0;        // into the library
        QStringList pending;  // where the others went
        QStringList recent;   // left for now: changed in the last `recentMs`
        QStringList stranded; // neither saved nor kept pending: where they stay
        QList<UnmadeRecording> unmade;
        QStringList lostPhotos;  // photos not written when their process ended: where each one's name was
    };
    // The leftovers of `temporaryDirectory`: those in the folders of ended
    // processes (recoverLeftFolders()), then those at its top level (of those
    // only the paths in `only` when it is given, and then no folder): whole
    // ones into the library when `access` allows, every other one into the
    // pending folder under its capture name. Empty files hold nothing and
    // are left for the exit's clean-up, but for a photo's: a photo is held
    // in its process's memory until it is written, and one whose process
    // ended before (its empty name, and the file its encoder began when
    // that holds no whole picture) is lost; it is logged and counted once in
    // `lostPhotos`, and what it left goes. The encoder's file holding a
    // whole picture (its process ended between its close and its rename) is
    // the photo: it takes its capture name and goes on as a capture. A movie
    // made from kept frames that could be saved nowhere is said with its
    // recording (in `unmade`), not as a capture.
    static Outcome recoverLeftovers(const QString& temporaryDirectory, PhotoAuthorizationStatus access,
                                    int recentMs = kDefaultRecentMs, const QStringList& only = {});
    // The leftovers in the capture folders of `temporaryDirectory` that no
    // running process holds, as recoverLeftovers() takes them, at once: each
    // folder is held by this process meanwhile, and goes once empty.
    static Outcome recoverLeftFolders(const QString& temporaryDirectory, PhotoAuthorizationStatus access);
    // The capture name of a photo whose file was never written, from one of
    // the files it leaves (its empty name, or the file its encoder began,
    // ".<name>.XXXXXX", which takes the name once whole); empty for any
    // other file.
    static QString unwrittenPhoto(const QFileInfo& info);
    // Whether the image file at `path` holds every picture it declares
    // whole: it holds its end (a JPEG its EOI marker, a PNG its IEND chunk,
    // a HEIF file its last box whole), and each picture decodes.
    static bool holdsWholeImage(const QString& path);
    // The movies of the recordings whose kept frames are in `directory` (left
    // in the temporary directory by an ended process, or waiting in the
    // pending folder after a movie that could not be made), made and saved
    // (waiting for them) when `access` allows; without access they stay for
    // a later grant. Frames whose movie was made before their process ended
    // give that movie, never another: it is saved when it is still where it
    // was made, and the frames go when it went on. Kept frames a running
    // process still writes are left alone; those that cannot be made into a
    // movie go to, or stay in, the pending folder. Returns how many went into the library; what could
    // not be made, or was made and could be saved nowhere, is added to
    // `unmade`, once: frames that can never be made are not said again.
    // Without access, a movie the frames name that an ended process made
    // and did not name yet takes its name.
    static int recoverSpools(const QString& directory, PhotoAuthorizationStatus access,
                             QList<UnmadeRecording>* unmade = nullptr);
    // The movies made from kept frames (in `temporaryDirectory`, or waiting
    // in the pending folder) that are still where they were made, under
    // their capture name or the one no capture has: the next start saves
    // them from there, so the exit's clean-up keeps them. Kept frames a
    // running process still writes are not read.
    static QStringList moviesOfKeptFrames(const QString& temporaryDirectory);
    // The capture name a file of the temporary directory stands for:
    // "20240102030405.MOV" for itself, for ".20240102030405.MOV.x1y2z3.part"
    // (a movie being written) and for "20240102030405-1.HEIC"; empty for
    // any other file.
    static QString captureName(const QString& fileName);

    // What the library records of a movie made from the kept frames at
    // `spoolPath` (PhotoLibrary::assetMadeFrom), so that frames whose movie
    // was saved before a kill removed them are not made into it again: the
    // head of the file, which holds the recording's description and its
    // first frames and never changes once written. Empty when it cannot be
    // read.
    static QString spoolOrigin(const QString& spoolPath);

    // Moves a leftover into the pending folder under `name` (made unique
    // there); its new path, or empty when it could not be moved. Onto
    // another filesystem it goes as a copy checked whole, and the original
    // is removed only then; a copy that fails leaves nothing there and the
    // original where it was. A file already in the pending folder stays as
    // it is. A capture is kept there once: a name taken by a file of the
    // same bytes (a copy another process set aside and has not yet removed
    // the original of) is where it is kept, and the original goes; another
    // name is tried only while the original is still the file it was at
    // the call (moved away or replaced meanwhile, it is someone else's).
    static QString keepPending(const QString& path, const QString& name);

    // Waits for the work started so far (tests).
    void waitForDone() const;

    // The captures that could go neither into the library nor into the
    // pending folder, with where they stay.
    const QStringList& stranded() const { return m_stranded; }
    // The recordings of earlier runs the last round could not save: whose
    // movie it could not make from their kept frames, or made and could
    // move nowhere.
    const QList<UnmadeRecording>& unmade() const { return m_unmade; }
    // How many photos earlier runs were still saving when they were ended
    // (not written, so not recovered), found so far.
    int lostPhotos() const { return int(m_lostPhotos.size()); }

signals:
    // One round of recovery and retry ended (on the GUI thread).
    void finished(int saved);
    void strandedChanged();
    void unmadeChanged();
    void lostPhotosChanged();

private:
    enum class Round { start, grant, pending, later };
    // `later`: only the captures in `recent`, left as recent before.
    // Runs a round over the pending folder, or has it wait for the one running.
    void ask(Round round);
    void run(Round round, const QStringList& recent = {});
    void endRound(Round round);
    void roundHeldElsewhere(Round round);
    void roundEnded(Round round, int saved, const Outcome& leftovers);

    QString m_temporaryDirectory;
    int m_recentMs;
    std::shared_ptr<Clock> m_clock;
    QStringList m_stranded;
    QList<UnmadeRecording> m_unmade;
    QSet<QString> m_lostPhotos;  // where each one's name was
    bool m_hadAccess = false;
    bool m_libraryHeldElsewhere = false;
    int m_running = 0;
    // Rounds running that try the pending folder (one at most); those asked
    // for meanwhile run after it, in turn, so that no capture is saved by
    // two at once.
    int m_pendingRounds = 0;
    QList<Round> m_nextRounds;
    std::optional<Round> m_round;  // the one running over the pending folder
    // The start's round found the library held, and has not run since.
    bool m_startUndone = false;
    // The library opened while the start's round ran.
    bool m_openedDuringStart = false;
};

}  // namespace lumo
