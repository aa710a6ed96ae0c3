#pragma once

#include "download/OnDemandResourceBundle.h"
#include "media/Error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>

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
// staging directory and installs nothing.
class ResourceDownload final : public QObject {
public:
    using ProgressHandler = std::function<void(double fractionCompleted)>;
    using DoneHandler = std::function<void(std::optional<Error> error)>;

    ResourceDownload(OnDemandResourceBundle bundle, std::vector<OnDemandResourceManifest::Resource> resources,
                     ProgressHandler progress, DoneHandler done);
    ~ResourceDownload() override;

    // Starts the transfers; `done` is called once, on this object's thread.
    void start();

private:
    struct Item {
        QString resource;
        OnDemandResourceManifest::File file;
    };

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
