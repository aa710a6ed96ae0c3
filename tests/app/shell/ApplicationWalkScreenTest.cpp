// A walk through the running application from its home screen: spatial
// capture opens the camera page, which shows the synthetic camera's frames
// and whose Back comes home again; the files action with three generated
// movies opens the batch page, which imports them. Runs once the home
// screen is part of the application.

#include "app/support/ShellWindow.h"
#include "device/Device.h"
#include "preview/CameraPreviewView.h"
#include "preview/SampleBufferDisplayLayer.h"
#include "preview/SpatialPreviewView.h"
#include "shell/PageEntry.h"
#include "support/RawVideoMovies.h"
#include "ui/support/FakePermissionPlatform.h"

#include <gtest/gtest.h>

#include <QTest>

namespace lumo {
namespace {

using test::ShellWindow;

// Drives the whole application window through its home screen and checks which page ends up on
// top. The fixture fixes the device model, the permissions and the shared navigation before it
// builds the window, since all of these outlive a single test. Each test then starts an action by
// name on the home screen's model and waits for the page stack, the navigation path or a property
// to follow. Without the home screen resource, SetUp fails before it has changed anything.
bool hasHomeScreen() { return AppShell::hasResource(QUrl(QString::fromLatin1(AppShell::kHomeScreenUrl))); }

// The home screen on a model with full stereo capture, every permission granted.
class Walk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hasHomeScreen()) << "the home screen is missing from the build";
        // The override belongs to the process, so the earlier value is kept here for TearDown to
        // put back.
        m_previousMachine = Device::machineIdentifierOverride();
        Device::setMachineIdentifierOverride(QStringLiteral("iPhone16,2"));
        m_permissions->cameraState = PermissionPlatform::authorizedState;
        m_permissions->photoLibraryState = PermissionPlatform::authorizedState;
        m_permissions->recordState = PermissionPlatform::recordPermissionGranted;
        // Navigation is shared by the process too; it is cleared before the window is made, so the
        // window starts at the home screen whatever ran before.
        NavigationModel::shared().setIsRootCamera(false);
        NavigationModel::shared().setPath({});
        m_window = std::make_unique<ShellWindow>(ShellWindow::Options{false, true, true});
        ASSERT_TRUE(m_window->ok()) << m_window->errors().toStdString();
        m_home = m_window->topPage();
        ASSERT_NE(m_home, nullptr);
        ASSERT_EQ(m_home->objectName(), "homeScreen");
        m_homeModel = m_home->property("model").value<QObject*>();
        ASSERT_NE(m_homeModel, nullptr);
    }
    void TearDown() override {
        // The window goes first, so that clearing the path no longer moves its pages.
        m_window.reset();
        NavigationModel::shared().setPath({});
        // TearDown also runs after a failed SetUp. Without the home screen m_previousMachine was
        // never filled, and restoring it would overwrite the override with nothing.
        if (hasHomeScreen())
            Device::setMachineIdentifierOverride(m_previousMachine);
    }

    // Calls an action of the home screen's model.
    void homeAction(const char* method, QGenericArgument argument = QGenericArgument()) {
        // Fails when the model has no method of this name and argument types. The assertion leaves
        // only this helper; the calling test goes on.
        ASSERT_TRUE(QMetaObject::invokeMethod(m_homeModel, method, argument)) << method;
    }
    bool topIs(const char* objectName) {
        return ShellWindow::waitFor([&] {
            return m_window->topPage() && m_window->topPage()->objectName() == QLatin1String(objectName);
        });
    }

    test::ScopedFakePlatform m_permissions;
    std::optional<QString> m_previousMachine;
    std::unique_ptr<ShellWindow> m_window;
    // Becomes null if the page is destroyed, so the later comparison with the top page cannot
    // match a new page at the same address.
    QPointer<QQuickItem> m_home;
    QObject* m_homeModel = nullptr;
};

TEST_F(Walk, SpatialCaptureOpensTheCameraAndBackComesHome) {
    // The tap may bring up an overlay first; completing it lets both paths reach the camera.
    homeAction("captureTapped");
    if (m_homeModel->property("showsOverlay").toBool())
        homeAction("overlayCompleted", Q_ARG(bool, true));
    ASSERT_TRUE(topIs("cameraPage")) << "spatial capture opens the camera page";
    ASSERT_EQ(m_window->cameraViews().size(), 1u);
    // Tracks the view without owning it, to see it destroyed after Back.
    QPointer<CameraView> camera = m_window->cameraViews().front();

    auto* preview = m_window->topPage()->findChild<CameraPreviewView*>(QStringLiteral("preview"));
    ASSERT_NE(preview, nullptr);
    const auto& layer = *preview->previewView()->displayLayer();
    EXPECT_TRUE(ShellWindow::waitFor([&] { return layer.shownFrameCount() >= 3; }))
        << "the synthetic camera's frames reach the preview";
    EXPECT_EQ(m_window->runningCaptures(), 1);
    m_window->grab(QStringLiteral("shell-walk-camera"));

    QQuickItem* back = m_window->topPage()->findChild<QQuickItem*>(QStringLiteral("cameraBack"));
    ASSERT_NE(back, nullptr);
    // The click takes window coordinates: a 44 by 44 button at (10, 20) has its centre at (22, 22)
    // in itself and (32, 42) in the scene.
    const QPointF centre = back->mapToScene(QPointF(back->width() / 2, back->height() / 2));
    QTest::mouseClick(m_window->window(), Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(topIs("homeScreen"));
    EXPECT_EQ(m_window->topPage(), m_home.data()) << "the same home screen, not a new one";
    EXPECT_EQ(NavigationModel::shared().depth(), 0);
    // Waited for, because the home screen can be on top before the old page is destroyed.
    EXPECT_TRUE(ShellWindow::waitFor([&] { return camera.isNull(); })) << "the camera page went with its page";
    m_window->grab(QStringLiteral("shell-walk-home-again"));
}

TEST_F(Walk, FilesOpenTheBatchPageWithThreeMovies) {
    ASSERT_TRUE(AppShell::hasResource(QUrl(QString::fromLatin1(PageEntry::kTranscodingListUrl))))
        << "the batch page is missing from the build";
    QList<QUrl> movies;
    for (int i = 0; i < 3; ++i) {
        const std::string path = m_window->folder().file("movie-" + std::to_string(i) + ".mov");
        test::RawVideoMovieOptions options;
        options.width = 320;
        options.height = 180;
        options.frameCount = 15;
        options.encoder = "libx265";
        options.tag = "hvc1";
        const std::string failure = test::makeRawVideoMovie(path, options);
        ASSERT_TRUE(failure.empty()) << failure;
        movies << QUrl::fromLocalFile(QString::fromStdString(path));
    }

    // The files action opens the file dialog; the three movies come back from it.
    homeAction("filePick", Q_ARG(bool, true));
    QObject* dialog = m_home->findChild<QObject*>(QStringLiteral("homeFileDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(ShellWindow::waitFor([&] { return dialog->property("visible").toBool(); }));
    // No file is chosen in the dialog: it is closed, and the URLs go straight to the model.
    QMetaObject::invokeMethod(dialog, "close");
    homeAction("filesImported", Q_ARG(QList<QUrl>, movies));
    // The wait also guards constFirst below, which needs a path that is not empty.
    ASSERT_TRUE(ShellWindow::waitFor([&] { return NavigationModel::shared().depth() == 1; }));
    const ViewPage page = NavigationModel::shared().path().constFirst();
    EXPECT_EQ(page.pageCase(), ViewPage::Case::batchVideoTranscoding);
    QQuickItem* batch = m_window->topPage();
    ASSERT_NE(batch, nullptr);
    // List equality checks the order of the movies as well as their number.
    EXPECT_EQ(batch->property("inputFileURLs").value<QList<QUrl>>(), movies);
    auto* listModel = batch->property("listModel").value<QObject*>();
    ASSERT_NE(listModel, nullptr);
    EXPECT_TRUE(ShellWindow::waitFor([&] { return listModel->property("count").toInt() == 3; }))
        << "the batch page imports the three movies";
    m_window->grab(QStringLiteral("shell-walk-batch"));
}

}  // namespace
}  // namespace lumo
