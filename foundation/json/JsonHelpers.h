#pragma once

#include "media/Error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <concepts>
#include <cstdint>
#include <optional>

namespace lumo {

// Moving data between JSON, typed values and loosely typed dictionaries (as JSON
// parsing gives them).
//
// A type takes part in the coding helpers by providing
//     static Result<T> fromJson(const QJsonValue& json);   (decodable)
//     QJsonValue toJson() const;                           (encodable)

template <typename T>
concept JsonDecodable = requires(const QJsonValue& json) {
    { T::fromJson(json) } -> std::same_as<Result<T>>;
};

template <typename T>
concept JsonEncodable = requires(const T& value) {
    { value.toJson() } -> std::convertible_to<QJsonValue>;
};

// How an encoder writes its text.
struct JsonEncoder {
    QJsonDocument::JsonFormat format = QJsonDocument::Compact;
};

// The error of text encoding: domain "com.LumoAudio", code −1,
// "Unable to convert data to text.".
Error jsonTextConversionError();

// Whether value can be written as JSON: texts, finite numbers, truth values,
// null, and lists and string-keyed dictionaries of such values.
bool isJsonCompatible(const QVariant& value);

// value as a JSON value, or the error naming what cannot be written.
Result<QJsonValue> jsonValue(const QVariant& value);

// text parsed as JSON, a bare number, text, truth value or null included.
Result<QJsonValue> parseJsonValue(const QString& text);

// value written as JSON text (a bare value too).
QString jsonTextOf(const QJsonValue& value, const JsonEncoder& encoder);

// A T decoded from a dictionary or list of JSON-compatible values.
template <JsonDecodable T>
Result<T> decodeJsonObject(const QVariant& object) {
    Result<QJsonValue> json = jsonValue(object);
    if (!json.ok()) {
        return json.error();
    }
    return T::fromJson(json.value());
}

// A T decoded from JSON text.
template <JsonDecodable T>
Result<T> decodeJsonText(const QString& text) {
    Result<QJsonValue> json = parseJsonValue(text);
    if (!json.ok()) {
        return json.error();
    }
    return T::fromJson(json.value());
}

// value encoded as JSON text by encoder.
template <JsonEncodable T>
Result<QString> jsonText(const T& value, const JsonEncoder& encoder) {
    return jsonTextOf(QJsonValue(value.toJson()), encoder);
}

// The dictionary as JSON bytes; nothing when it holds a value JSON cannot carry.
std::optional<QByteArray> jsonData(const QVariantMap& dictionary);

// The dictionary as one line of valid JSON: indented, with the line breaks
// between entries removed; texts keep their escapes. Nothing when it holds a
// value JSON cannot carry.
std::optional<QString> jsonText(const QVariantMap& dictionary);

bool hasKey(const QVariantMap& dictionary, const QString& key);

// Sets each of other's entries in dictionary, overwriting equal keys.
void addEntries(QVariantMap& dictionary, const QVariantMap& other);

// Typed getters. A value is taken only when it is of the asked kind: a number
// for the numeric types (and only when the number fits the type exactly;
// true and false count as 1 and 0), a text for text, and so on; "5" is no number
// and 5 no text. The ...ForKey form gives nothing otherwise, the ...ValueForKey
// form its default (0, false or the empty text).
std::optional<QString> stringForKey(const QVariantMap& dictionary, const QString& key);
std::optional<int64_t> intForKey(const QVariantMap& dictionary, const QString& key);
std::optional<int32_t> int32ForKey(const QVariantMap& dictionary, const QString& key);
std::optional<int64_t> int64ForKey(const QVariantMap& dictionary, const QString& key);
std::optional<uint64_t> uintForKey(const QVariantMap& dictionary, const QString& key);
std::optional<uint32_t> uint32ForKey(const QVariantMap& dictionary, const QString& key);
std::optional<uint64_t> uint64ForKey(const QVariantMap& dictionary, const QString& key);
std::optional<float> floatForKey(const QVariantMap& dictionary, const QString& key);
std::optional<double> doubleForKey(const QVariantMap& dictionary, const QString& key);
std::optional<bool> boolForKey(const QVariantMap& dictionary, const QString& key);
std::optional<QVariantMap> dictionaryForKey(const QVariantMap& dictionary, const QString& key);
std::optional<QVariantList> arrayForKey(const QVariantMap& dictionary, const QString& key);

QString stringValueForKey(const QVariantMap& dictionary, const QString& key);
int64_t intValueForKey(const QVariantMap& dictionary, const QString& key);
int32_t int32ValueForKey(const QVariantMap& dictionary, const QString& key);
int64_t int64ValueForKey(const QVariantMap& dictionary, const QString& key);
uint64_t uintValueForKey(const QVariantMap& dictionary, const QString& key);
uint32_t uint32ValueForKey(const QVariantMap& dictionary, const QString& key);
uint64_t uint64ValueForKey(const QVariantMap& dictionary, const QString& key);
float floatValueForKey(const QVariantMap& dictionary, const QString& key);
double cgFloatValueForKey(const QVariantMap& dictionary, const QString& key);
double doubleValueForKey(const QVariantMap& dictionary, const QString& key);
bool boolValueForKey(const QVariantMap& dictionary, const QString& key);

}  // namespace lumo
