/*
 * Tries encodings from the strongest evidence to the weakest and returns the first that fits, with
 * its name. The order matters: Windows-1252 gives a character for any byte, so it must come last,
 * after the tests that can fail. Zero bytes steer the later steps, since they rule out both
 * unmarked UTF-8 and Windows-1252.
 */
#include "document/TextFileDecoder.h"

#include <QStringDecoder>

#include <array>

namespace lumo {

namespace {

// Windows-1252 in 0x80-0x9F; the five unassigned places keep their C1 value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Without the error check the decoder would return text with replacement characters, and a wrong
// guess would look like a match.
std::optional<QString> decodeStrictly(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Cannot fail: a byte gives exactly one character, so 0x92 takes entry 18 (U+2019) and 0xE9 stays
// U+00E9.
QString decodeWindows1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char byte : bytes) {
        const uint8_t value = uint8_t(byte);
        text.append(value >= 0x80 && value < 0xA0 ? QChar(kWindows1252High[value - 0x80]) : QChar(value));
    }
    return text;
}

bool startsWith(const QByteArray& bytes, std::initializer_list<uint8_t> prefix) {
    if (bytes.size() < qsizetype(prefix.size()))
        return false;
    qsizetype i = 0;
    for (uint8_t byte : prefix) {
        if (uint8_t(bytes[i++]) != byte)
            return false;
    }
    return true;
}

}  // namespace

std::optional<TextFileDecoder::Decoded> TextFileDecoder::decode(const QByteArray& bytes) {
    struct Mark {
        std::initializer_list<uint8_t> bytes;
        QStringConverter::Encoding encoding;
        const char* name;
    };
    // UTF-32LE before UTF-16LE: its mark begins with the other's.
    const Mark marks[] = {
        {{0xEF, 0xBB, 0xBF}, QStringConverter::Utf8, "UTF-8"},
        {{0xFF, 0xFE, 0x00, 0x00}, QStringConverter::Utf32LE, "UTF-32LE"},
        {{0x00, 0x00, 0xFE, 0xFF}, QStringConverter::Utf32BE, "UTF-32BE"},
        {{0xFF, 0xFE}, QStringConverter::Utf16LE, "UTF-16LE"},
        {{0xFE, 0xFF}, QStringConverter::Utf16BE, "UTF-16BE"},
    };
    for (const Mark& mark : marks) {
        if (!startsWith(bytes, mark.bytes))
            continue;
        std::optional<QString> text =
            decodeStrictly(mark.encoding, QByteArrayView(bytes).sliced(qsizetype(mark.bytes.size())));
        // A mark settles the encoding. If the rest is malformed the result is nothing, and the
        // later guesses are not tried.
        if (!text)
            return std::nullopt;
        return Decoded{*text, mark.name};
    }

    // The zero test is needed because Latin text in UTF-16 can also be valid UTF-8: the bytes 41
    // 00 would read as "A" and a NUL. An empty file ends here as empty UTF-8 text.
    if (std::optional<QString> text = decodeStrictly(QStringConverter::Utf8, bytes);
        text && !bytes.contains('\0'))
        return Decoded{*text, "UTF-8"};

    // UTF-16 without a mark: text in the Latin range leaves every other byte
    // zero. Ask for most of one half to be zero and almost none of the other.
    if (bytes.size() >= 2 && bytes.size() % 2 == 0) {
        qsizetype zeroEven = 0;
        qsizetype zeroOdd = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0')
                ++(i % 2 ? zeroOdd : zeroEven);
        }
        const qsizetype units = bytes.size() / 2;
        // For 16 units, one half needs at least 12 zeros and the other at most 1. Below 16 units
        // the other half may have none. Little-endian puts the high byte second, so its zeros fall
        // on odd offsets.
        const auto mostly = [&](qsizetype count) { return count * 4 >= units * 3; };
        const auto hardly = [&](qsizetype count) { return count * 16 <= units; };
        std::optional<QStringConverter::Encoding> encoding;
        const char* name = nullptr;
        if (mostly(zeroOdd) && hardly(zeroEven))
            encoding = QStringConverter::Utf16LE, name = "UTF-16LE";
        else if (mostly(zeroEven) && hardly(zeroOdd))
            encoding = QStringConverter::Utf16BE, name = "UTF-16BE";
        if (encoding) {
            if (std::optional<QString> text = decodeStrictly(*encoding, bytes))
                return Decoded{*text, name};
        }
    }

    // Also catches a UTF-16 guess that failed to decode, since such a guess requires zero bytes.
    if (bytes.contains('\0'))
        return std::nullopt;
    return Decoded{decodeWindows1252(bytes), "windows-1252"};
}

}  // namespace lumo
