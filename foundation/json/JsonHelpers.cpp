/*
 * Converts between loosely typed QVariant data, Qt's JSON values and JSON text, and reads typed
 * numbers, texts and containers out of dictionaries without loose conversion. Variants to be
 * written first pass firstIncompatibleType, which walks nested lists and dictionaries, because
 * Qt's own conversion reports no failure. The numeric getters work in two steps: numberIn sorts
 * the variant into a signed, unsigned or floating Number, then exactInteger or exactDouble accepts
 * it or gives nothing. Text is parsed and written through QJsonDocument, with a detour through a
 * one-element list for bare values. No state is kept between calls.
 */
#include "json/JsonHelpers.h"

#include "document/TextEncoding.h"

#include <QJsonParseError>
#include <QMetaType>
#include <QStringList>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace lumo {
namespace {

// The first type in value that JSON cannot carry, or nothing when all can.
std::optional<QString> firstIncompatibleType(const QVariant& value) {
    if (!value.isValid()) {
        return std::nullopt;  // null
    }
    switch (value.metaType().id()) {
    case QMetaType::Nullptr:
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
    case QMetaType::QStringList:
        // An undefined QJsonValue means a missing value rather than null and has no spelling in
        // JSON, so it is refused although its variant type is listed above.
        if (value.metaType().id() == QMetaType::QJsonValue && value.toJsonValue().isUndefined()) {
            return QStringLiteral("undefined");
        }
        return std::nullopt;
    case QMetaType::Double:
    case QMetaType::Float:
        // JSON has no NaN or infinity. The text returned ends up in jsonValue's error message, for
        // example "number nan".
        if (!std::isfinite(value.toDouble())) {
            return QStringLiteral("number %1").arg(value.toDouble());
        }
        return std::nullopt;
    case QMetaType::QVariantList:
        // Containers are checked depth first, and the first bad element ends the search, so an
        // error names one type even when several are wrong.
        for (const QVariant& element : value.toList()) {
            if (auto bad = firstIncompatibleType(element)) return bad;
        }
        return std::nullopt;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (auto bad = firstIncompatibleType(it.value())) return bad;
        }
        return std::nullopt;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            if (auto bad = firstIncompatibleType(it.value())) return bad;
        }
        return std::nullopt;
    }
    default:
        return QString::fromLatin1(value.metaType().name());
    }
}

// Errors made here carry an empty domain and code 0; callers can tell them from
// jsonTextConversionError by those two fields.
Error invalidInput(const QString& description) {
    return Error{ErrorKind::InvalidInput, {}, 0, description.toStdString()};
}

// A number held in a variant, kept exact: integers as such, floating values as double.
struct Number {
    // The kind tells which one of the three value fields counts; the others stay 0. Signed and
    // unsigned are kept apart because a uint64_t above 2^63 - 1 does not fit int64_t, and a double
    // cannot hold each 64-bit integer exactly.
    enum class Kind { Unset = 0, Signed, Unsigned, Floating };
    Kind kind = Kind::Unset;
    int64_t whole = 0;
    uint64_t unsignedWhole = 0;
    double floating = 0;
};

std::optional<Number> numberIn(const QVariant& value) {
    if (!value.isValid()) {
        return std::nullopt;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        // A truth value becomes a signed 1 or 0, which is why the integer and floating getters
        // accept it too.
        return Number{Number::Kind::Signed, value.toBool() ? 1 : 0, 0, 0};
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return Number{Number::Kind::Signed, value.toLongLong(), 0, 0};
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Number{Number::Kind::Unsigned, 0, value.toULongLong(), 0};
    case QMetaType::Double:
    case QMetaType::Float:
        return Number{Number::Kind::Floating, 0, 0, value.toDouble()};
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        // A wrapped JSON number or truth value is unpacked into a plain variant and classified
        // again. The test before it keeps texts, null and containers out, and the recursion goes
        // one level deep. A whole number stored as such arrives as LongLong and so keeps its 64
        // bits.
        return json.isDouble() || json.isBool() ? numberIn(json.toVariant()) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Gives the number as T only when no part of it is lost: no wrapping, no rounding, no cut
// fraction. A signed -1 asked for as uint32_t gives nothing, and so does 5.5 for any T.
template <typename T>
std::optional<T> exactInteger(const Number& number) {
    switch (number.kind) {
    case Number::Kind::Signed:
        return std::in_range<T>(number.whole) ? std::optional<T>(static_cast<T>(number.whole)) : std::nullopt;
    case Number::Kind::Unsigned:
        return std::in_range<T>(number.unsignedWhole) ? std::optional<T>(static_cast<T>(number.unsignedWhole))
                                                      : std::nullopt;
    case Number::Kind::Floating: {
        const double value = number.floating;
        // The limit is one past T's largest value and, as a power of two, exact in a double. For
        // int32_t it is 2^31: 2147483647.0 passes and 2147483648.0 does not. Comparing with the
        // maximum of int64_t instead would go wrong, since that rounds up to 2^63 as a double.
        const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
        const double lowest = std::is_signed_v<T> ? -limit : 0.0;
        // These tests must stay ahead of the cast below: converting a NaN, an infinity or an
        // out-of-range double to an integer is undefined behaviour.
        if (!std::isfinite(value) || std::trunc(value) != value || value < lowest || value >= limit) {
            return std::nullopt;
        }
        return static_cast<T>(value);
    }
    default:
        return std::nullopt;
    }
}

// Accepts an integer only when it survives the trip to double and back. For example
// 9007199254740993 (2^53 + 1) becomes 9007199254740992, differs when cast back, and gives nothing.
std::optional<double> exactDouble(const Number& number) {
    switch (number.kind) {
    case Number::Kind::Signed: {
        const double value = static_cast<double>(number.whole);
        // The largest int64_t values round up to 2^63, which cannot be cast back, so the range
        // test has to come before the round trip. The unsigned case below does the same with 2^64.
        if (value >= 0x1p63 || static_cast<int64_t>(value) != number.whole) return std::nullopt;
        return value;
    }
    case Number::Kind::Unsigned: {
        const double value = static_cast<double>(number.unsignedWhole);
        if (value >= 0x1p64 || static_cast<uint64_t>(value) != number.unsignedWhole) return std::nullopt;
        return value;
    }
    case Number::Kind::Floating:
        // Floating values pass unchanged, NaN and infinities included; a caller that needs a
        // finite number must test for it.
        return number.floating;
    default:
        return std::nullopt;
    }
}

// A missing key, a value that is no number and a number that does not fit T all give nothing, so
// callers cannot tell these cases apart.
template <typename T>
std::optional<T> integerForKey(const QVariantMap& dictionary, const QString& key) {
    const auto found = dictionary.constFind(key);
    if (found == dictionary.constEnd()) {
        return std::nullopt;
    }
    const auto number = numberIn(found.value());
    return number ? exactInteger<T>(*number) : std::nullopt;
}

}  // namespace

Error jsonTextConversionError() {
    return Error{ErrorKind::InvalidInput, "com.LumoAudio", -1, "Unable to convert data to text."};
}

bool isJsonCompatible(const QVariant& value) {
    return !firstIncompatibleType(value).has_value();
}

Result<QJsonValue> jsonValue(const QVariant& value) {
    // The content is checked before the top-level type, so a bare NaN is reported as an
    // incompatible number and not as a wrong top-level type.
    if (auto bad = firstIncompatibleType(value)) {
        return invalidInput(QStringLiteral("Invalid type in JSON write (%1)").arg(*bad));
    }
    const int type = value.metaType().id();
    const bool container = type == QMetaType::QVariantMap || type == QMetaType::QVariantHash ||
                           type == QMetaType::QVariantList || type == QMetaType::QStringList ||
                           type == QMetaType::QJsonObject || type == QMetaType::QJsonArray ||
                           (type == QMetaType::QJsonValue &&
                            (value.toJsonValue().isObject() || value.toJsonValue().isArray()));
    // A bare text or number is valid content but is refused as the top level here, unlike in
    // parseJsonValue and jsonTextOf, which both take bare values.
    if (!container) {
        return invalidInput(QStringLiteral("Invalid top-level type in JSON write"));
    }
    return QJsonValue::fromVariant(value);
}

Result<QJsonValue> parseJsonValue(const QString& text) {
    // A lone surrogate cannot be encoded as UTF-8, so without this test toUtf8 would hand the
    // parser a text that differs from the caller's.
    if (!isWellFormedUtf16(text)) {
        return invalidInput(QStringLiteral("The text has no exact UTF-8 form"));
    }
    const QByteArray bytes = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        // The root of a parsed document is an object or an array, so whatever is not an object is
        // read as an array.
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    // A bare value (number, text, truth value, null) parses inside a list of one.
    QJsonParseError wrappedError;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + bytes + ']', &wrappedError);
    // The size test keeps the added brackets from making bad text valid: "5" becomes [5] and
    // passes, while "1,2" becomes a list of two and the empty text a list of none, and both are
    // refused.
    if (wrappedError.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1) {
        const QJsonValue bare = wrapped.array().at(0);
        if (!bare.isObject() && !bare.isArray()) {
            return bare;
        }
    }
    // The error reported is that of the first parse, so the offset counts UTF-8 bytes of the given
    // text and is not shifted by the added bracket.
    return invalidInput(QStringLiteral("The data is not valid JSON: %1 at offset %2")
                            .arg(error.errorString())
                            .arg(error.offset));
}

QString jsonTextOf(const QJsonValue& value, const JsonEncoder& encoder) {
    QByteArray bytes;
    if (value.isObject()) {
        bytes = QJsonDocument(value.toObject()).toJson(encoder.format);
    } else if (value.isArray()) {
        bytes = QJsonDocument(value.toArray()).toJson(encoder.format);
    } else {
        // QJsonDocument takes only an object or array as its root, so a bare value is written in a
        // list and the outer brackets are cut off: [5] has three bytes, and mid(1, 1) leaves 5.
        // The encoder's format has no effect here.
        const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        bytes = list.mid(1, list.size() - 2);
    }
    // The indented format ends with a line break and the compact one does not; dropping it gives
    // both the same ending.
    if (bytes.endsWith('\n')) {
        bytes.chop(1);
    }
    return QString::fromUtf8(bytes);
}

std::optional<QByteArray> jsonData(const QVariantMap& dictionary) {
    // This check has to come first: the conversion below gives no error for a value it cannot
    // represent, and the result would silently differ from the dictionary.
    if (!isJsonCompatible(QVariant(dictionary))) {
        return std::nullopt;
    }
    return QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson(QJsonDocument::Compact);
}

std::optional<QString> jsonText(const QVariantMap& dictionary) {
    if (!isJsonCompatible(QVariant(dictionary))) {
        return std::nullopt;
    }
    // Line breaks inside texts are written as \n escapes, so only the layout's go.
    QString text = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson(QJsonDocument::Indented));
    // The indentation spaces remain, so a dictionary with a = 1 becomes {    "a": 1}, which
    // differs byte for byte from what jsonData gives.
    text.remove(u'\n');
    return text;
}

bool hasKey(const QVariantMap& dictionary, const QString& key) {
    return dictionary.contains(key);
}

void addEntries(QVariantMap& dictionary, const QVariantMap& other) {
    for (auto it = other.cbegin(); it != other.cend(); ++it) {
        dictionary.insert(it.key(), it.value());
    }
}

std::optional<QString> stringForKey(const QVariantMap& dictionary, const QString& key) {
    const auto found = dictionary.constFind(key);
    if (found == dictionary.constEnd()) {
        return std::nullopt;
    }
    const QVariant& value = found.value();
    // The stored type is compared instead of asking for a conversion, because QVariant would
    // readily turn the number 5 into "5".
    if (value.metaType().id() == QMetaType::QString) {
        return value.toString();
    }
    if (value.metaType().id() == QMetaType::QJsonValue && value.toJsonValue().isString()) {
        return value.toJsonValue().toString();
    }
    return std::nullopt;
}

// The int and uint getters read 64 bits, just like their int64 and uint64 counterparts: 3000000000
// is found by intForKey but gives nothing from int32ForKey.
std::optional<int64_t> intForKey(const QVariantMap& d, const QString& key) { return integerForKey<int64_t>(d, key); }
std::optional<int32_t> int32ForKey(const QVariantMap& d, const QString& key) { return integerForKey<int32_t>(d, key); }
std::optional<int64_t> int64ForKey(const QVariantMap& d, const QString& key) { return integerForKey<int64_t>(d, key); }
std::optional<uint64_t> uintForKey(const QVariantMap& d, const QString& key) { return integerForKey<uint64_t>(d, key); }
std::optional<uint32_t> uint32ForKey(const QVariantMap& d, const QString& key) { return integerForKey<uint32_t>(d, key); }
std::optional<uint64_t> uint64ForKey(const QVariantMap& d, const QString& key) { return integerForKey<uint64_t>(d, key); }

std::optional<double> doubleForKey(const QVariantMap& dictionary, const QString& key) {
    const auto found = dictionary.constFind(key);
    if (found == dictionary.constEnd()) {
        return std::nullopt;
    }
    const auto number = numberIn(found.value());
    return number ? exactDouble(*number) : std::nullopt;
}

// An integer must be exact as a double but not as a float, so this getter is looser than the
// others: 16777217 is accepted and comes back as 16777216.
std::optional<float> floatForKey(const QVariantMap& dictionary, const QString& key) {
    const auto value = doubleForKey(dictionary, key);
    if (!value) {
        return std::nullopt;
    }
    // Floating values narrow to the nearest single-precision value when in range.
    if (std::isfinite(*value) && std::fabs(*value) > std::numeric_limits<float>::max()) {
        return std::nullopt;
    }
    // NaN and infinities skip the range test above and keep their meaning as floats, while a
    // finite 1e39 has already been turned away.
    return static_cast<float>(*value);
}

std::optional<bool> boolForKey(const QVariantMap& dictionary, const QString& key) {
    const auto found = dictionary.constFind(key);
    if (found == dictionary.constEnd()) {
        return std::nullopt;
    }
    const auto number = numberIn(found.value());
    if (!number) {
        return std::nullopt;
    }
    // Going through int64_t lets any numeric type stand for a truth value as long as it is exactly
    // 0 or 1: 1.0 is true, while 0.5 and 2 give nothing.
    const auto whole = exactInteger<int64_t>(*number);
    if (!whole || (*whole != 0 && *whole != 1)) {
        return std::nullopt;
    }
    return *whole == 1;
}

std::optional<QVariantMap> dictionaryForKey(const QVariantMap& dictionary, const QString& key) {
    const auto found = dictionary.constFind(key);
    if (found == dictionary.constEnd()) {
        return std::nullopt;
    }
    const QVariant& value = found.value();
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
        return value.toMap();
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        // The hash is copied entry by entry into a map, so the caller gets the keys in sorted
        // order whichever container was stored.
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) map.insert(it.key(), it.value());
        return map;
    }
    case QMetaType::QJsonObject:
        // The JSON forms are converted in depth, so nested objects come out as variant maps that
        // these same getters can read.
        return value.toJsonObject().toVariantMap();
    case QMetaType::QJsonValue:
        if (value.toJsonValue().isObject()) return value.toJsonValue().toObject().toVariantMap();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Only real lists are taken; a single value is not wrapped into a list of one.
std::optional<QVariantList> arrayForKey(const QVariantMap& dictionary, const QString& key) {
    const auto found = dictionary.constFind(key);
    if (found == dictionary.constEnd()) {
        return std::nullopt;
    }
    const QVariant& value = found.value();
    switch (value.metaType().id()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return value.toList();
    case QMetaType::QJsonArray:
        return value.toJsonArray().toVariantList();
    case QMetaType::QJsonValue:
        if (value.toJsonValue().isArray()) return value.toJsonValue().toArray().toVariantList();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// These forms cannot tell a missing or unfitting value from a stored default; where that matters,
// use the ...ForKey form.
QString stringValueForKey(const QVariantMap& d, const QString& key) { return stringForKey(d, key).value_or(QString()); }
int64_t intValueForKey(const QVariantMap& d, const QString& key) { return intForKey(d, key).value_or(0); }
int32_t int32ValueForKey(const QVariantMap& d, const QString& key) { return int32ForKey(d, key).value_or(0); }
int64_t int64ValueForKey(const QVariantMap& d, const QString& key) { return int64ForKey(d, key).value_or(0); }
uint64_t uintValueForKey(const QVariantMap& d, const QString& key) { return uintForKey(d, key).value_or(0); }
uint32_t uint32ValueForKey(const QVariantMap& d, const QString& key) { return uint32ForKey(d, key).value_or(0); }
uint64_t uint64ValueForKey(const QVariantMap& d, const QString& key) { return uint64ForKey(d, key).value_or(0); }
float floatValueForKey(const QVariantMap& d, const QString& key) { return floatForKey(d, key).value_or(0.0f); }
double cgFloatValueForKey(const QVariantMap& d, const QString& key) { return doubleForKey(d, key).value_or(0.0); }
double doubleValueForKey(const QVariantMap& d, const QString& key) { return doubleForKey(d, key).value_or(0.0); }
bool boolValueForKey(const QVariantMap& d, const QString& key) { return boolForKey(d, key).value_or(false); }

}  // namespace lumo
