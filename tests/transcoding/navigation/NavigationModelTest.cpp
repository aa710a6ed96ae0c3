/*
 * Checks that the page stack can be changed from another thread while its path is written on the
 * GUI thread. push and pop return a future, so each change is requested first, then waitFor runs
 * GUI events until it is done, and only then is path() read.
 */
#include "navigation/NavigationModel.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <thread>

namespace lumo {
namespace {

// Runs the GUI thread's events until the future is ready.
void waitFor(const QFuture<void>& future) {
    // Blocking on the future would stop this thread from running the very change it waits for.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(NavigationModel, StartsEmptyWithTheGivenRoot) {
    NavigationModel rootCamera(true);
    NavigationModel rootHome(false);
    EXPECT_TRUE(rootCamera.isRootCamera());
    EXPECT_FALSE(rootHome.isRootCamera());
    EXPECT_TRUE(rootCamera.path().isEmpty());
}

TEST(NavigationModel, PushFromAWorkerLandsOnTheGuiThread) {
    NavigationModel model(false);
    QThread* changedOn = nullptr;
    // A direct connection runs the lambda on the emitting thread; a queued one would report the
    // model's thread whoever emitted.
    QObject::connect(&model, &NavigationModel::pathChanged, &model,
                     [&] { changedOn = QThread::currentThread(); }, Qt::DirectConnection);
    QFuture<void> pushed;
    std::thread worker([&] { pushed = model.push(ViewPage::batchVideoTranscoding(std::nullopt, QStringList{"a"})); });
    // The join makes the worker's write to `pushed` visible here, and runs no events.
    worker.join();
    // Nothing is written until the GUI thread runs the change.
    EXPECT_TRUE(model.path().isEmpty());
    waitFor(pushed);
    ASSERT_EQ(model.path().size(), 1);
    EXPECT_EQ(model.path().first(), ViewPage::batchVideoTranscoding(std::nullopt, QStringList{"a"}));
    EXPECT_EQ(changedOn, QCoreApplication::instance()->thread());
}

TEST(NavigationModel, PopRemovesTheTopPageAndDoesNothingWhenEmpty) {
    NavigationModel model(false);
    QSignalSpy changes(&model, &NavigationModel::pathChanged);
    // Even a pop that changes nothing must finish its future, or this wait would not end.
    waitFor(model.pop());
    EXPECT_TRUE(model.path().isEmpty());
    EXPECT_EQ(changes.count(), 0);

    waitFor(model.push(ViewPage::camera()));
    waitFor(model.push(ViewPage::settings()));
    QFuture<void> popped;
    std::thread worker([&] { popped = model.pop(); });
    worker.join();
    waitFor(popped);
    ASSERT_EQ(model.path().size(), 1);
    EXPECT_EQ(model.path().first(), ViewPage::camera());
    EXPECT_EQ(model.pages().size(), 1);
    EXPECT_EQ(model.pages().first().value<ViewPage>().name(), "camera");
}

}  // namespace
}  // namespace lumo
