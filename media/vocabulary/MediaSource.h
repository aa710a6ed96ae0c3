#pragma once

#include "vocabulary/DecodingError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <variant>

namespace lumo {

// Where an item came from. Stored with the item only; nothing is derived from it.
enum class MediaSource { photoLibrary, fileApp, localSMB, localDLNA, cloudStorage, onlineVideos };

namespace mediaSource {

const std::array<MediaSource, 6>& allCases();

// "Photo Library", "Files App", "SMB", "DLNA", "Cloud Storage", "Video URLs",
// through the string table.
QString localizedName(MediaSource source);
// "Photo Library", "Files App", "Local SMB", "Local DLNA", "Cloud Storage",
// "Online Videos", never translated.
QString name(MediaSource source);
// The symbol image: "photo", "folder", "server.rack" (both local servers),
// "cloud", "link".
QString systemImageName(MediaSource source);

// The member name a source is stored under: the case name, exactly.
QString codingKey(MediaSource source);
std::optional<MediaSource> fromCodingKey(QStringView key);

// One member named after the case, holding an empty object:
// {"localSMB":{}}.
QJsonObject encode(MediaSource source);
// Reads that form back. Members that name no case are not counted; exactly
// one that does must remain ("Invalid number of keys found, expected one."
// otherwise), and its value must be an object, whose contents are not read.
std::variant<MediaSource, DecodingError> decode(const QJsonValue& value);

}  // namespace mediaSource
}  // namespace lumo
