#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <memory>
#include <type_traits>
#include <utility>

namespace lumo {

// A follow-up of a future that belongs to an object which may go first: a
// screen's item, a page's model. QFuture::then(context, ...) asserts that
// its context is still alive when the future finishes (a Debug build
// aborts, a Release build drops the call and the chain after it); here the
// follow-up is held by a watcher that is a child of `context`, so it dies
// with it and a late result is simply not delivered.
//
// The follow-up runs on the context's thread with the finished future
// (or with its result, for a future that has one and a follow-up that takes
// it). A future that is cancelled without a result is followed up as
// finished.
class FutureFollowUp {
public:
    FutureFollowUp() = delete;

    // The returned future finishes once the follow-up has run, or at once
    // when the context goes first, so that a chain after it never hangs.
    template <typename T, typename Function>
    static QFuture<void> whenFinished(QFuture<T> future, QObject* context, Function&& followUp) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> done = promise->future();
        if (!context) {
            promise->finish();
            return done;
        }
        auto* watcher = new QFutureWatcher<T>(context);
        QObject::connect(watcher, &QObject::destroyed, [promise] { promise->finish(); });
        QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                         [watcher, promise, followUp = std::forward<Function>(followUp)]() mutable {
                             watcher->deleteLater();
                             const QFuture<T> finished = watcher->future();
                             if constexpr (std::is_invocable_v<Function&, QFuture<T>>) {
                                 followUp(finished);
                             } else if constexpr (!std::is_void_v<T> && std::is_invocable_v<Function&, T>) {
                                 if (finished.isValid() && finished.resultCount() > 0)
                                     followUp(finished.result());
                             } else {
                                 followUp();
                             }
                             promise->finish();
                         });
        watcher->setFuture(std::move(future));
        return done;
    }
};

}  // namespace lumo
