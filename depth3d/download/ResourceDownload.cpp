/*
 * Fetches files one at a time into a staging directory, checks each against its pinned size and
 * digest, and renames the finished resource directories into the store. start() prepares the
 * staging directory and startNext() sends a request; the reply's signals drive onMetaData(),
 * onReadyRead() and onFinished(), which calls startNext() again until the last file leads to
 * install(). A timer runs watch() beside this to end the run early. Errors go through fail() once
 * the staging directory exists, and finish() makes the single done call. Downloads in one process
 * share a mutex-guarded set of the staging paths in use.
 */
#include "download/ResourceDownload.h"

#include "download/BundleResourceRequest.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>

#include <mutex>

namespace lumo {

namespace {

// Qt applies this to a transfer that moves no bytes for that long, so a slow but steady file may
// take longer; the whole run is bounded by the deadline in watch().
constexpr int kTransferTimeoutMs = 30000;
constexpr int kMaxRedirects = 5;
constexpr int kWatchIntervalMs = 100;

// The staging directories of the downloads running in this process.
std::mutex liveStagingMutex;
// The caller must hold liveStagingMutex for as long as it uses the returned reference.
QSet<QString>& liveStaging() {
    static QSet<QString> paths;
    return paths;
}

Error requestError(BundleResourceRequest::ErrorCode code, ErrorKind kind, const QString& description) {
    return Error{kind, BundleResourceRequest::kErrorDomain, int64_t(code), description.toStdString()};
}

}  // namespace

ResourceDownload::ResourceDownload(OnDemandResourceBundle bundle,
                                   std::vector<OnDemandResourceManifest::Resource> resources,
                                   ProgressHandler progress, DoneHandler done, CancelCheck isCancelled)
    : m_bundle(std::move(bundle)),
      m_resources(std::move(resources)),
      m_progress(std::move(progress)),
      m_done(std::move(done)),
      m_isCancelled(std::move(isCancelled)) {
    // Flattens the resources into one list in their given order, so that a single index walks all
    // the files. The sum is the divisor for progress: files of 300 and 700 bytes give a total of
    // 1000.
    for (const OnDemandResourceManifest::Resource& resource : m_resources) {
        for (const OnDemandResourceManifest::File& file : resource.files) {
            m_items.push_back(Item{resource.name, file});
            m_totalBytes += file.size;
        }
    }
}

ResourceDownload::~ResourceDownload() {
    if (m_reply) {
        // Disconnected first because abort() emits finished() at once, which would run
        // onFinished() on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    // Closed before the directory is removed, since some platforms refuse to delete an open file.
    m_file.close();
    releaseStaging();
}

void ResourceDownload::releaseStaging() {
    if (!m_staging)
        return;
    // The lock covers both steps: between them the directory is still on disk but no longer
    // registered, and another download's clearLeftovers() would take it for a leftover.
    std::lock_guard lock(liveStagingMutex);
    liveStaging().remove(m_staging->path());
    m_staging.reset();  // removes the directory and everything in it
}

void ResourceDownload::clearLeftovers() {
    std::lock_guard lock(liveStagingMutex);
    // Hidden is needed because the prefix starts with a dot, which hides these directories on
    // Unix.
    QDirIterator entries(m_bundle.storePath(), {QString::fromLatin1(kStagingPrefix) + u'*'},
                         QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString path = entries.next();
        // A symbolic link is skipped because removeRecursively() on it would empty the directory
        // it points to.
        if (!liveStaging().contains(path) && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();  // what stays is tried again next time
    }
}

void ResourceDownload::watch() {
    if (m_finished)
        return;
    // Asked before the deadline is looked at, so a run that is both cancelled and late reports
    // Cancelled.
    if (m_isCancelled && m_isCancelled()) {
        fail(requestError(BundleResourceRequest::ErrorCode::Cancelled, ErrorKind::Cancelled,
                          QStringLiteral("The download was cancelled")));
        return;
    }
    // Counted in milliseconds, as the clock expects; the message divides by 1000, so 90000 reads
    // as 90 seconds.
    const qint64 deadline = m_bundle.downloadDeadline().count();
    if (m_clock.hasExpired(deadline))
        fail(requestError(BundleResourceRequest::ErrorCode::TimedOut, ErrorKind::Io,
                          QStringLiteral("The download did not finish within %1 seconds")
                              .arg(QString::number(double(deadline) / 1000.0))));
}

void ResourceDownload::start() {
    // With no files the store is not touched, and both the final progress and the done call happen
    // inside start().
    if (m_items.empty()) {
        finish(std::nullopt);
        return;
    }
    if (!QDir().mkpath(m_bundle.storePath())) {
        finish(requestError(BundleResourceRequest::ErrorCode::Install, ErrorKind::Io,
                            QStringLiteral("Cannot create the resource store \"%1\"").arg(m_bundle.storePath())));
        return;
    }
    clearLeftovers();
    {
        // Creating and registering happen under one lock; otherwise another download could find
        // the new directory unregistered and clear it away.
        std::lock_guard lock(liveStagingMutex);
        // QTemporaryDir replaces the XXXXXX with characters that make the name unique. The
        // directory lies inside the store so that install() can rename out of it without copying
        // between file systems.
        m_staging = std::make_unique<QTemporaryDir>(
            QDir(m_bundle.storePath()).filePath(QString::fromLatin1(kStagingPrefix) + QStringLiteral("XXXXXX")));
        if (m_staging->isValid())
            liveStaging().insert(m_staging->path());
    }
    if (!m_staging->isValid()) {
        // Read before the reset, which destroys the object holding the text. An invalid directory
        // was never registered, so releaseStaging() is not needed here.
        const QString reason = m_staging->errorString();
        m_staging.reset();
        finish(requestError(BundleResourceRequest::ErrorCode::Install, ErrorKind::Io,
                            QStringLiteral("Cannot create a download folder in \"%1\": %2")
                                .arg(m_bundle.storePath(), reason)));
        return;
    }
    for (const OnDemandResourceManifest::Resource& resource : m_resources) {
        // Opening a QFile does not create missing parent directories, so they must exist before
        // startNext() runs.
        if (!QDir(m_staging->path()).mkpath(resource.name)) {
            fail(requestError(BundleResourceRequest::ErrorCode::Install, ErrorKind::Io,
                              QStringLiteral("Cannot create the download folder of \"%1\"").arg(resource.name)));
            return;
        }
    }
    // The deadline counts from here, after the local preparation, and covers all the files
    // together rather than each one.
    m_clock.start();
    m_watch.setInterval(kWatchIntervalMs);
    connect(&m_watch, &QTimer::timeout, this, &ResourceDownload::watch);
    m_watch.start();
    m_network = new QNetworkAccessManager(this);
    // Under this policy Qt holds each redirect until redirectAllowed() is emitted, which the
    // handler in startNext() does for accepted addresses.
    m_network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    // Reports 0.0, which passes the rising-only test because the last reported fraction starts at
    // -1.
    reportProgress();
    startNext();
}

void ResourceDownload::startNext() {
    if (m_index == m_items.size()) {
        install();
        return;
    }
    const Item& item = m_items[m_index];
    // The count and the hash belong to one file. Resetting the count before the next report also
    // keeps the file just added to m_doneBytes from being counted twice.
    m_receivedBytes = 0;
    m_hash.reset();
    m_file.setFileName(QDir(m_staging->path()).filePath(item.resource + QLatin1Char('/') + item.file.name));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(requestError(BundleResourceRequest::ErrorCode::Install, ErrorKind::Io,
                          QStringLiteral("Cannot write \"%1\": %2").arg(m_file.fileName(), m_file.errorString())));
        return;
    }
    QNetworkRequest request(m_bundle.sourceUrlForFile(item.resource, item.file.name));
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(kTransferTimeoutMs);
    // The bytes as stored: the pinned size and digest are those of the file.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& url) {
        if (OnDemandResourceBundle::isAllowedRedirect(url)) {
            emit m_reply->redirectAllowed();
            return;
        }
        // The user name and password of the address are left out so that they do not end up in the
        // error text.
        fail(requestError(BundleResourceRequest::ErrorCode::Address, ErrorKind::InvalidInput,
                          QStringLiteral("Refused a redirect to \"%1\": only HTTPS addresses are followed")
                              .arg(url.toString(QUrl::RemoveUserInfo))));
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &ResourceDownload::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &ResourceDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &ResourceDownload::onFinished);
}

void ResourceDownload::onMetaData() {
    if (m_finished || !m_reply)
        return;
    const Item& item = m_items[m_index];
    // Of the final answers just 200 is accepted: a 404 fails, and so does a 206, which carries
    // part of a file. Failing here keeps an error page's body from being treated as file data.
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Redirect answers are followed (or refused) by the redirect handler.
    if (status.isValid() && status.toInt() != 200 && (status.toInt() < 300 || status.toInt() > 399)) {
        fail(requestError(BundleResourceRequest::ErrorCode::Http, ErrorKind::Io,
                          QStringLiteral("The server answered %1 for \"%2\"").arg(status.toInt()).arg(item.file.name)));
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Refuses an oversized file before its body is read. With a pinned size of 1000, an announced
    // 1200 fails here, while 900 passes and is caught by the size check in onFinished(). A missing
    // length is accepted, as onReadyRead() counts the bytes itself.
    if (status.toInt() == 200 && length.isValid() && length.toLongLong() > item.file.size) {
        fail(requestError(BundleResourceRequest::ErrorCode::Oversize, ErrorKind::InvalidInput,
                          QStringLiteral("\"%1\" is announced at %2 bytes, more than its %3")
                              .arg(item.file.name)
                              .arg(length.toLongLong())
                              .arg(item.file.size)));
    }
}

void ResourceDownload::onReadyRead() {
    if (m_finished || !m_reply)
        return;
    const Item& item = m_items[m_index];
    const QByteArray bytes = m_reply->readAll();
    // Counted before hashing and writing, so a chunk that crosses the pinned size never reaches
    // the file.
    m_receivedBytes += bytes.size();
    if (m_receivedBytes > item.file.size) {
        fail(requestError(BundleResourceRequest::ErrorCode::Oversize, ErrorKind::InvalidInput,
                          QStringLiteral("\"%1\" is larger than its %2 bytes: transfer aborted")
                              .arg(item.file.name)
                              .arg(item.file.size)));
        return;
    }
    m_hash.addData(bytes);
    if (m_file.write(bytes) != bytes.size()) {
        fail(requestError(BundleResourceRequest::ErrorCode::Install, ErrorKind::Io,
                          QStringLiteral("Cannot write \"%1\": %2").arg(m_file.fileName(), m_file.errorString())));
        return;
    }
    reportProgress();
}

void ResourceDownload::onFinished() {
    if (m_finished || !m_reply)
        return;
    // Takes whatever is still buffered in the reply. This can itself fail the download, hence the
    // second look at m_finished.
    onReadyRead();
    if (m_finished)
        return;
    const Item& item = m_items[m_index];
    QNetworkReply* reply = m_reply;
    // Cleared before the checks, so that a fail() below does not queue an abort for a reply that
    // has already ended. The local pointer stays usable because deleteLater() waits for the event
    // loop.
    m_reply = nullptr;
    reply->deleteLater();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // Tested before the pinned size so that a cut connection is told apart from wrong content. For
    // a pinned 1000 bytes, 600 received of 1000 announced is a Network error; 600 of 600 announced
    // is an Integrity error.
    if (reply->error() == QNetworkReply::NoError && announced.isValid() && m_receivedBytes < announced.toLongLong()) {
        fail(requestError(BundleResourceRequest::ErrorCode::Network, ErrorKind::Io,
                          QStringLiteral("The connection closed after %1 of the %2 bytes of \"%3\"")
                              .arg(m_receivedBytes)
                              .arg(announced.toLongLong())
                              .arg(item.file.name)));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(requestError(BundleResourceRequest::ErrorCode::Network, ErrorKind::Io,
                          QStringLiteral("Downloading \"%1\" failed: %2").arg(item.file.name, reply->errorString())));
        return;
    }
    if (m_receivedBytes != item.file.size) {
        fail(requestError(BundleResourceRequest::ErrorCode::Integrity, ErrorKind::InvalidInput,
                          QStringLiteral("\"%1\" arrived with %2 bytes instead of %3")
                              .arg(item.file.name)
                              .arg(m_receivedBytes)
                              .arg(item.file.size)));
        return;
    }
    if (m_hash.result() != item.file.sha256) {
        fail(requestError(BundleResourceRequest::ErrorCode::Integrity, ErrorKind::InvalidInput,
                          QStringLiteral("\"%1\" does not match its SHA-256").arg(item.file.name)));
        return;
    }
    // QFile buffers writes, so a full disk may show up only now. Flushing explicitly lets the
    // error be reported before the file counts as done.
    if (!m_file.flush()) {
        fail(requestError(BundleResourceRequest::ErrorCode::Install, ErrorKind::Io,
                          QStringLiteral("Cannot write \"%1\": %2").arg(m_file.fileName(), m_file.errorString())));
        return;
    }
    m_file.close();
    m_doneBytes += item.file.size;
    ++m_index;
    startNext();
}

void ResourceDownload::reportProgress() {
    // 1.0 means installed: until then the fraction stays just below it.
    constexpr double kBeforeInstall = 0.999;
    // With 1000 bytes in total, 300 done and 200 received give 0.5; all 1000 received give 0.999
    // until finish() sets m_finished.
    const double fraction =
        m_finished ? 1.0
                   : std::min(kBeforeInstall, m_totalBytes > 0 ? double(m_doneBytes + m_receivedBytes) / double(m_totalBytes)
                                                              : 0.0);
    // Handlers see strictly rising values; repeated ones, such as those after an empty read, are
    // dropped.
    if (fraction <= m_reportedFraction)
        return;
    m_reportedFraction = fraction;
    if (m_progress)
        m_progress(fraction);
}

void ResourceDownload::install() {
    const QDir store(m_bundle.storePath());
    for (const OnDemandResourceManifest::Resource& resource : m_resources) {
        const QString target = store.filePath(resource.name);
        if (store.exists(resource.name)) {
            // A resource another download installed meanwhile stays as it is;
            // a damaged one goes (moved into the staging directory, which is
            // removed below).
            if (OnDemandResourceBundle::holdsResource(target, resource))
                continue;
            // The old directory must leave first, as the rename below does not replace an existing
            // one. The prefix keeps it apart from the fresh copy, which sits in the same staging
            // directory under the plain name.
            const QString damaged = QDir(m_staging->path()).filePath(QStringLiteral(".replaced-") + resource.name);
            if (!QDir().rename(target, damaged)) {
                fail(requestError(BundleResourceRequest::ErrorCode::Install, ErrorKind::Io,
                                  QStringLiteral("Cannot replace the damaged \"%1\" in \"%2\"")
                                      .arg(resource.name, store.path())));
                return;
            }
        }
        if (!QDir().rename(QDir(m_staging->path()).filePath(resource.name), target)) {
            fail(requestError(BundleResourceRequest::ErrorCode::Install, ErrorKind::Io,
                              QStringLiteral("Cannot install \"%1\" in \"%2\"").arg(resource.name, store.path())));
            return;
        }
    }
    releaseStaging();
    finish(std::nullopt);
}

void ResourceDownload::fail(Error error) {
    if (m_finished)
        return;
    m_watch.stop();
    if (m_reply) {
        // Detached from this object before the queued abort, so the finished() it emits cannot
        // come back into onFinished().
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        // Aborted once the reply's own signal handling is over: aborting from
        // inside it makes Qt report a second error on the same reply.
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    }
    m_file.close();
    releaseStaging();  // every partial file goes with it
    finish(std::move(error));
}

void ResourceDownload::finish(std::optional<Error> error) {
    if (m_finished)
        return;
    // Set before the handlers run, so that calls arriving from inside them return early, and so
    // that reportProgress() yields 1.0. After an error no further progress is reported.
    m_finished = true;
    m_watch.stop();
    if (!error)
        reportProgress();  // 1.0
    if (m_done)
        m_done(std::move(error));
}

}  // namespace lumo
