/*
 * Converts MediaSource values to and from their texts, with one constant table behind the lookups.
 * The accessors find the row for a value and return one of its columns, while fromCodingKey
 * searches the same rows by stored name. encode wraps that name in a JSON object and decode takes
 * it apart again, returning a DecodingError instead of choosing a default.
 */
#include "vocabulary/MediaSource.h"

#include "vocabulary/Localized.h"

namespace lumo::mediaSource {
namespace {

// key is the text found in stored data, so changing one makes items already saved under the old
// text undecodable. It is read as Latin-1, like name and systemImage.
struct Entry {
    MediaSource source;
    const char* key;
    const char* localizedKey;
    const char* name;
    const char* systemImage;
};

// Row order is the order allCases reports, and the first row doubles as the fallback in entry().
constexpr std::array<Entry, 6> kEntries{{
    {MediaSource::photoLibrary, "photoLibrary", "Photo Library", "Photo Library", "photo"},
    {MediaSource::fileApp, "fileApp", "Files App", "Files App", "folder"},
    {MediaSource::localSMB, "localSMB", "SMB", "Local SMB", "server.rack"},
    {MediaSource::localDLNA, "localDLNA", "DLNA", "Local DLNA", "server.rack"},
    {MediaSource::cloudStorage, "cloudStorage", "Cloud Storage", "Cloud Storage", "cloud"},
    {MediaSource::onlineVideos, "onlineVideos", "Video URLs", "Online Videos", "link"},
}};

const Entry& entry(MediaSource source) {
    for (const Entry& candidate : kEntries)
        if (candidate.source == source)
            return candidate;
    // A value outside the enum lands on the photoLibrary row, so the returned reference is valid
    // for any input.
    return kEntries.front();
}

QString jsonTypeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    // QJsonObject::value yields Undefined for an absent member, which is reported as "nothing".
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

DecodingError notAnObject(const QJsonValue& value, QStringList codingPath) {
    return DecodingError{DecodingError::Kind::TypeMismatch, QStringLiteral("MediaSource"), std::move(codingPath),
                         QStringLiteral("Expected to decode an object but found %1 instead.").arg(jsonTypeName(value))};
}

}  // namespace

const std::array<MediaSource, 6>& allCases() {
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const std::array<MediaSource, 6> cases = [] {
        std::array<MediaSource, 6> all{};
        for (std::size_t i = 0; i < kEntries.size(); ++i)
            all[i] = kEntries[i].source;
        return all;
    }();
    return cases;
}

QString localizedName(MediaSource source) { return localized(entry(source).localizedKey); }
QString name(MediaSource source) { return QString::fromLatin1(entry(source).name); }
QString systemImageName(MediaSource source) { return QString::fromLatin1(entry(source).systemImage); }
QString codingKey(MediaSource source) { return QString::fromLatin1(entry(source).key); }

std::optional<MediaSource> fromCodingKey(QStringView key) {
    for (const Entry& candidate : kEntries)
        if (key == QLatin1String(candidate.key))
            return candidate.source;
    return std::nullopt;
}

QJsonObject encode(MediaSource source) {
    return QJsonObject{{codingKey(source), QJsonObject()}};
}

// {"localSMB":{},"note":1} decodes to localSMB because "note" names no case. {} counts 0 and
// {"localSMB":{},"fileApp":{}} counts 2, so both fail.
std::variant<MediaSource, DecodingError> decode(const QJsonValue& value) {
    if (!value.isObject())
        return notAnObject(value, {});
    const QJsonObject object = value.toObject();
    std::optional<MediaSource> found;
    QString foundKey;
    int count = 0;
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (const auto source = fromCodingKey(member.key())) {
            ++count;
            found = source;
            foundKey = member.key();
        }
    }
    if (count != 1)
        return DecodingError{DecodingError::Kind::TypeMismatch, QStringLiteral("MediaSource"), {},
                             QStringLiteral("Invalid number of keys found, expected one.")};
    const QJsonValue nested = object.value(foundKey);
    // {"localSMB":5} fails here with the path "localSMB" and a message saying a number was found.
    if (!nested.isObject())
        return notAnObject(nested, {foundKey});
    return *found;
}

}  // namespace lumo::mediaSource
