/*
 * Downloads what the store lacks for a set of tags and hands the outcome to whoever asked.
 * beginAccessingResources() settles refusals on the caller's thread; otherwise it gives a
 * ResourceDownload to a new thread, whose callbacks write into State. The request and those
 * callbacks share State, so it outlives the request when need be. Its mutex guards the results and
 * the lists and is released while callbacks run, whereas cancellation reaches the download through
 * an atomic flag.
 */
#include "download/BundleResourceRequest.h"

#include "download/ResourceDownload.h"

#include <QThread>

#include <atomic>

namespace lumo {

struct BundleResourceRequest::State {
    // Set by cancel() and the destructor and read through the download's callback, without the
    // mutex.
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    double fraction = 0;
    bool started = false;
    bool finished = false;
    std::optional<Error> error;
    std::vector<std::pair<FractionObserver, FinishedObserver>> observers;
    std::vector<Completion> completions;

    // Copied so that observers run without the mutex: they may call fractionCompleted() or
    // addObserver(), which lock it again.
    std::vector<std::pair<FractionObserver, FinishedObserver>> observersCopy() {
        std::lock_guard lock(mutex);
        return observers;
    }

    void setFraction(double value) {
        {
            std::lock_guard lock(mutex);
            fraction = value;
        }
        for (auto& [onFraction, onFinished] : observersCopy()) {
            if (onFraction)
                onFraction(value);
        }
    }

    // The flag is set and the waiting completions are taken under one lock, so a concurrent
    // beginAccessingResources() has either queued its completion in time or sees the flag and
    // answers it itself. Observers run before completions, and both already find isFinished()
    // true.
    void finish(std::optional<Error> failure) {
        std::vector<Completion> waiting;
        {
            std::lock_guard lock(mutex);
            finished = true;
            error = std::move(failure);
            waiting.swap(completions);
        }
        for (auto& [onFraction, onFinished] : observersCopy()) {
            if (onFinished)
                onFinished();
        }
        std::optional<Error> outcome;
        {
            std::lock_guard lock(mutex);
            outcome = error;
        }
        for (Completion& completion : waiting)
            completion(outcome);
    }
};

namespace {

Error failure(BundleResourceRequest::ErrorCode code, ErrorKind kind, const QString& description) {
    return Error{kind, BundleResourceRequest::kErrorDomain, int64_t(code), description.toStdString()};
}

}  // namespace

BundleResourceRequest::BundleResourceRequest(QSet<QString> tags, OnDemandResourceBundle bundle)
    : m_tags(std::move(tags)), m_bundle(std::move(bundle)), m_state(std::make_shared<State>()) {}

// Without a thread, no download was set up and there is nothing to stop. Otherwise the flag is set
// before the wait, so that a running transfer can end early.
BundleResourceRequest::~BundleResourceRequest() {
    if (!m_thread)
        return;
    m_state->cancelled = true;
    m_thread->quit();
    if (QThread::currentThread() == m_thread.get()) {
        // Let go from the download's own thread (a completion held the last
        // reference): it cannot wait for itself. It ends once this returns
        // to its loop, and the thread that made it deletes it then.
        QThread* thread = m_thread.release();
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        return;
    }
    m_thread->wait();
}

double BundleResourceRequest::fractionCompleted() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->fraction;
}

bool BundleResourceRequest::isFinished() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->finished;
}

std::optional<Error> BundleResourceRequest::error() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->error;
}

// An observer added late is not told of earlier progress, nor of a finish that has already
// happened.
void BundleResourceRequest::addObserver(FractionObserver onFraction, FinishedObserver onFinished) {
    std::lock_guard lock(m_state->mutex);
    m_state->observers.emplace_back(std::move(onFraction), std::move(onFinished));
}

void BundleResourceRequest::cancel() { m_state->cancelled = true; }

void BundleResourceRequest::beginAccessingResources(Completion completion, StartHandler started) {
    // Held to the end, so a second caller gets in only after the first has started its thread or
    // been refused.
    std::lock_guard start(m_startMutex);
    {
        std::unique_lock lock(m_state->mutex);
        if (m_state->finished) {
            std::optional<Error> outcome = m_state->error;
            // Unlocked first because the completion may query this request; here it runs on the
            // caller's thread.
            lock.unlock();
            completion(outcome);
            return;
        }
        // Queued before the test below, so that a caller joining a running download is answered by
        // its finish().
        m_state->completions.push_back(std::move(completion));
        if (m_state->started)
            return;
        m_state->started = true;
    }

    // What to fetch: the resources of every tag that the store lacks.
    std::vector<OnDemandResourceManifest::Resource> missing;
    // An unknown tag is refused before the address is looked at. urlForResource() also checks the
    // contents of pinned resources, so a damaged one is listed like an absent one.
    for (const QString& tag : m_tags) {
        if (!m_bundle.manifest().hasTag(tag)) {
            m_state->finish(failure(ErrorCode::UnknownTag, ErrorKind::Unsupported,
                                    QStringLiteral("The tag \"%1\" is not in the application's manifest").arg(tag)));
            return;
        }
        for (const OnDemandResourceManifest::Resource& resource : m_bundle.manifest().resources(tag)) {
            if (!m_bundle.urlForResource(resource.name))
                missing.push_back(resource);
        }
    }

    // The address must pass even when nothing is missing. The message leaves out any user name and
    // password in it.
    if (!OnDemandResourceBundle::isAllowedSource(m_bundle.sourceUrl())) {
        m_state->finish(failure(ErrorCode::Address, ErrorKind::InvalidInput,
                                m_bundle.sourceUrl().isEmpty()
                                    ? QStringLiteral("No address is set for on-demand resources")
                                    : QStringLiteral("Refused the address \"%1\": only HTTPS (or loopback) is used")
                                          .arg(m_bundle.sourceUrl().toString(QUrl::RemoveUserInfo))));
        return;
    }
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("ODR download"));
    std::shared_ptr<State> state = m_state;
    QThread* thread = m_thread.get();
    // The callbacks hold the state and not the request, which may be destroyed before them. This
    // quit() follows finish(), so the completions have returned before it ends the loop.
    auto* download = new ResourceDownload(
        m_bundle, std::move(missing), [state](double fraction) { state->setFraction(fraction); },
        [state, thread](std::optional<Error> error) {
            state->finish(std::move(error));
            thread->quit();
        },
        [state] { return state->cancelled.load(); });
    download->moveToThread(thread);
    QObject::connect(thread, &QThread::started, download, &ResourceDownload::start);
    // Deferred deletions still run after the finished signal, so the download is deleted in its
    // own thread.
    QObject::connect(thread, &QThread::finished, download, &QObject::deleteLater);
    if (started)
        started();
    thread->start();
}

}  // namespace lumo
