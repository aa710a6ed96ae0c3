#pragma once

#include "download/OnDemandResourceBundle.h"
#include "media/Error.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace lumo {

// One download of a bundle's missing resources, run on the thread it lives
// on (which needs an event loop). Files are fetched one after another into
// a staging directory inside the store, each checked against its pinned size
// (more bytes abort the transfer) and SHA-256; only when every file is good
// is each resource directory renamed into place. Any failure removes the
// staging directory and installs nothing; so do the bundle's download
// deadline running out and a cancellation. Staging directories that a
// download killed half-way left in the store are removed before the next
// one starts.
class ResourceDownload final : public QObject {
public:
    using ProgressHandler = std::function<void(double fractionCompleted)>;
    using DoneHandler = std::function<void(std::optional<Error> error)>;
    // Asked from this object's thread, a few times a second.
    using CancelCheck = std::function<bool()>;

    // The prefix of the staging directories in the store.
    static constexpr const char* kStagingPrefix = ".download-";

    ResourceDownload(OnDemandResourceBundle bundle, std::vector<OnDemandResourceManifest::Resource> resources,
                     ProgressHandler progress, DoneHandler done, CancelCheck isCancelled = {});
    ~ResourceDownload() override;

    // Starts the transfers; `done` is called once, on this object's thread.
    void start();

private:
    struct Item {
        QString resource;
        OnDemandResourceManifest::File file;
    };

    // Removes the staging directories in the store that no download of this
    // process is using: what a killed download left behind.
    void clearLeftovers();
    void releaseStaging();
    // Every few hundred milliseconds: the deadline and the cancellation.
    void watch();
    void startNext();
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void reportProgress();
    void install();
    void fail(Error error);
    void finish(std::optional<Error> error);

    OnDemandResourceBundle m_bundle;
    std::vector<OnDemandResourceManifest::Resource> m_resources;
    std::vector<Item> m_items;
    ProgressHandler m_progress;
    DoneHandler m_done;
    CancelCheck m_isCancelled;
    QTimer m_watch{this};  // a child, so it moves to the download thread with this object
    QElapsedTimer m_clock;

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QTemporaryDir> m_staging;
    QFile m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    size_t m_index = 0;
    int64_t m_totalBytes = 0;
    int64_t m_doneBytes = 0;
    int64_t m_receivedBytes = 0;
    double m_reportedFraction = -1;
    bool m_finished = false;
};

}  // namespace lumo
