/*
 * Decides whether a resource is already in the store, and which addresses may serve it.
 * urlForResource() joins the name to the store path and, for a resource the manifest pins, has
 * holdsResource() compare the files on disk with it. The address functions only build or judge
 * URLs and contact no server.
 */
#include "download/OnDemandResourceBundle.h"

#include "files/StandardPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>

namespace lumo {

OnDemandResourceBundle::OnDemandResourceBundle(QString storePath, OnDemandResourceManifest manifest, QUrl sourceUrl)
    : m_storePath(std::move(storePath)), m_manifest(std::move(manifest)), m_sourceUrl(std::move(sourceUrl)) {}

OnDemandResourceBundle OnDemandResourceBundle::main() {
    // An unreadable manifest leaves an empty one, which pins nothing. Strict parsing makes a
    // malformed address an invalid URL, which isAllowedSource() refuses.
    Result<OnDemandResourceManifest> manifest = OnDemandResourceManifest::fromFile(QString::fromLatin1(kShippedManifest));
    QString source = qEnvironmentVariable(kSourceVariable);
    if (source.isEmpty())
        source = QSettings().value(QString::fromLatin1(kSourceSetting)).toString();
    return OnDemandResourceBundle(cachesPath() + QStringLiteral("/OnDemandResources"),
                                  manifest.ok() ? manifest.value() : OnDemandResourceManifest{},
                                  QUrl(source, QUrl::StrictMode));
}

std::optional<QString> OnDemandResourceBundle::urlForResource(const QString& name) const {
    // The name becomes part of a path, so one with a slash or a leading dot is turned away first.
    if (!OnDemandResourceManifest::isPlainName(name))
        return std::nullopt;
    const QString path = QDir(m_storePath).filePath(name);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    // A name the manifest does not list has nothing to be compared with, so existing is enough.
    const OnDemandResourceManifest::Resource* pinned = m_manifest.resource(name);
    if (pinned && !holdsResource(path, *pinned))
        return std::nullopt;
    return path;
}

bool OnDemandResourceBundle::holdsResource(const QString& path, const OnDemandResourceManifest::Resource& resource) {
    if (!QFileInfo(path).isDir())
        return false;
    for (const OnDemandResourceManifest::File& pinned : resource.files) {
        QFile file(QDir(path).filePath(pinned.name));
        const QFileInfo info(file);
        // The size is compared first, which spares hashing a file of the wrong length. Extra files
        // in the directory are ignored.
        if (!info.isFile() || info.size() != pinned.size || !file.open(QIODevice::ReadOnly))
            return false;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file) || hash.result() != pinned.sha256)
            return false;
    }
    return true;
}

QUrl OnDemandResourceBundle::sourceUrlForFile(const QString& resource, const QString& file) const {
    QUrl url = m_sourceUrl;
    QString path = url.path();
    // Sources with and without a final slash give the same result: "/odr" or "/odr/" with resource
    // "depth" and file "a.bin" becomes "/odr/depth/a.bin".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + resource + QLatin1Char('/') + file);
    return url;
}

bool OnDemandResourceBundle::isAllowedSource(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QStringLiteral("https"))
        return true;
    if (url.scheme() != QStringLiteral("http"))
        return false;
    if (url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

bool OnDemandResourceBundle::isAllowedRedirect(const QUrl& url) {
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

}  // namespace lumo
