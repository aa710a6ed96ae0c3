#pragma once

#include "format/NumericConversions.h"
#include "json/JsonHelpers.h"
#include "media/Error.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <string>

namespace lumo {

// How a type is written to JSON and read back, for code that takes "any
// value with a JSON codec" (sealed settings values among them). A codec gives
//     static constexpr const char* typeName;               (the type's short name)
//     static Result<QJsonValue> encode(const T& value);
//     static Result<T> decode(const QJsonValue& json);
// Types with toJson()/fromJson() (JsonEncodable and JsonDecodable) have one
// already, under the name they give as `kTypeName`; texts, truth values,
// whole numbers and finite doubles have theirs below.
template <typename T>
struct JsonCodec {
    static constexpr const char* typeName = T::kTypeName;
    static Result<QJsonValue> encode(const T& value) { return QJsonValue(value.toJson()); }
    static Result<T> decode(const QJsonValue& json) { return T::fromJson(json); }
};

namespace detail {
Error jsonTypeMismatch(const char* expected, const QJsonValue& found);
}  // namespace detail

template <>
struct JsonCodec<QString> {
    static constexpr const char* typeName = "String";
    static Result<QJsonValue> encode(const QString& value) { return QJsonValue(value); }
    static Result<QString> decode(const QJsonValue& json) {
        if (!json.isString()) {
            return detail::jsonTypeMismatch(typeName, json);
        }
        return json.toString();
    }
};

template <>
struct JsonCodec<bool> {
    static constexpr const char* typeName = "Bool";
    static Result<QJsonValue> encode(bool value) { return QJsonValue(value); }
    static Result<bool> decode(const QJsonValue& json) {
        if (!json.isBool()) {
            return detail::jsonTypeMismatch(typeName, json);
        }
        return json.toBool();
    }
};

// Whole numbers: a JSON number with no fraction that fits 64 bits.
template <>
struct JsonCodec<int64_t> {
    static constexpr const char* typeName = "Int";
    static Result<QJsonValue> encode(int64_t value) { return QJsonValue(static_cast<qint64>(value)); }
    static Result<int64_t> decode(const QJsonValue& json) {
        if (!json.isDouble()) {
            return detail::jsonTypeMismatch(typeName, json);
        }
        const QVariant number = json.toVariant();
        if (number.typeId() == QMetaType::LongLong) {
            return static_cast<int64_t>(number.toLongLong());
        }
        const double value = json.toDouble();
        const std::optional<int64_t> whole = checkedConvert<int64_t>(value);
        if (!whole || static_cast<double>(*whole) != value) {
            return Error::make(ErrorKind::InvalidInput,
                               "Parsed JSON number <" + decimalText(value).toStdString() + "> does not fit in Int.");
        }
        return *whole;
    }
};

template <>
struct JsonCodec<int> {
    static constexpr const char* typeName = "Int32";
    static Result<QJsonValue> encode(int value) { return QJsonValue(value); }
    static Result<int> decode(const QJsonValue& json) {
        Result<int64_t> wide = JsonCodec<int64_t>::decode(json);
        if (!wide.ok()) {
            return wide.error();
        }
        const std::optional<int> narrow = checkedConvert<int>(wide.value());
        if (!narrow) {
            return Error::make(ErrorKind::InvalidInput, "Parsed JSON number <" + std::to_string(wide.value()) +
                                                            "> does not fit in Int32.");
        }
        return *narrow;
    }
};

// Doubles: finite numbers only, as JSON has no NaN or infinity.
template <>
struct JsonCodec<double> {
    static constexpr const char* typeName = "Double";
    static Result<QJsonValue> encode(double value) {
        if (!std::isfinite(value)) {
            return Error::make(ErrorKind::InvalidInput,
                               "Unable to encode Double." + decimalText(value).toStdString() + " directly in JSON.");
        }
        return QJsonValue(value);
    }
    static Result<double> decode(const QJsonValue& json) {
        if (!json.isDouble()) {
            return detail::jsonTypeMismatch(typeName, json);
        }
        return json.toDouble();
    }
};

template <>
struct JsonCodec<QStringList> {
    static constexpr const char* typeName = "Array<String>";
    static Result<QJsonValue> encode(const QStringList& value) { return QJsonValue(QJsonArray::fromStringList(value)); }
    static Result<QStringList> decode(const QJsonValue& json) {
        if (!json.isArray()) {
            return detail::jsonTypeMismatch(typeName, json);
        }
        QStringList texts;
        for (const QJsonValue& element : json.toArray()) {
            if (!element.isString()) {
                return detail::jsonTypeMismatch("String", element);
            }
            texts.append(element.toString());
        }
        return texts;
    }
};

// The value's JSON text as UTF-8 bytes, compact, a bare value too.
template <typename T>
Result<QByteArray> encodeJson(const T& value) {
    Result<QJsonValue> json = JsonCodec<T>::encode(value);
    if (!json.ok()) {
        return json.error();
    }
    return jsonTextOf(json.value(), JsonEncoder{}).toUtf8();
}

// A T read from JSON text in UTF-8 bytes.
template <typename T>
Result<T> decodeJson(const QByteArray& bytes) {
    Result<QJsonValue> json = parseJsonValue(QString::fromUtf8(bytes));
    if (!json.ok()) {
        return json.error();
    }
    return JsonCodec<T>::decode(json.value());
}

}  // namespace lumo
