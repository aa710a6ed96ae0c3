// The application starts whatever state its photo library is in: a library
// that cannot be opened is said in the window, over a home screen that still
// works, and the index and the media are left as they are. Settings the
// file does not take are said there too, not only in the log. What the
// window says stands at its top, one notice under the other, with every
// screen below them; what the start found is said in a few words and can
// be closed.

#include "dispatch/MainQueue.h"
#include "files/StandardPaths.h"
#include "files/UrlHelpers.h"
#include "image/ImageInfoModel.h"
#include "PermissionsKit/LinuxPermissionPlatform.h"
#include "navigation/NavigationModel.h"
#include "saving/CaptureRecovery.h"
#include "saving/CaptureSaveTracker.h"
#include "saving/PhotoLibraryStorage.h"
#include "photos/PhotoLibrary.h"
#include "recording/MovieBuildQueue.h"
#include "recording/MovieRecorder.h"
#include "recording/RecordingDescription.h"
#include "recording/RecordingSpool.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"
#include "shell/AppDelegate.h"
#include "shell/AppShell.h"
#include "shell/LumoStereoShooterApp.h"
#include "app/support/LibraryHolder.h"
#include "support/LibraryHeldElsewhere.h"
#include "support/HangBound.h"
#include "support/LibraryMediaFixtures.h"
#include "support/ScopedBindMount.h"
#include "support/ScopedTmpfs.h"
#include "support/library/HeldLibraryOpening.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TakesInput.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"
#include "system/WindowNotices.h"
#include "video/VideoInfoModel.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QUuid>


#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <future>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The application's window as main makes it, over a home screen; what it
// says in the banner `banner` (its text item `banner` + "Text") is checked
// where a user sees it: its colour on screen and its words. Over the
// process's navigation when `sharedNavigation`, as the screens' own
// buttons use, left at the home screen afterwards.
class ProblemWindow {
public:
    explicit ProblemWindow(const fs::path& temporary, bool sharedNavigation = false)
        : m_model(sharedNavigation ? &NavigationModel::shared() : &m_navigation),
          m_app(*m_model,
                std::make_unique<AppShell>(*m_model, AppShell::CameraFactory{},
                                           QString::fromStdString(temporary.string())),
                std::make_unique<AppDelegate>(
                    AppDelegate::Environment{nullptr, QString::fromStdString(temporary.string())})) {
        m_app.installPlatformServices();
        QString error;
        m_window = m_app.loadWindow(m_engine, &error);
        m_error = error.toStdString();
    }
    ~ProblemWindow() {
        m_model->setPath({});
        m_model->setIsRootCamera(false);
        MainQueue::install(nullptr);
        setUrlOpener(nullptr);
        if (auto* desktop = dynamic_cast<LinuxPermissionPlatform*>(&PermissionPlatform::shared()))
            desktop->setSettingsPageHandler({});
    }
    QQuickWindow* window() const { return m_window; }
    LumoStereoShooterApp& app() { return m_app; }
    NavigationModel& navigation() { return *m_model; }
    WindowNotices* notices() {
        return m_engine.singletonInstance<WindowNotices*>(qmlTypeId("Lumo.UI", 1, 0, "WindowNotices"));
    }
    const std::string& error() const { return m_error; }

    // The window made and shown on the display.
    ::testing::AssertionResult exposed() const {
        if (!m_window)
            return ::testing::AssertionFailure() << "no window: " << m_error;
        if (!QTest::qWaitForWindowExposed(m_window, test::kHangMs))
            return ::testing::AssertionFailure() << "the window never shows";
        return ::testing::AssertionSuccess();
    }

    // The photo library allowed (or refused) on the desktop, as its user
    // answers the application's question.
    static ::testing::AssertionResult allowTheLibrary(bool allowed = true) {
        auto* desktop = dynamic_cast<LinuxPermissionPlatform*>(&PermissionPlatform::shared());
        if (!desktop)
            return ::testing::AssertionFailure() << "not the desktop's permission platform";
        desktop->setPhotoLibraryAccess(allowed);
        return ::testing::AssertionSuccess();
    }

    // The library allowed, then the start's recovery of what an earlier run
    // left, as main starts it.
    ::testing::AssertionResult recoverWithTheLibraryAllowed() {
        ::testing::AssertionResult allowed = allowTheLibrary();
        if (allowed)
            m_app.recoverCaptures();
        return allowed;
    }

    // The banner's words once it shows, over the home screen, in `colour`
    // (a fault's red unless told).
    QString said(const QString& banner, const QColor& colour = QColor(QStringLiteral("#D0302C"))) const {
        auto* item = m_window->findChild<QQuickItem*>(banner);
        EXPECT_NE(item, nullptr) << banner.toStdString();
        if (!item)
            return {};
        if (!QTest::qWaitFor([&] { return item->isVisible(); }, test::kHangMs)) {
            ADD_FAILURE() << "nothing is said in the window";
            return {};
        }
        settle();
        const QImage frame = m_window->grabWindow();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, 6)) * m_window->devicePixelRatio();
        EXPECT_EQ(frame.pixelColor(centre.toPoint()), colour);
        auto* loader = m_window->findChild<QQuickItem*>(QStringLiteral("rootLoader"));
        EXPECT_TRUE(loader && loader->findChild<QQuickItem*>(QStringLiteral("homeScreen"))) << "the home screen is up";
        auto* text = item->findChild<QQuickItem*>(banner + QStringLiteral("Text"));
        EXPECT_NE(text, nullptr);
        return text ? text->property("text").toString() : QString();
    }

    // Waits until no page moves in or out any more and what changed is laid out.
    void settle() const {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QQuickItem* stack = shown(QStringLiteral("pageStack"));
                return !stack || !stack->property("busy").toBool();
            },
            test::kHangMs))
            << "a page keeps moving";
        EXPECT_TRUE(QQuickTest::qWaitForPolish(m_window, test::kHangMs));
    }

    // The first item named `objectName` that shows, popups included.
    QQuickItem* shown(const QString& objectName) const { return shownIn(m_window->contentItem(), objectName); }

    // A user's click at the item's centre, once the item takes it.
    void click(QQuickItem* item) const {
        if (!item) {
            ADD_FAILURE() << "nothing shows to click";
            return;
        }
        if (!test::waitUntilTakesInput(item)) {
            ADD_FAILURE() << item->objectName().toStdString() << " never takes input";
            return;
        }
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

private:
    static QQuickItem* shownIn(QQuickItem* item, const QString& objectName) {
        if (!item->isVisible() || item->opacity() <= 0)
            return nullptr;
        if (item->objectName() == objectName)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = shownIn(child, objectName))
                return found;
        return nullptr;
    }

    NavigationModel m_navigation{false};
    NavigationModel* m_model;
    LumoStereoShooterApp m_app;
    QQmlApplicationEngine m_engine;
    QQuickWindow* m_window = nullptr;
    std::string m_error;
};

// A library's options in `folder`: its index in "data", its media in
// "Pictures/Lumo Stereo Shooter".
PhotoLibrary::Options libraryOptionsIn(const fs::path& folder) {
    PhotoLibrary::Options options;
    options.folder = (folder / "data").string();
    options.mediaFolder = (folder / "Pictures" / "Lumo Stereo Shooter").string();
    return options;
}

// A disk of its own (a small filesystem in `where`) that is plugged in at
// the library's media folder and taken out again, as a user does with a
// real one. Making a filesystem needs root: available() says whether it
// was allowed.
class PluggableDisk {
public:
    PluggableDisk(const fs::path& where, const std::string& mediaFolder) : m_disk(where, "8m"), m_at(mediaFolder) {}

    bool available() const { return m_disk.mounted(); }
    const fs::path& folder() const { return m_disk.folder(); }

    ::testing::AssertionResult plugIn() {
        m_plugged.emplace(m_disk.folder(), m_at);
        if (!m_plugged->mounted())
            return ::testing::AssertionFailure() << "the disk is not mounted at " << m_at.string();
        return ::testing::AssertionSuccess();
    }
    void takeOut() { m_plugged.reset(); }

private:
    test::ScopedTmpfs m_disk;
    fs::path m_at;
    std::optional<test::ScopedBindMount> m_plugged;
};

// Whether `said` is `folder`, or its start and end around "…" (a long one).
bool namesFolder(const QString& said, const QString& folder) {
    const QChar ellipsis(0x2026);
    if (!said.contains(ellipsis))
        return said == folder;
    return folder.startsWith(said.section(ellipsis, 0, 0)) && folder.endsWith(said.section(ellipsis, 1));
}

// What a second copy of the program says of the library another holds: no
// fault, in grey.
const QColor kNoticeColour(QStringLiteral("#3A3A3C"));
const QString kHeldByARunningCopy = QStringLiteral(
    "Another window of Lumo Stereo Shooter has the photo library open. It opens here once that window is closed.");
const QString kHeldByAClosingCopy = QStringLiteral(
    "Another window of Lumo Stereo Shooter is still saving before it closes. The photo library opens here once it "
    "is done.");

struct ProblemCase {
    const char* name;
    enum class Library { emptyIndex, heldByARunningCopy, heldByAClosingCopy } library;
    // The banner's whole text, or for a fault the reason after "cannot be opened: ".
    QString said;
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class LibraryProblem : public ::testing::TestWithParam<ProblemCase> {};

// A damaged index is a fault, said in red with its reason; another copy
// holding the library is not: said in grey, in the user's words (which
// process, and where, go to the log only).
TEST_P(LibraryProblem, IsSaidInTheWindowAndTheApplicationRuns) {
    const ProblemCase& c = GetParam();
    test::TemporaryDirectory folder;
    const fs::path data = folder.path() / "data";
    const fs::path media = folder.path() / "Pictures" / "Lumo Stereo Shooter";
    fs::create_directories(data);
    fs::create_directories(media);
    const fs::path photo = media / "20240102030405.JPG";
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, photo.string()), "");
    const std::string photoBytes = test::readFileBytes(photo.string());
    const fs::path index = data / PhotoLibrary::kIndexFileName;
    std::unique_ptr<test::LibraryHolder> other;
    if (c.library == ProblemCase::Library::emptyIndex) {
        std::ofstream{index};
    } else {
        other = std::make_unique<test::LibraryHolder>(QStringLiteral(LUMO_LIBRARY_HOLDER), data);
        ASSERT_TRUE(other->holding()) << other->output();
        if (c.library == ProblemCase::Library::heldByAClosingCopy) {
            ASSERT_TRUE(other->markClosing()) << other->output();
        }
    }
    PhotoLibrary::Options options;
    options.folder = data.string();
    options.mediaFolder = media.string();
    PhotoLibrary::setSharedOptions(options);

    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_TRUE(window.exposed());
        if (c.library == ProblemCase::Library::emptyIndex) {
            const QString said = window.said(QStringLiteral("libraryProblem"));
            EXPECT_TRUE(said.startsWith(QStringLiteral("The photo library cannot be opened: "))) << said.toStdString();
            EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
        } else {
            const QString said = window.said(QStringLiteral("libraryProblem"), kNoticeColour);
            EXPECT_EQ(said.toStdString(), c.said.toStdString());
        }
    }
    other.reset();
    PhotoLibrary::setSharedOptions({});
    EXPECT_EQ(test::readFileBytes(photo.string()), photoBytes) << "the media stay";
    if (c.library == ProblemCase::Library::emptyIndex) {
        EXPECT_EQ(fs::file_size(index), 0u) << "the refused index is left as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LibraryProblem,
    ::testing::Values(ProblemCase{"EmptyIndex", ProblemCase::Library::emptyIndex, QStringLiteral("is empty")},
                      ProblemCase{"HeldByARunningCopy", ProblemCase::Library::heldByARunningCopy, kHeldByARunningCopy},
                      ProblemCase{"HeldByACopySavingBeforeItCloses", ProblemCase::Library::heldByAClosingCopy,
                                  kHeldByAClosingCopy}),
    [](const auto& info) { return std::string(info.param.name); });

// A library at `options` holding one photo, moved in from `folder`; its
// identifier, or nothing (with a failure) when it could not be saved.
std::string libraryWithAPhoto(const PhotoLibrary::Options& options, const fs::path& folder) {
    auto library = PhotoLibrary::open(options);
    EXPECT_TRUE(library.ok()) << library.error().description;
    const std::string photo = (folder / "20240102030405.JPG").string();
    EXPECT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, photo), "");
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::photo;
    request.filePath = photo;
    request.shouldMoveFile = true;
    if (!library.ok())
        return {};
    auto created = library.value()->createAsset(request);
    EXPECT_TRUE(created.ok()) << created.error().description;
    return created.ok() ? created.value() : std::string();
}

// The media folder away (a disk not mounted) at start: said in the window,
// and the rows stay for when it is back.
TEST(MediaFolderProblem, AFolderAwayIsSaidInTheWindowAndItsRowsStay) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options = libraryOptionsIn(folder.path());
    const std::string identifier = libraryWithAPhoto(options, folder.path());
    ASSERT_FALSE(identifier.empty());
    fs::rename(options.mediaFolder, folder.path() / "away");
    options.syncInBackground = true;
    PhotoLibrary::setSharedOptions(options);
    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_TRUE(window.exposed());
        const QString said = window.said(QStringLiteral("libraryProblem"));
        // A long path is cut in its middle: its end names the folder.
        EXPECT_TRUE(said.contains(QStringLiteral("/Pictures/Lumo Stereo Shooter is not there"))) << said.toStdString();
    }
    PhotoLibrary::setSharedOptions({});
    EXPECT_FALSE(fs::exists(options.mediaFolder)) << "no empty folder is made in its place";
    options.syncInBackground = false;
    auto library = PhotoLibrary::open(options);
    ASSERT_TRUE(library.ok()) << library.error().description;
    const auto rows = library.value()->fetchAssets({}).value();
    ASSERT_EQ(rows.size(), 1u) << "the row stays";
    EXPECT_EQ(rows[0].localIdentifier, identifier);
}

// The folder away at start, then back (a disk connected again) while what
// else the start said still shows (a capture it could not save): the
// spatial album's cells start below it, where they can be seen and tapped.
TEST(MediaFolderProblem, WhatIsSaidLeavesThePickersCellsInView) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options = libraryOptionsIn(folder.path());
    {
        auto library = PhotoLibrary::open(options);
        ASSERT_TRUE(library.ok()) << library.error().description;
        const std::string movie = (folder.path() / "spatial.mov").string();
        ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, movie), "");
        AssetCreationRequest request;
        request.resourceType = AssetResourceType::video;
        request.filePath = movie;
        request.shouldMoveFile = true;
        ASSERT_TRUE(library.value()->createAsset(request).ok());
    }
    const fs::path away = folder.path() / "away";
    fs::rename(options.mediaFolder, away);
    options.syncInBackground = true;
    PhotoLibrary::setSharedOptions(options);
    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_TRUE(window.exposed());
        ASSERT_TRUE(window.said(QStringLiteral("libraryProblem")).contains(QStringLiteral(" is not there")));
        window.app().shell().setStrandedCaptures({QString::fromStdString((folder.path() / "20240102030405.JPG").string())});
        fs::rename(away, options.mediaFolder);
        // Once the folder is back, only what stays is said.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !window.app().shell().libraryProblem().contains(QStringLiteral(" is not there")); }, test::kHangMs));
        ASSERT_TRUE(window.said(QStringLiteral("libraryProblem")).contains(QStringLiteral("could not be saved")));
        ASSERT_TRUE(ProblemWindow::allowTheLibrary());

        QQuickItem* row = window.shown(QStringLiteral("videoRow"));
        ASSERT_NE(row, nullptr);
        window.click(row);
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (entry = window.shown(QStringLiteral("menu_spatialAlbum"))); }, test::kHangMs));
        window.click(entry);
        QQuickItem* cell = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (cell = window.shown(QStringLiteral("pickerCell"))); }, test::kHangMs))
            << "the spatial album shows its movie";
        QQuickItem* banner = window.shown(QStringLiteral("libraryProblem"));
        ASSERT_NE(banner, nullptr) << "what was said still shows";
        const QRectF said = banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height()));
        const QRectF first = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
        EXPECT_GE(first.top(), said.bottom()) << "the first row starts below what is said";
        EXPECT_FALSE(said.intersects(first)) << "nothing of the first cell lies under what is said";
    }
    PhotoLibrary::setSharedOptions({});
}

// The library's folder is a disk that is not connected at the start: the
// window says so, and a capture waits in the pending folder. The disk is
// plugged in while the application runs: what was said goes, and the
// capture goes onto the disk, as it would at the next start. Taken out
// again, the next save finds it away, and the window says so again.
TEST(MediaFolderProblem, ADiskPluggedInWhileTheApplicationRunsEndsWhatIsSaidAndTakesTheWaitingCapture) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options = libraryOptionsIn(folder.path());
    PluggableDisk disk(folder.path() / "disk", options.mediaFolder);
    if (!disk.available())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here (the test needs root)";
    ASSERT_TRUE(disk.plugIn());
    ASSERT_FALSE(libraryWithAPhoto(options, folder.path()).empty());
    disk.takeOut();
    const fs::path pending = folder.path() / "pending";
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString(pending.string()));
    fs::create_directories(pending);
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, (pending / "20240102030406.JPG").string()), "");
    options.syncInBackground = true;
    PhotoLibrary::setSharedOptions(options);
    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_TRUE(window.exposed());
        const QString said = window.said(QStringLiteral("libraryProblem"));
        ASSERT_TRUE(said.contains(QStringLiteral("holds none of its photos and movies"))) << said.toStdString();
        ASSERT_TRUE(window.recoverWithTheLibraryAllowed());
        ASSERT_TRUE(QTest::qWaitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }, test::kHangMs));
        EXPECT_TRUE(fs::exists(pending / "20240102030406.JPG")) << "the capture waits while the disk is away";

        ASSERT_TRUE(disk.plugIn());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.shown(QStringLiteral("libraryProblem")); }, test::kHangMs))
            << "what was said of the disk stays: " << window.app().shell().libraryProblem().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(disk.folder() / "20240102030406.JPG"); }, test::kHangMs))
            << "the waiting capture did not go onto the disk";
        EXPECT_TRUE(QTest::qWaitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }, test::kHangMs));
        EXPECT_TRUE(fs::is_empty(pending)) << "a capture still waits";

        // Taken out again: the next save finds it away, and says so.
        disk.takeOut();
        const QString capture = QString::fromStdString((folder.path() / "20240102030407.JPG").string());
        ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, capture.toStdString()), "");
        EXPECT_FALSE(PhotoLibraryStorage::saveToPhotoLibrary(capture, std::nullopt, AssetResourceType::photo, true,
                                                             std::nullopt, std::nullopt)
                         .ok());
        EXPECT_TRUE(fs::exists(pending / "20240102030407.JPG")) << "the capture waits in the pending folder";
        EXPECT_TRUE(window.said(QStringLiteral("libraryProblem"))
                        .contains(QStringLiteral("holds none of its photos and movies")));
    }
    PhotoLibraryStorage::setPendingFolder({});
    PhotoLibrary::setSharedOptions({});
}

// A disk mounted over the library's folder at the start, a photo saved in
// the folder before lying hidden under it: the window says so. The disk is
// unmounted while the application runs, and what is said follows it: where
// the disk took nothing of the library's, what was said goes; where it took
// a photo, the window says the disk is not mounted now, and a capture waits
// in the pending folder. Mounted again, the window says the photo saved
// before is hidden again, the waiting capture goes onto the disk, and every
// row is the one it was. Guards against the window saying the disk is
// mounted over the folder until the quit.
TEST(MediaFolderProblem, WhatIsSaidOfADiskMountedOverTheFolderFollowsItsUnmount) {
    for (const bool diskTookAPhoto : {false, true}) {
        SCOPED_TRACE(diskTookAPhoto ? "the disk took a photo" : "the disk took nothing");
        test::TemporaryDirectory folder;
        PhotoLibrary::Options options = libraryOptionsIn(folder.path());
        std::vector<std::string> identifiers{libraryWithAPhoto(options, folder.path())};
        ASSERT_FALSE(identifiers.back().empty());
        PluggableDisk disk(folder.path() / "disk", options.mediaFolder);
        if (!disk.available())
            GTEST_SKIP() << "mounting a tmpfs is not allowed here (the test needs root)";
        ASSERT_TRUE(disk.plugIn());
        auto saveOnto = [&](const char* name) {
            auto library = PhotoLibrary::open(options);
            ASSERT_TRUE(library.ok()) << library.error().description;
            AssetCreationRequest request;
            request.resourceType = AssetResourceType::photo;
            request.filePath = (folder.path() / name).string();
            request.shouldMoveFile = true;
            ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, *request.filePath), "");
            auto created = library.value()->createAsset(request);
            ASSERT_TRUE(created.ok()) << created.error().description;
            identifiers.push_back(created.value());
        };
        if (diskTookAPhoto) {
            saveOnto("20240102030406.JPG");
            ASSERT_TRUE(fs::exists(disk.folder() / "20240102030406.JPG"));
        }
        const fs::path pending = folder.path() / "pending";
        PhotoLibraryStorage::setPendingFolder(QString::fromStdString(pending.string()));
        fs::create_directories(pending);
        options.syncInBackground = true;
        PhotoLibrary::setSharedOptions(options);
        {
            ProblemWindow window(folder.path() / "tmp");
            ASSERT_TRUE(window.exposed());
            const QString said = window.said(QStringLiteral("libraryProblem"));
            ASSERT_TRUE(said.contains(QStringLiteral("A disk is mounted over the photo library's folder")))
                << said.toStdString();
            ASSERT_TRUE(window.recoverWithTheLibraryAllowed());
            ASSERT_TRUE(
                QTest::qWaitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }, test::kHangMs));

            disk.takeOut();
            if (!diskTookAPhoto) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !window.shown(QStringLiteral("libraryProblem")); },
                                            test::kHangMs))
                    << "what was said of the disk stays: " << window.app().shell().libraryProblem().toStdString();
            } else {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        return window.app().shell().libraryProblem().contains(QStringLiteral("is not mounted now"));
                    },
                    test::kHangMs))
                    << "what is said does not follow the unmount: "
                    << window.app().shell().libraryProblem().toStdString();
                EXPECT_TRUE(window.said(QStringLiteral("libraryProblem"))
                                .startsWith(QStringLiteral("The disk mounted over the photo library's folder ")));
                const QString capture = QString::fromStdString((folder.path() / "20240102030407.JPG").string());
                ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, capture.toStdString()), "");
                EXPECT_FALSE(PhotoLibraryStorage::saveToPhotoLibrary(capture, std::nullopt, AssetResourceType::photo,
                                                                     true, std::nullopt, std::nullopt)
                                 .ok());
                EXPECT_TRUE(fs::exists(pending / "20240102030407.JPG")) << "the capture waits in the pending folder";
                std::vector<std::string> under;
                for (const auto& entry : fs::recursive_directory_iterator(options.mediaFolder))
                    under.push_back(entry.path().filename().string());
                EXPECT_EQ(under, std::vector<std::string>{"20240102030405.JPG"})
                    << "something was saved under the disk's place";

                ASSERT_TRUE(disk.plugIn());
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        return window.app().shell().libraryProblem().contains(
                            QStringLiteral("A disk is mounted over the photo library's folder"));
                    },
                    test::kHangMs))
                    << "what is said does not follow the mount: "
                    << window.app().shell().libraryProblem().toStdString();
                EXPECT_TRUE(
                    QTest::qWaitFor([&] { return fs::exists(disk.folder() / "20240102030407.JPG"); }, test::kHangMs))
                    << "the waiting capture did not go onto the disk";
                EXPECT_TRUE(QTest::qWaitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; },
                                            test::kHangMs));
                EXPECT_TRUE(fs::is_empty(pending)) << "a capture still waits";
            }
        }
        PhotoLibraryStorage::setPendingFolder({});
        PhotoLibrary::setSharedOptions({});
        options.syncInBackground = false;
        auto library = PhotoLibrary::open(options);
        ASSERT_TRUE(library.ok()) << library.error().description;
        const auto fetched = library.value()->fetchAssets({});
        ASSERT_TRUE(fetched.ok());
        std::vector<std::string> rows;
        for (const PhotoAssetRecord& row : fetched.value())
            rows.push_back(row.localIdentifier);
        for (const std::string& identifier : identifiers)
            EXPECT_NE(std::find(rows.begin(), rows.end(), identifier), rows.end()) << "a row went: " << identifier;
        EXPECT_EQ(rows.size(), identifiers.size() + (diskTookAPhoto ? 1 : 0));
    }
}

// Kept frames an earlier run left whose movie cannot be made: the start
// says so in the window, with where the frames wait.
TEST(RecordingProblem, KeptFramesWhoseMovieCannotBeMadeAreSaidInTheWindow) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options = libraryOptionsIn(folder.path());
    PhotoLibrary::setSharedOptions(options);
    const fs::path pending = folder.path() / "pending";
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString(pending.string()));
    // Where the application's own temporary files are, as a run that ended
    // left them.
    const fs::path temporary = temporaryPath().toStdString();
    fs::create_directories(temporary);
    std::ofstream(temporary / "20240102030405.MOV.frames", std::ios::binary) << "GIF89a, not what a recording keeps";
    {
        ProblemWindow window(temporary);
        ASSERT_TRUE(window.exposed());
        ASSERT_TRUE(window.recoverWithTheLibraryAllowed());
        const QString said = window.said(QStringLiteral("libraryProblem"));
        const QString what =
            QStringLiteral("A recording left by an earlier run could not be made into its movie; its frames wait in ");
        EXPECT_TRUE(said.startsWith(what)) << said.toStdString();
        EXPECT_TRUE(namesFolder(said.mid(what.size()), QString::fromStdString(pending.string())))
            << "where the frames wait: " << said.toStdString();
        EXPECT_TRUE(fs::exists(pending / "20240102030405.MOV.frames"));

    }
    PhotoLibraryStorage::setPendingFolder({});
    PhotoLibrary::setSharedOptions({});
    fs::remove(temporary / "20240102030405.MOV.frames");
}

TEST(SettingsProblem, AFileThatCannotBeWrittenIsSaidInTheWindow) {
    test::TemporaryDirectory folder;
    // A folder where the settings file should be: nothing can be written
    // there, not even by the superuser. (The process's store stays the same
    // object: the settings models hold on to it.)
    SettingsStore& store = SettingsStore::shared();
    const fs::path file = store.filePath().toStdString();
    const fs::path aside = folder.path() / "settings.ini";
    if (fs::exists(file))
        fs::rename(file, aside);
    fs::create_directories(file);
    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_TRUE(window.exposed());
        // The home screen counts the launch into the settings when it appears.
        const QString said = window.said(QStringLiteral("settingsProblem"));
        EXPECT_TRUE(said.startsWith(QStringLiteral("Your settings cannot be saved: "))) << said.toStdString();
        EXPECT_TRUE(said.contains(store.filePath())) << said.toStdString();

        // The file takes writes again: the next one ends what is said.
        fs::remove(file);
        if (fs::exists(aside))
            fs::rename(aside, file);
        ASSERT_TRUE(store.setValue(QStringLiteral("settingsProblemTest"), true));
        ASSERT_TRUE(store.remove(QStringLiteral("settingsProblemTest")));
        auto* banner = window.window()->findChild<QQuickItem*>(QStringLiteral("settingsProblem"));
        ASSERT_NE(banner, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !banner->isVisible(); }, test::kHangMs));
    }
    std::error_code ignored;
    if (fs::is_directory(file))
        fs::remove(file, ignored);
}

// --- The window's notices -------------------------------------------------------

QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// A library with one spatial movie whose media folder then goes away (a disk not
// connected); with `emptyFolder` the folder stays, for another disk to be
// mounted over it.
PhotoLibrary::Options libraryWithItsFolderAway(const fs::path& folder, bool emptyFolder) {
    PhotoLibrary::Options options = libraryOptionsIn(folder);
    {
        auto library = PhotoLibrary::open(options);
        EXPECT_TRUE(library.ok()) << library.error().description;
        if (!library.ok())
            return options;
        const std::string movie = (folder / "spatial.mov").string();
        EXPECT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, movie), "");
        AssetCreationRequest request;
        request.resourceType = AssetResourceType::video;
        request.filePath = movie;
        request.shouldMoveFile = true;
        EXPECT_TRUE(library.value()->createAsset(request).ok());
    }
    if (!emptyFolder)
        fs::rename(options.mediaFolder, folder / "away");
    options.syncInBackground = true;
    return options;
}

// The process's settings file cannot be written while the object lives (a
// folder in its place: not even the superuser writes there).
class SettingsFileBlocked {
public:
    explicit SettingsFileBlocked(const fs::path& aside)
        : m_file(SettingsStore::shared().filePath().toStdString()), m_aside(aside) {
        if (fs::exists(m_file))
            fs::rename(m_file, m_aside);
        fs::create_directories(m_file);
    }
    ~SettingsFileBlocked() {
        std::error_code ignored;
        fs::remove(m_file, ignored);
        if (fs::exists(m_aside))
            fs::rename(m_aside, m_file, ignored);
        // The next write is taken: nothing is said any more.
        SettingsStore& store = SettingsStore::shared();
        (void)store.setValue(QStringLiteral("settingsProblemTest"), true);
        (void)store.remove(QStringLiteral("settingsProblemTest"));
    }

private:
    fs::path m_file;
    fs::path m_aside;
};

// A recorded movie being made, a quarter done, until the object goes.
class MovieBeingSaved {
public:
    MovieBeingSaved() {
        std::shared_future<void> released = m_released.get_future().share();
        MovieBuildQueue::shared().enqueue([released](const MovieBuildQueue::Progress& progress) {
            progress(0.25);
            released.wait();
        });
    }
    ~MovieBeingSaved() {
        m_released.set_value();
        MovieBuildQueue::shared().waitUntilIdle();
    }

private:
    std::promise<void> m_released;
};

// The notices named `names` all show, none over another, and the window's
// notices reach below each of them.
void expectStacked(ProblemWindow& window, const QStringList& names) {
    // A notice that has just shown is placed, and the column grows under
    // it, at the window's next polish: waited for, then checked.
    QTest::qWaitFor(
        [&] {
            double lowest = 0;
            for (const QString& name : names) {
                QQuickItem* notice = window.shown(name);
                if (!notice)
                    return false;
                lowest = std::max(lowest, sceneRect(notice).bottom());
            }
            return window.notices()->bottom() >= lowest;
        },
        test::kHangMs);
    std::vector<QRectF> rects;
    for (const QString& name : names) {
        QQuickItem* notice = window.shown(name);
        ASSERT_NE(notice, nullptr) << name.toStdString() << " shows";
        rects.push_back(sceneRect(notice));
        EXPECT_GE(window.notices()->bottom(), rects.back().bottom()) << name.toStdString();
    }
    for (size_t first = 0; first < rects.size(); ++first) {
        for (size_t second = first + 1; second < rects.size(); ++second) {
            EXPECT_FALSE(rects[first].intersects(rects[second]))
                << names[int(first)].toStdString() << " and " << names[int(second)].toStdString() << " overlap";
        }
    }
}

// The screen `screen` and its first control `control` (inside it) start
// below the window's notices.
void expectBelowNotices(ProblemWindow& window, QQuickItem* screen, const QString& control, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_NE(screen, nullptr);
    const double bottom = window.notices()->bottom();
    EXPECT_GT(bottom, 0.0) << "the notices show";
    EXPECT_GE(sceneRect(screen).top(), bottom) << "the screen starts under the notices";
    QQuickItem* item = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            item = screen->objectName() == control ? screen : screen->findChild<QQuickItem*>(control);
            return item && item->isVisible();
        },
        test::kHangMs))
        << control.toStdString();
    EXPECT_GE(sceneRect(item).top(), bottom) << control.toStdString() << " lies under the notices";
}

QQuickItem* currentPage(ProblemWindow& window) {
    QQuickItem* stack = window.shown(QStringLiteral("pageStack"));
    return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
}

// Waits for the page stack to show a page other than `before`.
QQuickItem* nextPage(ProblemWindow& window, QQuickItem* before) {
    QQuickItem* page = nullptr;
    (void)QTest::qWaitFor(
        [&] { return (page = currentPage(window)) && page != before && page->isVisible(); }, test::kHangMs);
    return page != before ? page : nullptr;
}

// The library's problem, the settings' and a movie being saved, all at
// once: one under the other, and every screen the user goes to starts
// below them. Closed, the library's makes room for the screens.
TEST(WindowNotices, StackOneUnderTheOtherAndEveryScreenStartsBelowThem) {
    test::TemporaryDirectory folder;
    PhotoLibrary::setSharedOptions(libraryWithItsFolderAway(folder.path(), false));
    {
        SettingsFileBlocked blocked(folder.path() / "settings.ini");
        ProblemWindow window(folder.path() / "tmp", true);
        ASSERT_TRUE(window.exposed());
        MovieBeingSaved saving;
        const QStringList all{QStringLiteral("libraryProblem"), QStringLiteral("settingsProblem"),
                              QStringLiteral("movieBuildProgress")};
        const auto allShown = [&] {
            return std::all_of(all.begin(), all.end(), [&](const QString& name) { return window.shown(name); });
        };
        ASSERT_TRUE(QTest::qWaitFor(allShown, test::kHangMs)) << "the three notices show";
        expectStacked(window, all);

        QQuickItem* home = currentPage(window);
        expectBelowNotices(window, home, QStringLiteral("productName"), "home");
        window.click(window.shown(QStringLiteral("settingsButton")));
        QQuickItem* settings = nextPage(window, home);
        expectBelowNotices(window, settings, QStringLiteral("openCameraAtLaunch"), "settings");
        QQuickItem* back = window.shown(QStringLiteral("backButton"));
        ASSERT_NE(back, nullptr);
        EXPECT_GE(sceneRect(back).top(), window.notices()->bottom()) << "the back button lies under the notices";

        window.click(window.shown(QStringLiteral("moreCameraSettings")));
        expectBelowNotices(window, nextPage(window, settings), QStringLiteral("openCameraAtLaunch"),
                           "camera settings");
        window.click(window.shown(QStringLiteral("backButton")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentPage(window) == settings; }, test::kHangMs));
        window.click(window.shown(QStringLiteral("moreVideoTranscodingSettings")));
        expectBelowNotices(window, nextPage(window, settings), QStringLiteral("format3D"),
                           "video transcoding settings");

        // The pages the home screen's actions open.
        const auto video = [](const char* file) {
            return std::make_shared<VideoInfoModel>(
                QUuid::createUuid(), MediaSource::fileApp, QUrl::fromLocalFile(QString::fromLatin1(file)),
                Video3DFormat::fsbs, ProjectionType::flat, 16.0 / 9.0, ResolutionType::res_original, QSizeF(1920, 1080),
                VideoFPSType::fps_30, 30.0f, 10'000'000.0f, VideoBitrateType::best, VideoCodec::h264, 2.0, QString(),
                VideoFileType::MP4, false, std::nullopt, std::nullopt, false);
        };
        const auto image = [](const char* file) {
            auto model = std::make_shared<ImageInfoModel>(Image3DFormat::fsbs, ImageCompressFormat::jpg);
            model->setFileURL(QUrl::fromLocalFile(QString::fromLatin1(file)));
            return model;
        };
        const struct {
            const char* name;
            ViewPage page;
            const char* control;
        } pages[] = {
            {"conversion list", ViewPage::batchVideoTranscoding(std::nullopt, std::nullopt), "navigationBar"},
            {"video transcoding", ViewPage::videoTranscoding(video("/in.mp4"), video("/out.mp4"), true),
             "navigationBar"},
            {"image transcoding", ViewPage::imageTranscoding(image("/in.jpg"), image("/out.jpg"), true),
             "navigationBar"},
            {"camera", ViewPage::camera(), "topBar"},
        };
        for (const auto& page : pages) {
            QQuickItem* before = currentPage(window);
            window.navigation().setPath({page.page});
            expectBelowNotices(window, nextPage(window, before), QString::fromLatin1(page.control), page.name);
        }
        window.navigation().setPath({});
        window.navigation().setIsRootCamera(true);
        QQuickItem* camera = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (camera = window.shown(QStringLiteral("cameraRoot"))); }, test::kHangMs));
        expectBelowNotices(window, camera, QStringLiteral("topBar"), "camera as the root");
        expectStacked(window, all);

        // Closed: the others move up, and the screen with them.
        const double before = window.notices()->bottom();
        QQuickItem* close = window.shown(QStringLiteral("libraryProblemClose"));
        ASSERT_NE(close, nullptr);
        window.click(close);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.shown(QStringLiteral("libraryProblem")); }, test::kHangMs))
            << "the close button puts the library's problem away";
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.notices()->bottom() < before; }, test::kHangMs));
        expectStacked(window, {QStringLiteral("settingsProblem"), QStringLiteral("movieBuildProgress")});
        expectBelowNotices(window, window.shown(QStringLiteral("cameraRoot")), QStringLiteral("topBar"),
                           "camera once the library's problem is closed");
        EXPECT_LE(sceneRect(window.shown(QStringLiteral("cameraRoot"))).top(), window.notices()->bottom())
            << "the screen takes the room the closed notice leaves";
        window.navigation().setIsRootCamera(false);
    }
    PhotoLibrary::setSharedOptions({});
}

// "Saving video… N%" comes at a recording's stop and goes when its movie is
// in the library, while the user goes on clicking: it shows in the window's
// status strip, and nothing the user is about to click moves as it comes or
// goes. A click where the camera's back button was the moment before the
// stop still goes back; a row of the page open when the save ends is where
// it was, and a click there opens it.
TEST(WindowNotices, AMovieBeingSavedMovesNothingTheUserIsAboutToClick) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options = libraryOptionsIn(folder.path());
    PhotoLibrary::setSharedOptions(options);
    {
        ProblemWindow window(folder.path() / "tmp", true);
        ASSERT_TRUE(window.exposed());
        QQuickItem* home = currentPage(window);
        ASSERT_NE(home, nullptr);
        const QRectF homeBefore = sceneRect(home);

        window.navigation().setPath({ViewPage::camera()});
        ASSERT_NE(nextPage(window, home), nullptr);
        QQuickItem* back = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (back = window.shown(QStringLiteral("cameraBack"))); }, test::kHangMs));
        window.settle();
        const QRectF backBefore = sceneRect(back);

        // The stop: the movie is being made.
        auto saving = std::make_unique<MovieBeingSaved>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.shown(QStringLiteral("movieBuildProgress")); }, test::kHangMs));
        window.settle();
        EXPECT_EQ(sceneRect(back).top(), backBefore.top()) << "the camera's back button stays where it was";
        EXPECT_LE(sceneRect(window.shown(QStringLiteral("movieBuildProgress"))).bottom(),
                  sceneRect(currentPage(window)).top())
            << "the pill lies over no part of the screen";
        // The camera screen takes no input while its camera is being set up
        // (on a busy machine still now): the user clicks once it does.
        ASSERT_TRUE(test::waitUntilTakesInput(back))
            << "the camera screen never takes input (enabled: " << back->isEnabled() << ")";
        QTest::mouseClick(window.window(), Qt::LeftButton, {}, backBefore.center().toPoint());
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.navigation().path().isEmpty(); }, test::kHangMs))
            << "a click where the back button was goes back";
        window.navigation().setPath({});  // where that click went, or else by hand
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentPage(window) == home; }, test::kHangMs));
        EXPECT_EQ(sceneRect(home).top(), homeBefore.top()) << "the home screen is where it was before the stop";

        // A page opened while the movie is saved; the save ends under the
        // user's next click.
        window.click(window.shown(QStringLiteral("settingsButton")));
        QQuickItem* settings = nextPage(window, home);
        ASSERT_NE(settings, nullptr);
        QQuickItem* row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (row = window.shown(QStringLiteral("moreCameraSettings"))); }, test::kHangMs));
        window.settle();
        const QRectF rowWhileSaving = sceneRect(row);
        saving.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.shown(QStringLiteral("movieBuildProgress")); }, test::kHangMs))
            << "the pill goes with the save";
        window.settle();
        EXPECT_EQ(sceneRect(row).top(), rowWhileSaving.top()) << "the row stays where it was";
        ASSERT_TRUE(test::waitUntilTakesInput(row)) << "the settings page never takes input";
        QTest::mouseClick(window.window(), Qt::LeftButton, {}, rowWhileSaving.center().toPoint());
        EXPECT_NE(nextPage(window, settings), nullptr) << "a click where the row was opens it";
        window.navigation().setPath({});
    }
    PhotoLibrary::setSharedOptions({});
}

// Two captures an earlier run left that can go nowhere, in a folder of a
// long path: said in a few words, with the folder once, and closed from the
// keyboard for the rest of the run.
TEST(StartBanner, SaysItShortAndClosesFromTheKeyboard) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options = libraryOptionsIn(folder.path());
    PhotoLibrary::setSharedOptions(options);
    // No pending folder can be made under a file.
    std::ofstream(folder.path() / "file") << "a file";
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString((folder.path() / "file" / "pending").string()));
    // Where the application's own temporary files are, as a run that ended
    // left them.
    const fs::path temporary = temporaryPath().toStdString();
    fs::create_directories(temporary);
    QStringList names;
    for (const char* name : {"20240102030405.JPEG", "20240102030406.JPEG"}) {
        ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, (temporary / name).string()), "");
        fs::last_write_time(temporary / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
        names << QString::fromLatin1(name);
    }
    {
        ProblemWindow window(temporary);
        ASSERT_TRUE(window.exposed());
        // Nor is the library open to them.
        ASSERT_TRUE(ProblemWindow::allowTheLibrary(false));
        window.app().recoverCaptures();
        const QString said = window.said(QStringLiteral("libraryProblem"));
        const QString what = QStringLiteral("2 captures left by an earlier run could not be saved; they stay in ");
        EXPECT_TRUE(said.startsWith(what)) << said.toStdString();
        EXPECT_TRUE(namesFolder(said.mid(what.size()), temporaryPath()))
            << "the folder they stay in: " << said.toStdString();
        for (const QString& name : names)
            EXPECT_FALSE(said.contains(name)) << "one folder, not every file: " << said.toStdString();
        QQuickItem* text = window.shown(QStringLiteral("libraryProblemText"));
        ASSERT_NE(text, nullptr);
        EXPECT_LE(text->property("lineCount").toInt(), 3) << said.toStdString();
        QQuickItem* banner = window.shown(QStringLiteral("libraryProblem"));
        EXPECT_LE(banner->height(), 100.0);

        QQuickItem* close = window.shown(QStringLiteral("libraryProblemClose"));
        ASSERT_NE(close, nullptr);
        window.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window(), test::kHangMs));
        for (int presses = 0; presses < 40 && !close->hasActiveFocus(); ++presses)
            QTest::keyClick(window.window(), Qt::Key_Tab);
        ASSERT_TRUE(close->hasActiveFocus()) << "the close button is in the tab chain";
        QTest::keyClick(window.window(), Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.shown(QStringLiteral("libraryProblem")); }, test::kHangMs));
        // Only the status strip stays, with or without a movie being saved.
        QQuickItem* strip = window.shown(QStringLiteral("statusStrip"));
        ASSERT_NE(strip, nullptr);
        const double stripBottom = sceneRect(strip).bottom();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.notices()->bottom() == stripBottom; }, test::kHangMs));
        EXPECT_EQ(sceneRect(currentPage(window)).top(), stripBottom)
            << "the screen takes the whole window below the status strip again";
    }
    PhotoLibraryStorage::setPendingFolder({});
    PhotoLibrary::setSharedOptions({});
    for (const QString& name : names)
        fs::remove(temporary / name.toStdString());
}

// What a recording killed while filming leaves for the next start: its kept
// frames (8 stereo pairs) at `temporary`/`name`.frames, and the empty file
// the camera made for its name. Empty when all is well.
std::string leaveKilledRecording(const fs::path& temporary, const QString& name) {
    CameraInfoModel model(SettingsModel::defaultSettings());
    model.setIs2D(false);
    model.setCameraCompatibilityMode(CameraCompatibilityMode::perfect);
    model.setMode(CameraMode::video);
    RecordingDescription description;
    description.kind = RecordingDescription::Kind::Stereo;
    description.captureName = name;
    description.setting =
        MovieRecorder::makeVideoSetting(model, QString::fromStdString((temporary / name.toStdString()).string()), 0);
    auto spool = RecordingSpool::create(
        QString::fromStdString((temporary / (name + RecordingSpool::kSuffix).toStdString()).string()), 8,
        description.toBytes());
    if (!spool.ok())
        return spool.error().description;
    test::SyntheticStereoCamera camera(1920, 1080, 30);
    for (int i = 0; i < 8; ++i) {
        auto [left, right] = camera.nextPair();
        if (!spool.value()->appendFrame({left, right}, MediaTime::make(i, 30)))
            return "a pair was not kept";
    }
    if (const Status kept = spool.value()->finish(); !kept.ok())
        return kept.error().description;
    std::ofstream(temporary / name.toStdString());
    for (const QString& left : {name, name + RecordingSpool::kSuffix})
        fs::last_write_time(temporary / left.toStdString(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    return {};
}

// One recording killed while filming, at a start where its movie can be
// made and saved nowhere (the library's folder away, no pending folder can
// be made): the window says one recording, whose movie stays where it was
// made, and still says so once the start has looked again at what was too
// recent to take at first.
TEST(StartBanner, ARecordingWhoseMovieCanBeSavedNowhereIsSaidOnceAsItsMovie) {
    test::TemporaryDirectory folder;
    PhotoLibrary::setSharedOptions(libraryWithItsFolderAway(folder.path(), false));
    std::ofstream(folder.path() / "file") << "a file";
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString((folder.path() / "file" / "pending").string()));
    // Where the application's own temporary files are, as a run that ended
    // left them.
    const fs::path temporary = temporaryPath().toStdString();
    fs::create_directories(temporary);
    const QString name = QStringLiteral("20240102030405.MOV");
    ASSERT_EQ(leaveKilledRecording(temporary, name), "");
    {
        ProblemWindow window(temporary);
        ASSERT_TRUE(window.exposed());
        ASSERT_TRUE(window.recoverWithTheLibraryAllowed());
        ASSERT_TRUE(window.said(QStringLiteral("libraryProblem")).contains(QStringLiteral(" is not there")));
        // The banner's line about what the earlier run left.
        const auto left = [&] {
            auto* text = window.window()->findChild<QQuickItem*>(QStringLiteral("libraryProblemText"));
            const QStringList lines = text ? text->property("text").toString().split(u'\n') : QStringList();
            for (const QString& line : lines)
                if (line.contains(QStringLiteral("left by an earlier run")))
                    return line;
            return QString();
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return !left().isEmpty(); }, test::kHangMs)) << "nothing is said of the recording";
        const QString what = QStringLiteral("A recording left by an earlier run could not be saved; its movie stays in ");
        const QString said = left();
        EXPECT_TRUE(said.startsWith(what)) << said.toStdString();
        EXPECT_TRUE(namesFolder(said.mid(what.size()), temporaryPath())) << said.toStdString();
        // What was too recent at first is looked at again later in the start.
        QTest::qWait(CaptureRecovery::kDefaultRecentMs + 2000);
        EXPECT_EQ(left().toStdString(), said.toStdString()) << "the recording is said once, as it was";
        EXPECT_GT(fs::file_size(temporary / name.toStdString()), 0u) << "the movie stays where it was made";
    }
    PhotoLibraryStorage::setPendingFolder({});
    PhotoLibrary::setSharedOptions({});
    for (const auto& entry : fs::directory_iterator(temporary))
        if (entry.path().filename().string().find(name.toStdString()) != std::string::npos)
            fs::remove(entry.path());
}

// The banner closed before the start's recovery has said its sentence (a
// recording left by an earlier run, whose movie it cannot make): the
// sentence, when it comes, brings the banner back, with what it said before.
TEST(StartBanner, ASentenceThatComesAfterTheBannerWasClosedShows) {
    test::TemporaryDirectory folder;
    PhotoLibrary::setSharedOptions(libraryWithItsFolderAway(folder.path(), false));
    const fs::path pending = folder.path() / "pending";
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString(pending.string()));
    const fs::path temporary = folder.path() / "tmp";
    fs::create_directories(temporary);
    std::ofstream(temporary / "20240102030405.MOV.frames", std::ios::binary) << "GIF89a, not what a recording keeps";
    {
        ProblemWindow window(temporary);
        ASSERT_TRUE(window.exposed());
        const QString away = window.said(QStringLiteral("libraryProblem"));
        ASSERT_TRUE(away.contains(QStringLiteral(" is not there"))) << away.toStdString();
        QQuickItem* close = window.shown(QStringLiteral("libraryProblemClose"));
        ASSERT_NE(close, nullptr);
        window.click(close);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.shown(QStringLiteral("libraryProblem")); }, test::kHangMs))
            << "the close button puts the banner away";

        ASSERT_TRUE(window.recoverWithTheLibraryAllowed());
        const QString what =
            QStringLiteral("A recording left by an earlier run could not be made into its movie; its frames wait in ");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QQuickItem* text = window.shown(QStringLiteral("libraryProblemText"));
                return text && text->property("text").toString().contains(what);
            },
            test::kHangMs))
            << "the recording's sentence does not show";
        const QString said = window.said(QStringLiteral("libraryProblem"));
        EXPECT_TRUE(said.startsWith(away + u'\n' + what)) << said.toStdString();
    }
    PhotoLibraryStorage::setPendingFolder({});
    PhotoLibrary::setSharedOptions({});
}

// What holds the window's keyboard focus, by name (for failure messages).
std::string focusName(QQuickWindow* window) {
    const QQuickItem* item = window->activeFocusItem();
    if (!item)
        return "nothing";
    return item->objectName().isEmpty() ? item->metaObject()->className() : item->objectName().toStdString();
}

// Makes the window the display's active one, where key presses go.
::testing::AssertionResult activated(ProblemWindow& window) {
    window.window()->requestActivate();
    if (!QTest::qWaitForWindowActive(window.window(), test::kHangMs))
        return ::testing::AssertionFailure() << "the window never became active";
    return ::testing::AssertionSuccess();
}

// Each time the banner shows, the first Tab lands on its close button, which
// shows it has the focus, and Space closes the banner: at the start, and
// when it comes back with something new to say after a click closed it. The
// home screen stays; Space opens no settings.
TEST(StartBanner, ItsCloseButtonIsTheFirstStopOfTabEachTimeItShows) {
    test::TemporaryDirectory folder;
    PhotoLibrary::setSharedOptions(libraryWithItsFolderAway(folder.path(), false));
    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_TRUE(window.exposed());
        ASSERT_TRUE(window.said(QStringLiteral("libraryProblem")).contains(QStringLiteral(" is not there")));
        QQuickItem* home = currentPage(window);
        ASSERT_NE(home, nullptr);
        QQuickItem* close = window.shown(QStringLiteral("libraryProblemClose"));
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(activated(window));
        QTest::keyClick(window.window(), Qt::Key_Tab);
        EXPECT_TRUE(close->hasActiveFocus()) << "the first Tab at the start lands on " << focusName(window.window());

        // Closed with a click; then a capture that could be saved nowhere
        // brings the banner back.
        window.click(close);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.shown(QStringLiteral("libraryProblem")); }, test::kHangMs))
            << "the close button puts the banner away";
        window.app().shell().setStrandedCaptures({QString::fromStdString((folder.path() / "20240102030405.JPG").string())});
        ASSERT_TRUE(window.said(QStringLiteral("libraryProblem")).contains(QStringLiteral("could not be saved")));
        ASSERT_TRUE(activated(window));
        QTest::keyClick(window.window(), Qt::Key_Tab);
        ASSERT_TRUE(close->hasActiveFocus()) << "the first Tab once the banner is back lands on "
                                             << focusName(window.window());
        EXPECT_TRUE(close->property("visualFocus").toBool()) << "the close button does not show it has the focus";
        QTest::keyClick(window.window(), Qt::Key_Space);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.shown(QStringLiteral("libraryProblem")); }, test::kHangMs))
            << "Space does not close the banner";
        window.settle();
        EXPECT_EQ(currentPage(window), home) << "Space opened another page";
        EXPECT_TRUE(window.navigation().path().isEmpty());
    }
    PhotoLibrary::setSharedOptions({});
}

// The window's controls as Tab reaches them, the banner's close button and
// the home screen's among them: each draws something where it is while it
// has the focus that it does not draw once the focus has moved on.
TEST(StartBanner, EveryStopOfTabShowsItHasTheFocus) {
    test::TemporaryDirectory folder;
    PhotoLibrary::setSharedOptions(libraryWithItsFolderAway(folder.path(), false));
    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_TRUE(window.exposed());
        ASSERT_TRUE(window.said(QStringLiteral("libraryProblem")).contains(QStringLiteral(" is not there")));
        ASSERT_TRUE(activated(window));
        struct Stop {
            QQuickItem* item;
            QRect area;    // where it and what it draws around it lie, in the grab's pixels
            QImage frame;  // the window while it has the focus
        };
        std::vector<Stop> stops;
        for (int presses = 0; presses < 40; ++presses) {
            QTest::keyClick(window.window(), Qt::Key_Tab);
            QQuickItem* item = window.window()->activeFocusItem();
            ASSERT_NE(item, nullptr) << "Tab leaves nothing with the focus";
            if (!stops.empty() && item == stops.front().item)
                break;  // round the whole chain
            window.settle();
            const qreal ratio = window.window()->devicePixelRatio();
            const QRectF scene = sceneRect(item).adjusted(-6, -6, 6, 6);
            const QRect area(QPoint(int(scene.left() * ratio), int(scene.top() * ratio)),
                             QPoint(int(scene.right() * ratio), int(scene.bottom() * ratio)));
            stops.push_back({item, area, window.window()->grabWindow()});
        }
        ASSERT_GE(stops.size(), 2u) << "Tab reaches fewer than two controls";
        QStringList names;
        for (const Stop& stop : stops)
            names << (stop.item->objectName().isEmpty() ? QString::fromLatin1(stop.item->metaObject()->className())
                                                         : stop.item->objectName());
        EXPECT_TRUE(names.contains(QStringLiteral("libraryProblemClose"))) << names.join(u' ').toStdString();
        EXPECT_TRUE(names.contains(QStringLiteral("settingsButton"))) << names.join(u' ').toStdString();
        for (size_t i = 0; i < stops.size(); ++i) {
            const Stop& focused = stops[i];
            const Stop& after = stops[(i + 1) % stops.size()];
            EXPECT_TRUE(focused.frame.copy(focused.area) != after.frame.copy(focused.area))
                << names[int(i)].toStdString() << " looks the same with the focus and without it";
        }
    }
    PhotoLibrary::setSharedOptions({});
}

// A second copy of the application, started in the same home while the
// first runs (here another process holding the library, as the first
// does): it says the library is in use, and leaves the first's files alone.
// Nothing in the temporary directory or the pending folder is recovered,
// set aside or removed, at its start or at its end.
TEST(SecondCopy, LeavesTheFilesOfTheCopyThatHoldsTheLibraryAlone) {
    test::TemporaryDirectory folder;
    const fs::path data = folder.path() / "data";
    fs::create_directories(data);
    test::LibraryHeldElsewhere first(data);
    ASSERT_TRUE(first.holding());
    PhotoLibrary::setSharedOptions(libraryOptionsIn(folder.path()));
    const fs::path pending = folder.path() / "pending";
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString(pending.string()));
    fs::create_directories(pending);
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, (pending / "20240102030400.JPEG").string()), "");
    // What the first has in the temporary directory: a photo on its way into
    // the library, a movie being written, a recording's kept frames, an export.
    const fs::path temporary = folder.path() / "tmp";
    fs::create_directories(temporary);
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, (temporary / "20240102030405.JPEG").string()), "");
    std::ofstream(temporary / ".20240102030406.MOV.k2j4h5g6.part", std::ios::binary) << "half a movie";
    std::ofstream(temporary / "20240102030407.MOV.frames", std::ios::binary) << "frames being kept";
    std::ofstream(temporary / "export.MOV", std::ios::binary) << "an export";
    const auto contents = [](const fs::path& where) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(where))
            files[entry.path().filename().string()] = test::readFileBytes(entry.path().string());
        return files;
    };
    for (const auto& entry : fs::directory_iterator(temporary))
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto leftBefore = contents(temporary);
    const auto pendingBefore = contents(pending);
    {
        ProblemWindow window(temporary);
        ASSERT_TRUE(window.exposed());
        const QString said = window.said(QStringLiteral("libraryProblem"), kNoticeColour);
        EXPECT_EQ(said.toStdString(), kHeldByARunningCopy.toStdString());
        ASSERT_TRUE(window.recoverWithTheLibraryAllowed());
        ASSERT_TRUE(QTest::qWaitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }, test::kHangMs))
            << "the start's recovery never ended";
        window.app().appDelegate().applicationWillTerminate();
    }
    PhotoLibraryStorage::setPendingFolder({});
    PhotoLibrary::setSharedOptions({});
    EXPECT_EQ(contents(temporary), leftBefore) << "the temporary directory changed";
    EXPECT_EQ(contents(pending), pendingBefore) << "the pending folder changed";
}

// The process's photo library and pending folder in `folder`: the index in
// "data", the media in "Pictures/Lumo Stereo Shooter", the pending captures
// in "pending"; put back when it goes.
class LibraryInFolder {
public:
    explicit LibraryInFolder(const fs::path& folder) : m_data(folder / "data") {
        fs::create_directories(m_data);
        PhotoLibrary::setSharedOptions(libraryOptionsIn(folder));
        PhotoLibraryStorage::setPendingFolder(QString::fromStdString((folder / "pending").string()));
    }
    ~LibraryInFolder() {
        PhotoLibraryStorage::setPendingFolder({});
        PhotoLibrary::setSharedOptions({});
    }
    LibraryInFolder(const LibraryInFolder&) = delete;
    LibraryInFolder& operator=(const LibraryInFolder&) = delete;

    const fs::path& data() const { return m_data; }

private:
    fs::path m_data;
};

// The window of a second copy, up and saying another window has the library.
void expectSaidInUse(ProblemWindow& window) {
    ASSERT_TRUE(window.exposed());
    const QString said = window.said(QStringLiteral("libraryProblem"), kNoticeColour);
    ASSERT_EQ(said.toStdString(), kHeldByARunningCopy.toStdString());
}

// A second copy started while the first held the library says it is in
// use; once the first has ended, the library opens and that goes.
TEST(SecondCopy, SaysTheLibraryIsInUseOnlyWhileItIs) {
    test::TemporaryDirectory folder;
    const LibraryInFolder library(folder.path());
    auto first = std::make_unique<test::LibraryHeldElsewhere>(library.data());
    ASSERT_TRUE(first->holding());
    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_NO_FATAL_FAILURE(expectSaidInUse(window));

        first.reset();  // the first copy ends
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.shown(QStringLiteral("libraryProblem")); }, test::kHangMs))
            << "the library is free, and the window still says: "
            << window.app().shell().libraryProblem().toStdString();
        EXPECT_EQ(window.app().shell().libraryProblem().toStdString(), "");
        auto opened = PhotoLibrary::shared();
        EXPECT_TRUE(opened.ok()) << opened.error().description;
    }
}

// A second copy started while the first runs: once the first's quit begins
// (it saves what is on its way before it lets go), the second says that the
// other window is still saving, not that anything is wrong; once the first
// has ended, the library opens to the second and the notice goes.
TEST(SecondCopy, SaysTheOtherWindowIsSavingOnceItsQuitBegins) {
    test::TemporaryDirectory folder;
    const LibraryInFolder library(folder.path());
    test::LibraryHolder first(QStringLiteral(LUMO_LIBRARY_HOLDER), library.data());
    ASSERT_TRUE(first.holding()) << first.output();
    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_NO_FATAL_FAILURE(expectSaidInUse(window));
        QSignalSpy opened(&window.app().shell(), &AppShell::libraryOpened);

        ASSERT_TRUE(first.markClosing()) << first.output();  // the first's quit begins
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window.app().shell().libraryProblem() == kHeldByAClosingCopy; }, test::kHangMs))
            << window.app().shell().libraryProblem().toStdString();
        EXPECT_EQ(window.said(QStringLiteral("libraryProblem"), kNoticeColour).toStdString(),
                  kHeldByAClosingCopy.toStdString());
        EXPECT_EQ(opened.count(), 0);

        first.end();  // it has saved, and ends
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.count() > 0; }, test::kHangMs))
            << "the library never opens to the second copy";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.shown(QStringLiteral("libraryProblem")); }, test::kHangMs))
            << window.app().shell().libraryProblem().toStdString();
        EXPECT_FALSE(window.app().shell().libraryProblemIsNotice());
        auto shared = PhotoLibrary::shared();
        EXPECT_TRUE(shared.ok()) << shared.error().description;
    }
}

// A second copy keeps the photo it takes pending while the first holds the
// library. Once the first has ended and the library opens to the second,
// that photo goes into the library, as captures that waited for the media
// folder do once it is back: not only at a later start.
TEST(SecondCopy, TakesItsPendingCapturesOnceTheLibraryIsFree) {
    test::TemporaryDirectory folder;
    const LibraryInFolder library(folder.path());
    auto first = std::make_unique<test::LibraryHeldElsewhere>(library.data());
    ASSERT_TRUE(first->holding());
    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_NO_FATAL_FAILURE(expectSaidInUse(window));
        ASSERT_TRUE(window.recoverWithTheLibraryAllowed());
        ASSERT_TRUE(QTest::qWaitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }, test::kHangMs))
            << "the start's recovery never ended";
        // The photo this copy took meanwhile, kept pending by its save.
        const fs::path pending = folder.path() / "pending";
        fs::create_directories(pending);
        ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, (pending / "20240102030405.JPEG").string()),
                  "");

        first.reset();  // the first copy ends
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.shown(QStringLiteral("libraryProblem")); }, test::kHangMs))
            << "the library never opens to the second copy";
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs::is_empty(pending); }, test::kHangMs))
            << "the photo still waits in the pending folder";
        EXPECT_TRUE(QTest::qWaitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }, test::kHangMs));
        auto opened = PhotoLibrary::shared();
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        EXPECT_EQ(opened.value()->countAssets({}).value(), 1);
    }
}

// A second copy's start met the library held; the first copy then ended,
// before the window's first look at the library, which opened it at once
// (no look again was running). The round the start left undone runs then:
// what an older version left at the top of the temporary directory goes
// into the library, and the quit empties the directory, now this copy's.
TEST(SecondCopy, TakesWhatWaitsWhenTheFirstEndsBeforeTheWindowLooks) {
    test::TemporaryDirectory folder;
    const LibraryInFolder library(folder.path());
    const fs::path temporary = folder.path() / "tmp";
    fs::create_directories(temporary);
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, (temporary / "20240102030405.JPEG").string()), "");
    fs::last_write_time(temporary / "20240102030405.JPEG", fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto first = std::make_unique<test::LibraryHeldElsewhere>(library.data());
    ASSERT_TRUE(first->holding());
    {
        NavigationModel navigation(false);
        const QString directory = QString::fromStdString(temporary.string());
        LumoStereoShooterApp app(navigation, std::make_unique<AppShell>(navigation, AppShell::CameraFactory{}, directory),
                                 std::make_unique<AppDelegate>(AppDelegate::Environment{nullptr, directory}));
        app.installPlatformServices();
        auto* desktop = dynamic_cast<LinuxPermissionPlatform*>(&PermissionPlatform::shared());
        ASSERT_NE(desktop, nullptr);
        desktop->setPhotoLibraryAccess(true);
        app.recoverCaptures();
        ASSERT_TRUE(QTest::qWaitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }, test::kHangMs))
            << "the start's recovery never ended";
        ASSERT_TRUE(fs::exists(temporary / "20240102030405.JPEG")) << "taken while the library was held";

        first.reset();  // the first copy ends
        app.shell().checkLibrary();  // the window's first look
        const auto saved = [] {
            auto opened = PhotoLibrary::shared();
            return opened.ok() && opened.value()->countAssets({}).value() == 1;
        };
        EXPECT_TRUE(QTest::qWaitFor(saved, test::kHangMs)) << "what the older version left never went in";
        ASSERT_TRUE(QTest::qWaitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }, test::kHangMs))
            << "the round never ended";
        EXPECT_EQ(app.shell().libraryProblem().toStdString(), "");
        app.appDelegate().applicationWillTerminate();
        MainQueue::install(nullptr);
        setUrlOpener(nullptr);
        desktop->setSettingsPageHandler({});
    }
    EXPECT_TRUE(fs::is_empty(temporary)) << "the quit left the temporary directory to a copy that has ended";
}

// The window never waits for the photo library: with its opening held at
// the start, the start's recovery queued as main queues it, the window
// still draws and a click on the settings button opens the settings.
TEST(SlowLibrary, TheWindowDrawsAndTakesAClickWhileTheLibraryOpens) {
    test::TemporaryDirectory folder;
    const LibraryInFolder library(folder.path());
    {
        test::HeldLibraryOpening held;
        ProblemWindow window(folder.path() / "tmp", true);
        ASSERT_TRUE(window.exposed());
        QMetaObject::invokeMethod(
            &window.app(), [&window] { window.app().recoverCaptures(); }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.entered(); }, test::kHangMs)) << "the library is never opened";

        QSignalSpy swapped(window.window(), &QQuickWindow::frameSwapped);
        window.window()->update();
        EXPECT_TRUE(QTest::qWaitFor([&] { return swapped.count() > 0; }, test::kHangMs)) << "no frame is drawn";
        QQuickItem* settings = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                settings = window.shown(QStringLiteral("settingsButton"));
                return settings && settings->isEnabled();
            },
            test::kHangMs));
        window.settle();
        window.click(settings);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.shown(QStringLiteral("openCameraAtLaunch")); }, test::kHangMs))
            << "the click opens no settings";
        EXPECT_TRUE(held.holding()) << "the window answered only once the library's opening had ended";

        held.release();
        EXPECT_TRUE(QTest::qWaitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }, test::kHangMs))
            << "the start's recovery never ended";
        EXPECT_TRUE(PhotoLibrary::shared().ok());
    }
}

// A photo is held in memory until its file is written: one whose process
// was ended before (a kill while the window said it was saving it) left
// only its empty name and the file its encoder began. The next start says,
// once, that it could not be recovered.
TEST(StartBanner, APhotoEndedBeforeItWasWrittenIsSaidLost) {
    test::TemporaryDirectory folder;
    const LibraryInFolder library(folder.path());
    const fs::path temporary = folder.path() / "tmp";
    fs::create_directories(temporary);
    std::ofstream(temporary / "20240102030405.HEIC", std::ios::binary);
    std::ofstream(temporary / ".20240102030405.HEIC.Ab12Cd", std::ios::binary);
    for (const auto& entry : fs::directory_iterator(temporary))
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    {
        ProblemWindow window(temporary, true);
        ASSERT_TRUE(window.exposed());
        ASSERT_TRUE(window.recoverWithTheLibraryAllowed());
        EXPECT_EQ(window.said(QStringLiteral("libraryProblem")).toStdString(),
                  "A photo being saved when the program was ended could not be recovered");
        ASSERT_TRUE(QTest::qWaitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }, test::kHangMs))
            << "the start's recovery never ended";
        EXPECT_TRUE(fs::is_empty(temporary)) << "what the photo left stays for the next start to say again";
    }
}

// With the library's folder away, or holding none of its files, the pickers
// show none of its photos and movies: what is said in the window says so.
struct AwayCase {
    const char* name;
    bool emptyFolder;
};
void PrintTo(const AwayCase& c, std::ostream* os) { *os << c.name; }

class FolderAway : public ::testing::TestWithParam<AwayCase> {};

TEST_P(FolderAway, WhatIsSaidIsWhatThePickersDo) {
    test::TemporaryDirectory folder;
    const PhotoLibrary::Options options = libraryWithItsFolderAway(folder.path(), GetParam().emptyFolder);
    // An empty disk mounted where the folder held its files: a folder on
    // another filesystem, holding none of them.
    std::optional<test::ScopedBindMount> otherDisk;
    if (GetParam().emptyFolder) {
        fs::create_directories(folder.path() / "other-disk");
        otherDisk.emplace(folder.path() / "other-disk", options.mediaFolder);
        if (!otherDisk->mounted())
            GTEST_SKIP() << "no bind mount allowed here";
    }
    PhotoLibrary::setSharedOptions(options);
    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_TRUE(window.exposed());
        const QString said = window.said(QStringLiteral("libraryProblem"));
        EXPECT_TRUE(said.contains(QStringLiteral("are not shown until"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("listed"))) << said.toStdString();

        ASSERT_TRUE(ProblemWindow::allowTheLibrary());
        window.click(window.shown(QStringLiteral("videoRow")));
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (entry = window.shown(QStringLiteral("menu_spatialAlbum"))); }, test::kHangMs));
        window.click(entry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.shown(QStringLiteral("pickerEmptyText")); }, test::kHangMs))
            << "the spatial album shows none of the library's movies";
        EXPECT_EQ(window.shown(QStringLiteral("pickerCell")), nullptr);
    }
    PhotoLibrary::setSharedOptions({});
}

INSTANTIATE_TEST_SUITE_P(Table, FolderAway,
                         ::testing::Values(AwayCase{"NotThere", false}, AwayCase{"WithoutItsFiles", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo
