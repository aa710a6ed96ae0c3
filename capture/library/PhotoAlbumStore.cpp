/*
 * Stores the user's albums as one JSON list in the library folder and looks them up by name. Each
 * operation reads the whole file afresh, and creating an album writes the whole list back; nothing
 * is cached in the object. A process-wide mutex covers lookup and creation, while reading the list
 * takes no lock itself.
 */
#include "library/PhotoAlbumStore.h"

#include "photos/PhotoLibrary.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <mutex>

namespace lumo {
namespace {

// One process-wide lock: two collections may make the same album at once.
std::mutex& storeMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

PhotoFetchOptions PhotoAlbum::fetchOptions() const {
    PhotoFetchOptions options;
    options.localIdentifiers = assetIdentifiers;
    options.order = PhotoFetchOptions::Order::NewestFirst;
    return options;
}

PhotoAlbumStore::PhotoAlbumStore(std::string libraryFolder) : m_path(std::move(libraryFolder) + "/" + kFileName) {}

PhotoAlbumStore::PhotoAlbumStore(const PhotoLibrary& library) : PhotoAlbumStore(library.folder()) {}

// Must not lock storeMutex: find and findOrCreate call this while holding it, and the mutex is not
// recursive.
Result<std::vector<PhotoAlbum>> PhotoAlbumStore::albums() const {
    QFile file(QString::fromStdString(m_path));
    // A library without the file simply has no albums yet; that is not an error.
    if (!file.exists())
        return std::vector<PhotoAlbum>{};
    if (!file.open(QIODevice::ReadOnly))
        return Error::make(ErrorKind::Io, "the album list cannot be read: " + file.errorString().toStdString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return Error::make(ErrorKind::InvalidInput, "the album list is damaged");
    std::vector<PhotoAlbum> result;
    for (const QJsonValue& value : document.object().value(QStringLiteral("albums")).toArray()) {
        const QJsonObject object = value.toObject();
        PhotoAlbum album;
        album.localIdentifier = object.value(QStringLiteral("localIdentifier")).toString().toStdString();
        album.name = object.value(QStringLiteral("name")).toString();
        for (const QJsonValue& identifier : object.value(QStringLiteral("assets")).toArray())
            album.assetIdentifiers.push_back(identifier.toString().toStdString());
        // One bad entry fails the whole read. Were it skipped instead, the next findOrCreate would
        // write the list back without it.
        if (album.localIdentifier.empty() || album.name.isEmpty())
            return Error::make(ErrorKind::InvalidInput, "the album list holds an album without a name");
        result.push_back(std::move(album));
    }
    return result;
}

Result<std::optional<PhotoAlbum>> PhotoAlbumStore::find(const QString& name) const {
    std::lock_guard lock(storeMutex());
    auto all = albums();
    if (!all.ok())
        return all.error();
    for (PhotoAlbum& album : all.value())
        if (album.name == name)
            return std::optional<PhotoAlbum>(std::move(album));
    return std::optional<PhotoAlbum>();
}

Result<PhotoAlbum> PhotoAlbumStore::findOrCreate(const QString& name) {
    if (name.isEmpty())
        return Error::make(ErrorKind::InvalidInput, "an album needs a name");
    // Held from the read to the write, so two threads asking for the same new name end up with one
    // album, and neither overwrites an album the other just added.
    std::lock_guard lock(storeMutex());
    auto all = albums();
    if (!all.ok())
        return all.error();
    for (const PhotoAlbum& album : all.value())
        if (album.name == name)
            return album;
    PhotoAlbum album;
    // An upper-case UUID of 36 characters followed by a fixed suffix, 43 characters in all.
    album.localIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + "/L0/040";
    album.name = name;
    all.value().push_back(album);
    // The album is returned only once the list holding it is on disk; a failed write gives the
    // error instead.
    if (Status written = write(all.value()); !written.ok())
        return written.error();
    return album;
}

// Called with storeMutex held. The list given replaces the file's whole content, so it must
// include the albums already there.
Status PhotoAlbumStore::write(const std::vector<PhotoAlbum>& albums) {
    QJsonArray list;
    for (const PhotoAlbum& album : albums) {
        QJsonArray assets;
        for (const std::string& identifier : album.assetIdentifiers)
            assets.append(QString::fromStdString(identifier));
        list.append(QJsonObject{{QStringLiteral("localIdentifier"), QString::fromStdString(album.localIdentifier)},
                                {QStringLiteral("name"), album.name},
                                {QStringLiteral("assets"), assets}});
    }
    // QSaveFile writes to a temporary file, and commit puts it in place of the old one. Returning
    // before commit discards the temporary file and leaves the old list as it was.
    QSaveFile file(QString::fromStdString(m_path));
    if (!file.open(QIODevice::WriteOnly))
        return Error::make(ErrorKind::Io, "the album list cannot be written: " + file.errorString().toStdString());
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("albums"), list}}).toJson();
    // A short write counts as a failure and stops before commit, so a truncated list never
    // replaces a good one.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Error::make(ErrorKind::Io, "the album list cannot be written: " + file.errorString().toStdString());
    return {};
}

}  // namespace lumo
