// The application starts whatever state its photo library is in: a library
// that cannot be opened is said in the window, over a home screen that still
// works, and the index and the media are left as they are.

#include "dispatch/MainQueue.h"
#include "files/UrlHelpers.h"
#include "PermissionsKit/LinuxPermissionPlatform.h"
#include "navigation/NavigationModel.h"
#include "photos/LibraryLock.h"
#include "photos/PhotoLibrary.h"
#include "shell/AppDelegate.h"
#include "shell/AppShell.h"
#include "shell/LumoStereoShooterApp.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"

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
        NavigationModel navigation(false);
        LumoStereoShooterApp app(navigation,
                                 std::make_unique<AppShell>(navigation, AppShell::CameraFactory{},
                                                            QString::fromStdString(folder.file("tmp"))),
                                 std::make_unique<AppDelegate>());
        app.installPlatformServices();
        QQmlApplicationEngine engine;
        QString error;
        QQuickWindow* window = app.loadWindow(engine, &error);
        ASSERT_NE(window, nullptr) << error.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        auto* banner = window->findChild<QQuickItem*>(QStringLiteral("libraryProblem"));
        ASSERT_NE(banner, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 10000)) << "nothing is said in the window";
        auto* text = banner->findChild<QQuickItem*>(QStringLiteral("libraryProblemText"));
        ASSERT_NE(text, nullptr);
        const QString said = text->property("text").toString();
        EXPECT_TRUE(said.startsWith(QStringLiteral("The photo library cannot be opened: "))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.said))) << said.toStdString();

        // What the user sees: the banner's colour where it sits, over a home screen.
        QTest::qWait(100);
        const QImage frame = window->grabWindow();
        const QPointF centre = banner->mapToScene(QPointF(banner->width() / 2, 6)) * window->devicePixelRatio();
        EXPECT_EQ(frame.pixelColor(centre.toPoint()), QColor(QStringLiteral("#D0302C")));
        auto* loader = window->findChild<QQuickItem*>(QStringLiteral("rootLoader"));
        ASSERT_NE(loader, nullptr);
        EXPECT_NE(loader->findChild<QQuickItem*>(QStringLiteral("homeScreen")), nullptr) << "the home screen is up";

        MainQueue::install(nullptr);
        setUrlOpener(nullptr);
        if (auto* desktop = dynamic_cast<LinuxPermissionPlatform*>(&PermissionPlatform::shared()))
            desktop->setSettingsPageHandler({});
    }
    PhotoLibrary::setSharedOptions({});
    EXPECT_EQ(test::readFileBytes(photo.string()), photoBytes) << "the media stay";
    if (c.emptyIndex)
        EXPECT_EQ(fs::file_size(index), 0u) << "the refused index is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Table, LibraryProblem,
                         ::testing::Values(ProblemCase{"EmptyIndex", true, "is empty"},
                                           ProblemCase{"HeldByAnotherProcess", false, "in use by another process"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo
