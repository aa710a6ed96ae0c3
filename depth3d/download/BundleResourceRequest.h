#pragma once

#include "download/OnDemandResourceBundle.h"
#include "media/Error.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;

namespace lumo {

// A request for the resources of some tags of a bundle: it downloads what the
// store lacks, on a thread of its own ("ODR download"), and keeps the
// progress of that download: the fraction completed and whether it has
// finished (successfully or not).
//
// Errors carry kErrorDomain and an ErrorCode.
class BundleResourceRequest {
public:
    static constexpr const char* kErrorDomain = "BundleResourceRequest";
    enum class ErrorCode {
        Unset = 0,
        Address = 1,    // no source address, or one that is neither HTTPS nor loopback
        UnknownTag = 2, // a tag the manifest does not have
        Network = 3,    // the transfer failed or was cut
        Http = 4,       // the server answered other than 200
        Integrity = 5,  // wrong size or SHA-256
        Oversize = 6,   // more bytes than pinned: transfer aborted
        Install = 7,    // the store cannot be written
        TimedOut = 8,   // not done within the bundle's download deadline
        Cancelled = 9,  // stopped by cancel()
    };

    using FractionObserver = std::function<void(double fractionCompleted)>;
    using FinishedObserver = std::function<void()>;
    using Completion = std::function<void(std::optional<Error> error)>;
    using StartHandler = std::function<void()>;

    BundleResourceRequest(QSet<QString> tags, OnDemandResourceBundle bundle);
    // Stops a download still running and waits for its thread.
    ~BundleResourceRequest();
    BundleResourceRequest(const BundleResourceRequest&) = delete;
    BundleResourceRequest& operator=(const BundleResourceRequest&) = delete;

    const QSet<QString>& tags() const { return m_tags; }
    const OnDemandResourceBundle& bundle() const { return m_bundle; }

    double fractionCompleted() const;
    bool isFinished() const;
    // The failure of a finished request; nothing while running or on success.
    std::optional<Error> error() const;

    // Observers of the progress, called on the download thread: with each
    // rise of the fraction completed, and once when the request finishes.
    void addObserver(FractionObserver onFraction, FinishedObserver onFinished);

    // Starts the download (once; later calls report the first outcome). The
    // completion runs on the download thread, after the finished observers.
    // `started` runs on the caller's thread just before a transfer starts,
    // never for a request refused at once.
    void beginAccessingResources(Completion completion, StartHandler started = {});

    // From any thread: stops a running download, which then fails with
    // Cancelled and installs nothing. Nothing happens once it has finished.
    void cancel();

private:
    struct State;

    QSet<QString> m_tags;
    OnDemandResourceBundle m_bundle;
    std::shared_ptr<State> m_state;
    std::unique_ptr<QThread> m_thread;
    std::mutex m_startMutex;
};

}  // namespace lumo
