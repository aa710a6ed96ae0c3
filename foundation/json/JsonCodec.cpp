/*
 * Builds the error for a JSON value of the wrong type, such as "Expected to decode a string but
 * found a number instead."
 */
#include "json/JsonCodec.h"

namespace lumo::detail {
namespace {

const char* kindOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "a truth value";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a string";
    case QJsonValue::Array:
        return "an array";
    case QJsonValue::Object:
        return "a dictionary";
    case QJsonValue::Undefined:
        // Undefined is what QJsonObject gives for a missing key, so that case reads as "nothing",
        // apart from an explicit "null".
        break;
    }
    return "nothing";
}

}  // namespace

Error jsonTypeMismatch(const char* expected, const QJsonValue& found) {
    return Error::make(ErrorKind::InvalidInput,
                       std::string("Expected to decode ") + expected + " but found " + kindOf(found) + " instead.");
}

}  // namespace lumo::detail
