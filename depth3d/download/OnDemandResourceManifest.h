#pragma once

#include "media/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

namespace lumo {

// What the application knows about its on-demand resources before fetching
// them: for each tag, its resources (a resource is a directory in the store),
// and for each resource, the files it holds with their pinned size and
// SHA-256. A download is checked against it, and its names are the only ones
// the downloader writes: nothing the server says names a file.
//
// JSON form:
//   {"tags": {"<tag>": [{"resource": "<name>",
//                        "files": [{"name": "<name>", "size": <bytes>,
//                                   "sha256": "<64 hex digits>"}]}]}}
class OnDemandResourceManifest {
public:
    // Above this a pinned size is refused.
    static constexpr int64_t kMaxFileBytes = int64_t(1) << 30;

    struct File {
        QString name;
        int64_t size = 0;
        QByteArray sha256;  // 32 bytes
    };
    struct Resource {
        QString name;
        std::vector<File> files;
    };

    OnDemandResourceManifest() = default;

    // InvalidInput for text that is not such a manifest, or holds a name that
    // is not a plain file name (letters, digits, '.', '_', '-'; no leading
    // '.'), a size out of range or a malformed digest.
    static Result<OnDemandResourceManifest> fromJson(const QByteArray& json);
    // The same from a file (Io when it cannot be read).
    static Result<OnDemandResourceManifest> fromFile(const QString& path);

    // The resources of `tag`; empty for a tag the manifest does not have.
    const std::vector<Resource>& resources(const QString& tag) const;
    bool hasTag(const QString& tag) const { return m_tags.count(tag) != 0; }
    // The resource of that name under any tag; null when none lists it.
    const Resource* resource(const QString& name) const;

    // True for a name the store may use as a file or directory name.
    static bool isPlainName(const QString& name);

private:
    std::map<QString, std::vector<Resource>> m_tags;
};

}  // namespace lumo
