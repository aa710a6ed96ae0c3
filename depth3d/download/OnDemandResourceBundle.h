#pragma once

#include "download/OnDemandResourceManifest.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace lumo {

// Where the resources of on-demand tags are kept and fetched from: a store
// directory (one subdirectory a resource), the manifest that pins what each
// tag holds, and the address the files are fetched from
// ("<source>/<resource>/<file>").
class OnDemandResourceBundle {
public:
    // The application's manifest, compiled in.
    static constexpr const char* kShippedManifest = ":/lumo/depth3d/OnDemandResources.json";
    // The setting (QSettings key) holding the source address, and the
    // environment variable that overrides it.
    static constexpr const char* kSourceSetting = "onDemandResources/sourceURL";
    static constexpr const char* kSourceVariable = "LUMO_ODR_SOURCE_URL";
    // How long a download may take in all, however slowly bytes keep coming.
    static constexpr std::chrono::milliseconds kDefaultDownloadDeadline = std::chrono::minutes(15);

    OnDemandResourceBundle(QString storePath, OnDemandResourceManifest manifest, QUrl sourceUrl);

    // The application's bundle: the store "<caches>/OnDemandResources", the
    // shipped manifest, and the source address from the environment variable
    // or else the setting (none when neither is set).
    static OnDemandResourceBundle main();

    const QString& storePath() const { return m_storePath; }
    const OnDemandResourceManifest& manifest() const { return m_manifest; }
    const QUrl& sourceUrl() const { return m_sourceUrl; }
    std::chrono::milliseconds downloadDeadline() const { return m_downloadDeadline; }
    void setDownloadDeadline(std::chrono::milliseconds deadline) { m_downloadDeadline = deadline; }

    // The installed resource of that exact name (a directory or a file in the
    // store), or nothing. A resource the manifest lists counts as installed
    // only when it holds each of its files at the pinned size and SHA-256;
    // a damaged one is fetched again.
    std::optional<QString> urlForResource(const QString& name) const;
    // Whether `path` holds the files of `resource` as the manifest pins them.
    static bool holdsResource(const QString& path, const OnDemandResourceManifest::Resource& resource);
    // Where a file of a resource is fetched from.
    QUrl sourceUrlForFile(const QString& resource, const QString& file) const;

    // HTTPS with a host, or HTTP to a loopback address (for tests).
    static bool isAllowedSource(const QUrl& url);
    // HTTPS with a host: the only place a redirect may lead.
    static bool isAllowedRedirect(const QUrl& url);

private:
    QString m_storePath;
    OnDemandResourceManifest m_manifest;
    QUrl m_sourceUrl;
    std::chrono::milliseconds m_downloadDeadline = kDefaultDownloadDeadline;
};

}  // namespace lumo
