// The GUI event loop as the lower layers see it: the main queue runs work
// posted from other threads on the GUI thread in order, delayed work when
// due; SIGTERM and SIGINT become a normal quit, and the earlier handlers
// come back when the shell goes.

#include "PermissionsKit/LinuxPermissionPlatform.h"
#include "dispatch/MainQueue.h"
#include "files/UrlHelpers.h"
#include "navigation/NavigationModel.h"
#include "shell/AppDelegate.h"
#include "shell/AppShell.h"
#include "shell/LumoStereoShooterApp.h"
#include "shell/QtMainQueue.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"
#include "shell/TerminationSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

namespace lumo {
namespace {

// The delayed item is posted first yet expected last, so its place shows that the delay was
// honoured and not merely the posting order.
TEST(QtMainQueue, RunsWorkFromOtherThreadsOnTheGuiThreadInOrder) {
    QtMainQueue queue;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> offGuiThread{0};
    QThread* gui = QCoreApplication::instance()->thread();
    std::thread poster([&] {
        queue.asyncAfter(std::chrono::milliseconds(30), [&] {
            std::lock_guard lock(mutex);
            order.push_back(100);
        });
        for (int i = 0; i < 50; ++i) {
            // The index is copied because the loop variable has moved on by the time the work
            // runs; the rest is captured by reference and lives until the test ends.
            queue.async([&, i] {
                if (QThread::currentThread() != gui)
                    ++offGuiThread;
                std::lock_guard lock(mutex);
                order.push_back(i);
            });
        }
    });
    // Joining blocks the GUI thread until all 51 items are posted; the wait below then runs the
    // event loop that carries them out.
    poster.join();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(mutex);
            // 50 immediate items plus the delayed one.
            return order.size() == 51;
        },
        test::kHangMs));
    std::vector<int> expected;
    for (int i = 0; i < 50; ++i)
        expected.push_back(i);
    expected.push_back(100);
    EXPECT_EQ(order, expected) << "delayed work after what was due at once";
    EXPECT_EQ(offGuiThread, 0);
}

TEST(LumoStereoShooterApp, InstallsWhatTheLowerLayersLeaveToIt) {
    test::TemporaryDirectory folder;
    NavigationModel navigation(true);
    LumoStereoShooterApp app(navigation,
                             std::make_unique<AppShell>(navigation, AppShell::CameraFactory{},
                                                        QString::fromStdString(folder.file("tmp"))),
                             std::make_unique<AppDelegate>());
    app.installPlatformServices();

    EXPECT_NE(dynamic_cast<QtMainQueue*>(&MainQueue::shared()), nullptr) << "the main queue posts to the event loop";
    // The permission screens' "settings" leads to the settings page over the home screen, once.
    ASSERT_TRUE(PermissionPlatform::shared().canOpenSettingsPage());
    // Asked twice on purpose: the path checked below must hold a single settings page, not two
    // stacked ones.
    PermissionPlatform::shared().openSettingsPage();
    PermissionPlatform::shared().openSettingsPage();
    EXPECT_FALSE(navigation.isRootCamera());
    EXPECT_EQ(navigation.path(), QList<ViewPage>{ViewPage::settings()});

    // The main queue, URL opener and settings handler are reached through process-wide state,
    // while the app and navigation are locals here, so they are cleared before those locals go and
    // later tests start without them.
    MainQueue::install(nullptr);
    setUrlOpener(nullptr);
    if (auto* desktop = dynamic_cast<LinuxPermissionPlatform*>(&PermissionPlatform::shared()))
        desktop->setSettingsPageHandler({});
}

class TerminationSignal : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignal, BecomesANormalQuit) {
    const int signalNumber = GetParam();
    // Declared outside the block because it is read after the handlers are gone.
    bool quitDuringLoop = false;
    {
        // The end of this block destroys the handlers, which is what must bring the earlier signal
        // action back.
        TerminationSignals handlers;
        ASSERT_TRUE(handlers.isInstalled());
        QSignalSpy received(&handlers, &TerminationSignals::received);
        // With the handlers as context object, the connection ends with them and cannot fire in a
        // later test on the dead local.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &handlers, [&] { quitDuringLoop = true; });
        // The signal arrives while the event loop runs, as it does in the application.
        QMetaObject::invokeMethod(qApp, [signalNumber] { std::raise(signalNumber); }, Qt::QueuedConnection);
        QElapsedTimer timer;
        timer.start();
        // Nothing in the test asks for a quit, so the loop returns only if the signal is turned
        // into one.
        QCoreApplication::exec();
        EXPECT_LT(timer.elapsed(), 5000);
        // Fatal on a mismatch, since the next line reads the first entry.
        ASSERT_EQ(received.count(), 1);
        EXPECT_EQ(received.at(0).at(0).toInt(), signalNumber);
    }
    EXPECT_TRUE(quitDuringLoop) << "the termination steps hang on aboutToQuit";
    // A null new action makes this call only read the current one.
    struct sigaction current = {};
    ::sigaction(signalNumber, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL) << "the earlier handler is back";
}

// The generator turns the parameter into the test name's suffix, so SIGINT runs as
// Signals/TerminationSignal.BecomesANormalQuit/SIGINT.
INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

}  // namespace
}  // namespace lumo
