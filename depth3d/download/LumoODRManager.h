#pragma once

#include "download/BundleResourceRequest.h"
#include "download/LumoODRBundle.h"
#include "media/Error.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lumo {

// Fetches the on-demand resources of a tag and reports the download to the
// screens. fetchResources blocks its caller (a worker thread) until the
// resources are there; the download itself runs on the request's thread.
//
// Observable state: currentRequest (the last download's request, kept after
// it ends), downloadProgress (0 to 1, written on the GUI thread, keeping its
// last value) and downloading (true from the start of a download until it
// ends, successfully or not, also written on the GUI thread).
class LumoODRManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(bool downloading READ isDownloading NOTIFY downloadingChanged)

public:
    static constexpr const char* kErrorDomain = "LumoODRManager";

    explicit LumoODRManager(QObject* parent = nullptr);
    ~LumoODRManager() override;

    // The one manager of the application, made on first use.
    static LumoODRManager& shared();

    std::shared_ptr<BundleResourceRequest> currentRequest() const;
    double downloadProgress() const { return m_downloadProgress; }
    bool isDownloading() const { return m_downloading; }

    // The paths of the bundle's files, in the order of fileNames. Present
    // files need no request; otherwise one download fetches the tag (callers
    // fetching the same tag meanwhile wait for that download instead of
    // starting another). The request's error is passed on; files still
    // missing afterwards fail with kErrorDomain, -1, "文件没有下载全".
    Result<QStringList> fetchResources(const LumoODRBundle& bundle);

    // From any thread: stops the running downloads; their fetches fail with
    // the request's Cancelled error.
    void cancelDownloads();

    // The paths of the leading names the bundle holds, stopping at the first
    // it does not.
    static QStringList resolveURLs(const QStringList& fileNames, const OnDemandResourceBundle& bundle);

signals:
    void downloadProgressChanged();
    void downloadingChanged();

private:
    struct InFlight;

    // The progress callback: on the GUI thread, downloadProgress takes the
    // current request's fraction completed.
    void observeFractionCompleted();
    void setDownloading(bool downloading);

    mutable std::mutex m_mutex;
    std::shared_ptr<BundleResourceRequest> m_currentRequest;
    std::map<QString, std::shared_ptr<InFlight>> m_inFlight;  // by tag
    double m_downloadProgress = 0;
    bool m_downloading = false;
};

}  // namespace lumo
