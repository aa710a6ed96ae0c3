#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace lumo {

// Base64 (RFC 4648, padded, nothing outside the alphabet) decoded and read as
// UTF-8; nothing when either step fails.
std::optional<QString> base64DecodedText(const QString& text);

// text parsed as JSON; nothing unless it parses and its top level is an object
// (jsonDictionary) or an array (jsonArray). A text with an unpaired surrogate
// has no exact UTF-8 form and gives nothing.
std::optional<QVariantMap> jsonDictionary(const QString& text);
std::optional<QVariantList> jsonArray(const QString& text);

// MD5 (RFC 1321) of the UTF-8 bytes as 32 lower-case hexadecimal digits.
QString md5(const QString& text);

// Whether text is well-formed UTF-16 (every surrogate paired).
bool isWellFormedUtf16(const QString& text);

}  // namespace lumo
