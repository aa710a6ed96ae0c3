// Follow-ups of futures held by an object that may go first: they run with
// the result while the object lives, never after it went, and the future
// they return always finishes.

#include "helpers/FutureFollowUp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>
#include <QThread>

#include <memory>
#include <optional>

namespace lumo {
namespace {

// Each test gets its own application object, because queued calls need an event loop in the thread
// of the context.
class FutureFollowUpTest : public ::testing::Test {
protected:
    // Delivers what is waiting in the main thread. Handling one event may post another, hence
    // several rounds. Deferred deletions are sent explicitly, since processEvents does not carry
    // them out when no event loop is running.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // QCoreApplication keeps references to argc and argv, so they must outlive it. Members are
    // built in the order of their declaration and destroyed in reverse, so these three have to
    // stay above the application.
    int argc = 1;
    char name[16] = "foundation_test";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
};

TEST_F(FutureFollowUpTest, RunsWithTheResultOnTheContextsThreadOrNotAtAllOnceTheContextWent) {
    struct Case {
        const char* name;
        bool contextGoesFirst;
        bool withResult;
        bool fromAnotherThread;
    };
    // The follow-up is expected to run just in the first two cases. The others lack a result or a
    // living context.
    for (const Case& c : {Case{"result, context alive", false, true, false},
                          Case{"result from a worker, context alive", false, true, true},
                          Case{"cancelled without result, context alive", false, false, false},
                          Case{"context goes before the result", true, true, false},
                          Case{"context goes, result from a worker", true, true, true}}) {
        SCOPED_TRACE(c.name);
        QPromise<std::optional<int>> promise;
        promise.start();
        // Held by pointer so that the context can be destroyed before the promise finishes.
        auto context = std::make_unique<QObject>();
        int calls = 0;
        std::optional<int> seen;
        QThread* ranOn = nullptr;
        // The follow-up writes to locals of this loop pass by reference, so it has to run, or be
        // dropped, before the pass ends. The later settle() calls see to that.
        const QFuture<void> done =
            FutureFollowUp::whenFinished(promise.future(), context.get(), [&](const std::optional<int>& value) {
                ++calls;
                seen = value;
                ranOn = QThread::currentThread();
            });
        settle();
        EXPECT_EQ(calls, 0);
        // The returned future must wait for the promise, even after events have been processed.
        EXPECT_FALSE(done.isFinished());
        if (c.contextGoesFirst)
            context.reset();
        // Finishing without adding a result stands for a cancelled operation. The follow-up would
        // then have no value to receive.
        auto finish = [&] {
            if (c.withResult)
                promise.addResult(std::optional<int>(42));
            promise.finish();
        };
        if (c.fromAnotherThread) {
            std::unique_ptr<QThread> worker(QThread::create(finish));
            worker->start();
            // The worker uses the promise by reference, so it must have ended before the pass goes
            // on. Waiting here blocks the main thread, so a call queued to it can run only in
            // settle() below.
            worker->wait();
        } else {
            finish();
        }
        settle();
        // The returned future finishes even when the follow-up was skipped, so code waiting on it
        // is not left hanging.
        EXPECT_TRUE(done.isFinished());
        if (c.contextGoesFirst || !c.withResult) {
            EXPECT_EQ(calls, 0);
        } else {
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(seen, std::optional<int>(42));
            // The call belongs in the thread of the context, even when a worker finished the
            // promise.
            EXPECT_EQ(ranOn, application.thread());
        }
    }
}

TEST_F(FutureFollowUpTest, AFollowUpTakingTheFutureSeesItFinishedAndNoContextMeansNoCall) {
    QPromise<int> promise;
    promise.start();
    QObject context;
    bool sawFinished = false;
    // A follow-up can take the future itself instead of its value. result() would block on an
    // unfinished future, so isFinished() is tested first.
    FutureFollowUp::whenFinished(promise.future(), &context,
                                 [&](QFuture<int> future) { sawFinished = future.isFinished() && future.result() == 7; });
    promise.addResult(7);
    promise.finish();
    settle();
    EXPECT_TRUE(sawFinished);

    bool called = false;
    // A default-constructed QFuture already counts as finished, so the null context is handled at
    // once. The follow-up is skipped and the returned future still finishes.
    const QFuture<void> done = FutureFollowUp::whenFinished(QFuture<int>(), nullptr, [&] { called = true; });
    settle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(done.isFinished());
}

}  // namespace
}  // namespace lumo
