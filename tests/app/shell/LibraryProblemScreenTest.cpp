// The application starts whatever state its photo library is in: a library
// that cannot be opened is said in the window, over a home screen that still
// works, and the index and the media are left as they are. Settings the
// file does not take are said there too, not only in the log.

#include "dispatch/MainQueue.h"
#include "files/StandardPaths.h"
#include "files/UrlHelpers.h"
#include "PermissionsKit/LinuxPermissionPlatform.h"
#include "navigation/NavigationModel.h"
#include "library/PhotoLibraryStorage.h"
#include "photos/LibraryLock.h"
#include "photos/PhotoLibrary.h"
#include "shell/AppDelegate.h"
#include "shell/AppShell.h"
#include "shell/LumoStereoShooterApp.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Another process holding the library's lock until the object goes.
class OtherProcessHolding {
public:
    explicit OtherProcessHolding(const fs::path& folder) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            const int fd = ::open((folder / LibraryLock::kFileName).c_str(), O_RDWR | O_CREAT, 0644);
            const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
            (void)!::write(ready[1], held ? "y" : "n", 1);
            ::pause();
            ::_exit(0);
        }
        char answer = 0;
        m_holding = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~OtherProcessHolding() {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }
    bool holding() const { return m_holding; }

private:
    pid_t m_child = -1;
    bool m_holding = false;
};

// The application's window as main makes it, over a home screen; what it
// says in the banner `banner` (its text item `banner` + "Text") is checked
// where a user sees it: its colour on screen and its words.
class ProblemWindow {
public:
    explicit ProblemWindow(const fs::path& temporary)
        : m_app(m_navigation,
                std::make_unique<AppShell>(m_navigation, AppShell::CameraFactory{},
                                           QString::fromStdString(temporary.string())),
                std::make_unique<AppDelegate>()) {
        m_app.installPlatformServices();
        QString error;
        m_window = m_app.loadWindow(m_engine, &error);
        m_error = error.toStdString();
    }
    ~ProblemWindow() {
        MainQueue::install(nullptr);
        setUrlOpener(nullptr);
        if (auto* desktop = dynamic_cast<LinuxPermissionPlatform*>(&PermissionPlatform::shared()))
            desktop->setSettingsPageHandler({});
    }
    QQuickWindow* window() const { return m_window; }
    LumoStereoShooterApp& app() { return m_app; }
    const std::string& error() const { return m_error; }

    // The banner's words once it shows, over the home screen.
    QString said(const QString& banner) const {
        auto* item = m_window->findChild<QQuickItem*>(banner);
        EXPECT_NE(item, nullptr) << banner.toStdString();
        if (!item)
            return {};
        if (!QTest::qWaitFor([&] { return item->isVisible(); }, 10000)) {
            ADD_FAILURE() << "nothing is said in the window";
            return {};
        }
        QTest::qWait(100);
        const QImage frame = m_window->grabWindow();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, 6)) * m_window->devicePixelRatio();
        EXPECT_EQ(frame.pixelColor(centre.toPoint()), QColor(QStringLiteral("#D0302C")));
        auto* loader = m_window->findChild<QQuickItem*>(QStringLiteral("rootLoader"));
        EXPECT_TRUE(loader && loader->findChild<QQuickItem*>(QStringLiteral("homeScreen"))) << "the home screen is up";
        auto* text = item->findChild<QQuickItem*>(banner + QStringLiteral("Text"));
        EXPECT_NE(text, nullptr);
        return text ? text->property("text").toString() : QString();
    }

    // The first item named `objectName` that shows, popups included.
    QQuickItem* shown(const QString& objectName) const { return shownIn(m_window->contentItem(), objectName); }

    void click(QQuickItem* item) const {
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
    LumoStereoShooterApp m_app;
    QQmlApplicationEngine m_engine;
    QQuickWindow* m_window = nullptr;
    std::string m_error;
};

struct ProblemCase {
    const char* name;
    bool emptyIndex;  // else another process holds the library
    const char* said;
};

class LibraryProblem : public ::testing::TestWithParam<ProblemCase> {};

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
    std::unique_ptr<OtherProcessHolding> other;
    if (c.emptyIndex) {
        std::ofstream{index};
    } else {
        other = std::make_unique<OtherProcessHolding>(data);
        ASSERT_TRUE(other->holding());
    }
    PhotoLibrary::Options options;
    options.folder = data.string();
    options.mediaFolder = media.string();
    PhotoLibrary::setSharedOptions(options);

    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_NE(window.window(), nullptr) << window.error();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
        const QString said = window.said(QStringLiteral("libraryProblem"));
        EXPECT_TRUE(said.startsWith(QStringLiteral("The photo library cannot be opened: "))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.said))) << said.toStdString();
    }
    PhotoLibrary::setSharedOptions({});
    EXPECT_EQ(test::readFileBytes(photo.string()), photoBytes) << "the media stay";
    if (c.emptyIndex) {
        EXPECT_EQ(fs::file_size(index), 0u) << "the refused index is left as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LibraryProblem,
                         ::testing::Values(ProblemCase{"EmptyIndex", true, "is empty"},
                                           ProblemCase{"HeldByAnotherProcess", false, "in use by another process"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The media folder away (a disk not mounted) at start: said in the window,
// and the rows stay for when it is back.
TEST(MediaFolderProblem, AFolderAwayIsSaidInTheWindowAndItsRowsStay) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options;
    options.folder = (folder.path() / "data").string();
    options.mediaFolder = (folder.path() / "Pictures" / "Lumo Stereo Shooter").string();
    std::string identifier;
    {
        auto library = PhotoLibrary::open(options);
        ASSERT_TRUE(library.ok()) << library.error().description;
        const std::string photo = (folder.path() / "20240102030405.JPG").string();
        ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, photo), "");
        AssetCreationRequest request;
        request.resourceType = AssetResourceType::photo;
        request.filePath = photo;
        request.shouldMoveFile = true;
        auto created = library.value()->createAsset(request);
        ASSERT_TRUE(created.ok()) << created.error().description;
        identifier = created.value();
    }
    fs::rename(options.mediaFolder, folder.path() / "away");
    options.syncInBackground = true;
    PhotoLibrary::setSharedOptions(options);
    {
        ProblemWindow window(folder.path() / "tmp");
        ASSERT_NE(window.window(), nullptr) << window.error();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
        const QString said = window.said(QStringLiteral("libraryProblem"));
        EXPECT_TRUE(said.contains(QString::fromStdString(options.mediaFolder) + QStringLiteral(" is not there")))
            << said.toStdString();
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
// was said still shows: the spatial album's cells start below it, where they
// can be seen and tapped.
TEST(MediaFolderProblem, WhatIsSaidLeavesThePickersCellsInView) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options;
    options.folder = (folder.path() / "data").string();
    options.mediaFolder = (folder.path() / "Pictures" / "Lumo Stereo Shooter").string();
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
        ASSERT_NE(window.window(), nullptr) << window.error();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
        ASSERT_TRUE(window.said(QStringLiteral("libraryProblem")).contains(QStringLiteral(" is not there")));
        fs::rename(away, options.mediaFolder);
        auto* desktop = dynamic_cast<LinuxPermissionPlatform*>(&PermissionPlatform::shared());
        ASSERT_NE(desktop, nullptr);
        desktop->setPhotoLibraryAccess(true);

        QQuickItem* row = window.shown(QStringLiteral("videoRow"));
        ASSERT_NE(row, nullptr);
        window.click(row);
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (entry = window.shown(QStringLiteral("menu_spatialAlbum"))); }, 5000));
        window.click(entry);
        QQuickItem* cell = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (cell = window.shown(QStringLiteral("pickerCell"))); }, 10000))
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

// Kept frames an earlier run left whose movie cannot be made: the start
// says so in the window, with where the frames wait.
TEST(RecordingProblem, KeptFramesWhoseMovieCannotBeMadeAreSaidInTheWindow) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options;
    options.folder = (folder.path() / "data").string();
    options.mediaFolder = (folder.path() / "Pictures" / "Lumo Stereo Shooter").string();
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
        ASSERT_NE(window.window(), nullptr) << window.error();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
        auto* desktop = dynamic_cast<LinuxPermissionPlatform*>(&PermissionPlatform::shared());
        ASSERT_NE(desktop, nullptr);
        desktop->setPhotoLibraryAccess(true);
        window.app().recoverCaptures();
        const QString said = window.said(QStringLiteral("libraryProblem"));
        EXPECT_TRUE(said.startsWith(QStringLiteral("A recording left by an earlier run: Its movie cannot be made: ")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromStdString((pending / "20240102030405.MOV.frames").string())))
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
        ASSERT_NE(window.window(), nullptr) << window.error();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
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
        EXPECT_TRUE(QTest::qWaitFor([&] { return !banner->isVisible(); }, 5000));
    }
    std::error_code ignored;
    if (fs::is_directory(file))
        fs::remove(file, ignored);
}

}  // namespace
}  // namespace lumo
