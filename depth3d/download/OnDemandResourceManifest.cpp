/*
 * Turns the JSON list of tags, resources and files into checked entries, and looks them up by tag
 * or by resource name. fromFile() reads the text and fromJson() validates it as it builds, so the
 * first bad entry refuses the whole manifest and no partial one is returned. Lookups hand out
 * references and pointers into the manifest, which must outlive their use.
 */
#include "download/OnDemandResourceManifest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace lumo {

namespace {

// Code 1 stands for bad content; fromFile() uses 2 for a file it cannot open.
Error manifestError(const QString& description) {
    return Error{ErrorKind::InvalidInput, "OnDemandResourceManifest", 1,
                 "On-demand resource manifest: " + description.toStdString()};
}

}  // namespace

// Names end up in store paths and download addresses. The first character cannot be a dot, which
// rules out "." and "..", and a slash is not accepted anywhere, so a name cannot lead to another
// directory. Up to 199 characters may follow the first.
bool OnDemandResourceManifest::isPlainName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,199}$"));
    return plain.match(name).hasMatch();
}

Result<OnDemandResourceManifest> OnDemandResourceManifest::fromJson(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return manifestError(QStringLiteral("not a JSON object"));
    const QJsonValue tags = document.object().value(QStringLiteral("tags"));
    if (!tags.isObject())
        return manifestError(QStringLiteral("no \"tags\" object"));

    OnDemandResourceManifest manifest;
    const QJsonObject tagObject = tags.toObject();
    for (auto tag = tagObject.begin(); tag != tagObject.end(); ++tag) {
        if (!tag.value().isArray())
            return manifestError(QStringLiteral("tag \"%1\" is not a list of resources").arg(tag.key()));
        std::vector<Resource> resources;
        for (const QJsonValue& resourceValue : tag.value().toArray()) {
            // A value of the wrong type turns into an empty object, string or array here, which
            // the name and file checks below then refuse.
            const QJsonObject resourceObject = resourceValue.toObject();
            Resource resource;
            resource.name = resourceObject.value(QStringLiteral("resource")).toString();
            if (!isPlainName(resource.name))
                return manifestError(QStringLiteral("resource name \"%1\" is not a plain name").arg(resource.name));
            const QJsonArray files = resourceObject.value(QStringLiteral("files")).toArray();
            // A resource without files would pass holdsResource() with any directory of its name,
            // as there would be nothing to compare.
            if (files.isEmpty())
                return manifestError(QStringLiteral("resource \"%1\" lists no files").arg(resource.name));
            for (const QJsonValue& fileValue : files) {
                const QJsonObject fileObject = fileValue.toObject();
                File file;
                file.name = fileObject.value(QStringLiteral("name")).toString();
                if (!isPlainName(file.name))
                    return manifestError(QStringLiteral("file name \"%1\" is not a plain name").arg(file.name));
                // Two entries of one name would pin the same path twice, and with different
                // digests no file could satisfy both.
                for (const File& other : resource.files) {
                    if (other.name == file.name)
                        return manifestError(QStringLiteral("file \"%1\" is listed twice").arg(file.name));
                }
                // A missing or non-numeric size becomes -1 and fails the first test, as does 0;
                // 10.5 fails the last. The upper limit is tested before the conversion to an
                // integer.
                const double size = fileObject.value(QStringLiteral("size")).toDouble(-1);
                if (!(size >= 1) || size > double(kMaxFileBytes) || std::floor(size) != size)
                    return manifestError(QStringLiteral("file \"%1\" has no valid size").arg(file.name));
                file.size = int64_t(size);
                const QString digest = fileObject.value(QStringLiteral("sha256")).toString();
                static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
                if (!hex.match(digest).hasMatch())
                    return manifestError(QStringLiteral("file \"%1\" has no valid SHA-256").arg(file.name));
                // The 64 digits become 32 raw bytes, the form QCryptographicHash returns, so upper
                // and lower case in the manifest make no difference.
                file.sha256 = QByteArray::fromHex(digest.toLatin1());
                resource.files.push_back(std::move(file));
            }
            resources.push_back(std::move(resource));
        }
        // A tag with an empty list is accepted and stays known, with no resources to fetch.
        manifest.m_tags[tag.key()] = std::move(resources);
    }
    return manifest;
}

Result<OnDemandResourceManifest> OnDemandResourceManifest::fromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{ErrorKind::Io, "OnDemandResourceManifest", 2,
                     "Cannot read the on-demand resource manifest \"" + path.toStdString() +
                         "\": " + file.errorString().toStdString()};
    // A manifest is a few lines; anything large is not one.
    const QByteArray json = file.read(1 << 20);
    return fromJson(json);
}

const std::vector<OnDemandResourceManifest::Resource>& OnDemandResourceManifest::resources(const QString& tag) const {
    // Static, so that the reference returned for an unknown tag stays valid after the call.
    static const std::vector<Resource> none;
    const auto found = m_tags.find(tag);
    return found == m_tags.end() ? none : found->second;
}

// Searches all tags, since a caller may know only the name; if several tags list it, the first
// match found is used. Null means not pinned, and urlForResource() then checks only that the path
// exists.
const OnDemandResourceManifest::Resource* OnDemandResourceManifest::resource(const QString& name) const {
    for (const auto& [tag, resources] : m_tags) {
        for (const Resource& candidate : resources) {
            if (candidate.name == name)
                return &candidate;
        }
    }
    return nullptr;
}

}  // namespace lumo
