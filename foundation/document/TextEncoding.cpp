/*
 * Strict conversions for text that must be exact: base64 to text, JSON to Qt containers, and an
 * MD5 of the UTF-8 form. Decoding and parsing give nothing on bad input instead of a partial or
 * repaired result. The functions keep no state; both JSON readers go through parseJson, which
 * relies on isWellFormedUtf16.
 */
#include "document/TextEncoding.h"

#include "files/Md5Digest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

namespace lumo {
namespace {

bool isBase64Alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::optional<QJsonDocument> parseJson(const QString& text) {
    // toUtf8 would put a replacement in place of an unpaired surrogate, and the parser would then
    // accept a text that differs from the input.
    if (!isWellFormedUtf16(text)) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    return document;
}

}  // namespace

bool isWellFormedUtf16(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) {
                return false;
            }
            // Steps over the low half just checked, which would otherwise be taken for an unpaired
            // one.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

std::optional<QString> base64DecodedText(const QString& text) {
    // Padded groups of four: alphabet characters, then at most two '=' at the very end.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    const QByteArray encoded = text.toLatin1();
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() > 0x7f) {
            return std::nullopt;
        }
        if (c == u'=') {
            ++padding;
            continue;
        }
        // Once a '=' is seen only more '=' may follow: "SGk=" decodes to "Hi", while "SG=k" is
        // refused at the 'k'. Empty text passes these checks and decodes to empty text.
        if (padding > 0 || !isBase64Alphabet(static_cast<char>(c.unicode()))) {
            return std::nullopt;
        }
    }
    if (padding > 2) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back, waiting for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8.decode(*decoded);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return result;
}

std::optional<QVariantMap> jsonDictionary(const QString& text) {
    const auto document = parseJson(text);
    if (!document || !document->isObject()) {
        return std::nullopt;
    }
    return document->object().toVariantMap();
}

std::optional<QVariantList> jsonArray(const QString& text) {
    const auto document = parseJson(text);
    if (!document || !document->isArray()) {
        return std::nullopt;
    }
    return document->array().toVariantList();
}

QString md5(const QString& text) {
    return Md5Digest::hex(text.toUtf8());
}

}  // namespace lumo
