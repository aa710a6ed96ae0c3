/*
 * Lets worker threads wait for a tag's files and mirrors the download's progress into properties
 * for the GUI. fetchResources() first looks in the store; failing that, it joins the tag's
 * InFlight entry or creates one with a request, blocks until the completion wakes it, and looks in
 * the store again. m_mutex guards the map of entries and the current request, while each entry has
 * its own mutex for its outcome. Progress and downloading have no lock: their changes are posted
 * to the main thread.
 */
#include "download/LumoODRManager.h"

#include "helpers/MainThreadExecutor.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <charconv>
#include <condition_variable>
#include <cstdio>

namespace lumo {

namespace {

// One line on standard output, in the quoted debug form of a text.
void debugLine(const QString& text, const QString& suffix = {}) {
    QString escaped = text;
    // Backslashes are doubled first; in the other order, those added before quotes would be
    // doubled too.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    QString line = u'"' + escaped + u'"';
    if (!suffix.isEmpty())
        line += u' ' + suffix;
    line += u'\n';
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// A double in its shortest exact form, with ".0" for whole numbers.
QString shortestText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // to_chars writes 1.0 as 1, which gets its ".0" back here, while 0.25 and 1e-05 stay as they
    // are. The tests for n and i leave nan and inf alone.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace

// A download that callers of the same tag share.
struct LumoODRManager::InFlight {
    std::shared_ptr<BundleResourceRequest> request;  // of the caller that started it
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<Error> error;

    void finish(std::optional<Error> outcome) {
        {
            std::lock_guard lock(mutex);
            finished = true;
            error = std::move(outcome);
        }
        done.notify_all();
    }
    std::optional<Error> wait() {
        std::unique_lock lock(mutex);
        // The predicate covers a finish() that came before the wait, as with a request refused at
        // once.
        done.wait(lock, [this] { return finished; });
        return error;
    }
};

LumoODRManager::LumoODRManager(QObject* parent) : QObject(parent) {
    // A manager first made on a worker thread would belong to that thread, so it moves to the
    // application's. Qt cannot move an object that has a parent, hence the first test.
    QCoreApplication* application = QCoreApplication::instance();
    if (!parent && application && thread() != application->thread())
        moveToThread(application->thread());
}

LumoODRManager::~LumoODRManager() = default;

LumoODRManager& LumoODRManager::shared() {
    static LumoODRManager* manager = new LumoODRManager;  // kept until the process ends
    return *manager;
}

// The returned pointer keeps the request alive for the caller even if a new download replaces it.
std::shared_ptr<BundleResourceRequest> LumoODRManager::currentRequest() const {
    std::lock_guard lock(m_mutex);
    return m_currentRequest;
}

// A result shorter than fileNames means something is missing: with b absent, the names a, b, c
// give only the path of a.
QStringList LumoODRManager::resolveURLs(const QStringList& fileNames, const OnDemandResourceBundle& bundle) {
    QStringList urls;
    for (const QString& name : fileNames) {
        const std::optional<QString> url = bundle.urlForResource(name);
        if (!url)
            break;
        urls << *url;
    }
    return urls;
}

Result<QStringList> LumoODRManager::fetchResources(const LumoODRBundle& request) {
    const OnDemandResourceBundle bundle = request.bundle ? *request.bundle : OnDemandResourceBundle::main();

    std::shared_ptr<InFlight> shared;
    std::shared_ptr<BundleResourceRequest> resourceRequest;
    {
        // The store check and the registration share one lock, so two callers cannot both start a
        // download for a tag. An empty list of names counts as present.
        std::lock_guard lock(m_mutex);
        const QStringList present = resolveURLs(request.fileNames, bundle);
        if (present.size() == request.fileNames.size()) {
            debugLine(QStringLiteral("ODR资源之前已完整下载"));
            return present;
        }
        // Only the tag is compared: a caller that joins waits for a download made with the first
        // caller's bundle, then looks up its files in its own.
        auto found = m_inFlight.find(request.tag);
        if (found != m_inFlight.end()) {
            shared = found->second;
        } else {
            shared = std::make_shared<InFlight>();
            m_inFlight[request.tag] = shared;
            resourceRequest = std::make_shared<BundleResourceRequest>(QSet<QString>{request.tag}, bundle);
            shared->request = resourceRequest;
            m_currentRequest = resourceRequest;
        }
    }

    if (resourceRequest) {
        QPointer<LumoODRManager> self(this);
        // Weak, because the request's state holds this observer and a strong pointer would make
        // the request keep itself alive.
        std::weak_ptr<BundleResourceRequest> observed = resourceRequest;
        resourceRequest->addObserver(
            [self](double) {
                MainThreadExecutor::post([self] {
                    if (self)
                        self->observeFractionCompleted();
                    else
                        debugLine(QStringLiteral("ODR资源下载进度="), QStringLiteral("nil"));
                });
            },
            [self, observed] {
                MainThreadExecutor::post([self, observed] {
                    // Only the current request's end ends "downloading".
                    if (self && self->currentRequest() == observed.lock())
                        self->setDownloading(false);
                });
            });
        // Posted before the request begins, so that it goes ahead of the finished observer's
        // false.
        MainThreadExecutor::post([self] {
            if (self)
                self->setDownloading(true);
        });
        // Called without m_mutex, since a refused request completes inside this call. The
        // completion holds the entry and the entry holds the request; the request's finish()
        // breaks that ring by emptying its completions.
        resourceRequest->beginAccessingResources([shared](std::optional<Error> error) { shared->finish(error); },
                                                 [] { debugLine(QStringLiteral("开始下载ODR资源")); });
    }

    const std::optional<Error> error = shared->wait();
    // The caller that started the download removes the entry, failed or not, so that a later fetch
    // can try again.
    if (resourceRequest) {
        std::lock_guard lock(m_mutex);
        m_inFlight.erase(request.tag);
    }
    if (error)
        return *error;
    if (resourceRequest)
        debugLine(QStringLiteral("ODR资源下载完成"));
    // The request covers only what the manifest lists under the tag, so other names can still be
    // missing.
    const QStringList urls = resolveURLs(request.fileNames, bundle);
    if (urls.size() != request.fileNames.size())
        return Error{ErrorKind::Io, kErrorDomain, -1, "文件没有下载全"};
    return urls;
}

void LumoODRManager::cancelDownloads() {
    // cancel() only sets a flag, so the lock is held briefly; entries stay until their starters
    // wake and erase them.
    std::lock_guard lock(m_mutex);
    for (const auto& [tag, inFlight] : m_inFlight) {
        if (inFlight->request)
            inFlight->request->cancel();
    }
}

void LumoODRManager::observeFractionCompleted() {
    // Reads the current request and not the observer's value, so a late post from an earlier
    // download cannot bring back its progress. An unchanged fraction emits no signal but still
    // prints a line.
    const std::shared_ptr<BundleResourceRequest> request = currentRequest();
    const double fraction = request ? request->fractionCompleted() : 0.0;
    if (fraction != m_downloadProgress) {
        m_downloadProgress = fraction;
        emit downloadProgressChanged();
    }
    debugLine(QStringLiteral("ODR资源下载进度="), QStringLiteral("Optional(%1)").arg(shortestText(m_downloadProgress)));
}

void LumoODRManager::setDownloading(bool downloading) {
    if (downloading == m_downloading)
        return;
    m_downloading = downloading;
    emit downloadingChanged();
}

}  // namespace lumo
