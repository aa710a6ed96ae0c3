#pragma once

#include "navigation/NavigationModel.h"
#include "recording/MovieBuildQueue.h"
#include "screen/CameraView.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace lumo {

class PhotoLibrary;

// What the window's screens share: the navigation model the root and the
// page stack follow, the making of camera screens (a new capture session
// each), where the batch pages put their work, and the home screen the page
// stack starts with.
class AppShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes its shell")
    Q_PROPERTY(lumo::NavigationModel* navigationModel READ navigationModel CONSTANT)
    Q_PROPERTY(QUrl homeScreenUrl READ homeScreenUrl CONSTANT)
    // Recorded movies still being made, shown over every screen.
    Q_PROPERTY(lumo::MovieBuildQueue* movieBuilds READ movieBuilds CONSTANT)
    // What the start found of the photo library and of what earlier runs
    // left, said over every screen until the user closes it.
    Q_PROPERTY(QString libraryProblem READ libraryProblem NOTIFY libraryProblemChanged)
    Q_PROPERTY(bool libraryProblemClosed READ libraryProblemClosed NOTIFY libraryProblemChanged)
    // All it says is that another window of the program has the library
    // (which opens here once that one has let go): no fault, and not shown
    // as one.
    Q_PROPERTY(bool libraryProblemIsNotice READ libraryProblemIsNotice NOTIFY libraryProblemChanged)
    // The settings file did not take the last write (a read-only folder, a
    // full disk): said over every screen until a write is taken.
    Q_PROPERTY(QString settingsProblem READ settingsProblem NOTIFY settingsProblemChanged)
    // What the quit still waits for before the window closes (a recording
    // being stopped, its movie being made and saved, photos on their way
    // into the library), said in the status strip; empty otherwise. While it
    // says something, the screens take no input.
    Q_PROPERTY(QString closingNotice READ closingNotice NOTIFY closingNoticeChanged)
public:
    using CameraFactory = std::function<std::unique_ptr<CameraView>()>;

    static constexpr const char* kHomeScreenUrl = "qrc:/Lumo/App/home/HomeScreen.qml";

    // `cameraFactory` empty: camera screens over the default capture backend.
    // `temporaryDirectory` empty: the application's own.
    explicit AppShell(NavigationModel& navigationModel, CameraFactory cameraFactory = {},
                      QString temporaryDirectory = {}, QObject* parent = nullptr);
    ~AppShell() override;

    NavigationModel* navigationModel() const { return m_navigationModel; }
    const QString& temporaryDirectory() const { return m_temporaryDirectory; }

    std::unique_ptr<CameraView> makeCameraView() const;
    // A camera screen owned by `owner` (deleted with it).
    Q_INVOKABLE lumo::CameraView* makeCameraView(QObject* owner) const;

    MovieBuildQueue* movieBuilds() const { return &MovieBuildQueue::shared(); }

    QUrl homeScreenUrl() const { return QUrl(QString::fromLatin1(kHomeScreenUrl)); }

    // Whether a qrc: URL names a resource compiled into the application.
    static bool hasResource(const QUrl& url);

    // Opens the photo library off the GUI thread (tidying what a crash left
    // and the sync of its media folder may take a while); when it cannot be
    // opened, or its media folder is away, libraryProblem says why, and the
    // window shows it. What is said of the media folder follows it while the
    // application runs: a save that finds it away says so again (shown anew
    // if it was closed), and while it is away it is looked at every
    // kMediaFolderCheckMs, so that what is said goes once it is back (a disk
    // plugged in) and mediaFolderBack() is heard; so it is while a disk is
    // mounted over it, so that what is said follows the disk's unmount. A
    // library another process holds is tried again as often: what is said
    // goes once it opens (that process has ended). libraryOpened() is heard
    // whenever a check opens it.
    void checkLibrary();
    static constexpr int kMediaFolderCheckMs = 2000;
    // Captures a crash left that could go neither into the library nor into
    // the pending folder: libraryProblem says how many, and where they stay.
    void setStrandedCaptures(const QStringList& paths);
    // Recordings of earlier runs whose movie could not be made from their
    // kept frames at this start, by the folder where each one's frames
    // wait: libraryProblem says how many, and where.
    void setUnmadeRecordings(const QStringList& folders);
    // Recordings of earlier runs whose movie was made from their kept frames
    // and could go neither into the library nor into the pending folder, by
    // the folder where each movie stays: libraryProblem says how many, and
    // where.
    void setUnsavedMovies(const QStringList& folders);
    // Photos earlier runs were still saving when they were ended, which
    // could not be recovered: libraryProblem says how many.
    void setLostPhotos(int count);
    QString libraryProblem() const;
    bool libraryProblemClosed() const { return m_libraryProblemClosed; }
    bool libraryProblemIsNotice() const;
    // The user has read it: what it says is not shown again in this run. A
    // sentence that comes later (a recovery that ends after the close)
    // brings it back, with what it said before.
    Q_INVOKABLE void closeLibraryProblem();
    QString settingsProblem() const;
    // The quit waits for `count` photos before it ends.
    void setPhotosBeforeClosing(int count);
    // The quit waits for a recording (its stop, its movie being made, the
    // movie's save); how far the movie is comes from movieBuilds.
    void setVideoBeforeClosing(bool saving);
    // The quit waits for captures on their way into the library, whichever
    // they are.
    void setWaitingToClose(bool waiting);
    QString closingNotice() const;

signals:
    void libraryProblemChanged();
    void settingsProblemChanged();
    // The library's media folder, away since the start or since a save
    // found it away, takes saves again.
    void mediaFolderBack();
    // The photo library has opened to this process: at the first check, or
    // once another process that held it has ended.
    void libraryOpened();
    void closingNoticeChanged();

private:
    void watchMediaFolder(const std::shared_ptr<PhotoLibrary>& library);
    void mediaFolderChanged();
    // libraryProblem changed: said again when it holds a sentence it did
    // not hold when it was closed.
    void libraryProblemSaid();

    NavigationModel* m_navigationModel;
    CameraFactory m_cameraFactory;
    QString m_temporaryDirectory;
    QString m_libraryProblem;
    QStringList m_strandedCaptures;
    QStringList m_unmadeRecordings;
    QStringList m_unsavedMovies;
    int m_lostPhotos = 0;
    bool m_libraryProblemClosed = false;
    std::weak_ptr<PhotoLibrary> m_library;
    uint64_t m_folderObserver = 0;
    bool m_folderAway = false;
    bool m_checkingFolder = false;
    QTimer m_folderCheck;
    bool m_checkingLibrary = false;
    bool m_libraryHeldElsewhere = false;
    QTimer m_libraryCheck;
    QStringList m_closedSentences;
    int m_photosBeforeClosing = 0;
    bool m_videoBeforeClosing = false;
    bool m_waitingToClose = false;
};

}  // namespace lumo
