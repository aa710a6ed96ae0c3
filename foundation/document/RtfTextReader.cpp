/*
 * Turns RTF bytes into plain text in one forward pass. RtfTextReader::read checks the opening and
 * hands the bytes to an RtfParser, whose run loop sorts them into braces, backslash controls and
 * text; readControl takes a control apart and handleWord acts on control words. A stack of group
 * states decides what is dropped: a group starts as a copy of its parent, and closing it brings
 * the parent's state back. Bytes in the document's code page wait in a buffer that must be flushed
 * before other text is appended, or characters would come out in the wrong order.
 */
#include "document/RtfTextReader.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace lumo {

namespace {

// Destinations whose contents are not body text.
const QSet<QByteArray>& skippedDestinations() {
    // A name counts as a destination just when it is the first control after an opening brace;
    // readControl checks that. Nested groups inherit the skip, so they need no entries of their
    // own.
    static const QSet<QByteArray> destinations = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "fldinst", "listtable",
        "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
        "datastore", "latentstyles", "pgdsctbl", "mmathPr", "filetbl", "revtbl", "bkmkstart", "bkmkend",
        "nonshppict", "shpinst", "userprops", "operator", "author", "title", "subject", "keywords",
        "comment", "doccomm", "company", "template",
    };
    return destinations;
}

// Control words that stand for one character.
const QHash<QByteArray, QString>& characterWords() {
    // With \cell as a tab and \row as a newline, a\cell b\cell\row comes out as "a", tab, "b",
    // tab, newline. A word that is neither listed here nor handled earlier in handleWord leaves no
    // trace in the text.
    static const QHash<QByteArray, QString> words = {
        {"par", "\n"},         {"line", "\n"},        {"sect", "\n"},       {"page", "\n"},
        {"row", "\n"},         {"tab", "\t"},         {"cell", "\t"},       {"emdash", QString(QChar(0x2014))},
        {"endash", QString(QChar(0x2013))},           {"bullet", QString(QChar(0x2022))},
        {"lquote", QString(QChar(0x2018))},           {"rquote", QString(QChar(0x2019))},
        {"ldblquote", QString(QChar(0x201C))},        {"rdblquote", QString(QChar(0x201D))},
        {"emspace", QString(QChar(0x2003))},          {"enspace", QString(QChar(0x2002))},
        {"qmspace", QString(QChar(0x2005))},
    };
    return words;
}

// Indexed by the byte minus 0x80. It stops at 0x9F because from 0xA0 up a Windows-1252 byte equals
// its code point.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct GroupState {
    bool skip = false;     // inside a destination that is not body text
    int unicodeSkip = 1;   // fallback characters after \uN (\ucN)
};

// Good for one run, since position, groups and text are not reset. It keeps a reference to the
// bytes, which must outlive it; read does both in one expression.
class RtfParser {
public:
    explicit RtfParser(const QByteArray& bytes) : m_bytes(bytes) {}

    std::optional<QString> run();

private:
    void readControl();
    void handleWord(const QByteArray& word, bool hasParameter, int parameter);
    void appendText(const QString& text);
    void appendByte(uint8_t byte);
    void flushBytes();
    // Consumes one fallback character after \uN when any are owed; true when
    // the thing just read was such a character.
    bool consumeFallback();

    const QByteArray& m_bytes;
    qsizetype m_at = 0;
    std::vector<GroupState> m_groups;
    QString m_text;
    QByteArray m_pendingBytes;  // \'hh and 8-bit bytes waiting for the code page
    int m_codePage = 1252;
    int m_fallbackOwed = 0;
    bool m_groupStartsDestination = false;  // just after "{", for "\*"
};

std::optional<QString> RtfParser::run() {
    // The base state stands for being outside the document group, so a stack of one means the
    // braces balance. It is not popped, which keeps back() valid throughout.
    m_groups.push_back({});
    while (m_at < m_bytes.size()) {
        const char c = m_bytes[m_at];
        if (c == '{') {
            flushBytes();
            m_fallbackOwed = 0;
            m_groups.push_back(m_groups.back());
            m_groupStartsDestination = true;
            ++m_at;
            continue;
        }
        if (c == '}') {
            flushBytes();
            m_fallbackOwed = 0;
            if (m_groups.size() <= 1)
                return std::nullopt;  // more closing braces than opening ones
            m_groups.pop_back();
            m_groupStartsDestination = false;
            ++m_at;
            if (m_groups.size() == 1)
                break;  // the document group has closed
            continue;
        }
        if (c == '\\') {
            readControl();
            continue;
        }
        m_groupStartsDestination = false;
        ++m_at;
        // Raw line breaks only lay out the file. They are passed over before consumeFallback, so
        // they do not use up an owed fallback character.
        if (c == '\r' || c == '\n')
            continue;
        if (consumeFallback())
            continue;
        if (m_groups.back().skip)
            continue;
        if (uint8_t(c) >= 0x80)
            appendByte(uint8_t(c));
        else
            appendText(QString(QChar(c)));
    }
    flushBytes();
    if (m_groups.size() != 1)
        return std::nullopt;  // unbalanced: the file is cut short
    return m_text;
}

bool RtfParser::consumeFallback() {
    if (m_fallbackOwed <= 0)
        return false;
    --m_fallbackOwed;
    return true;
}

void RtfParser::readControl() {
    ++m_at;  // the backslash
    if (m_at >= m_bytes.size())
        return;
    const char c = m_bytes[m_at];
    // Taken and cleared at once, so that a later control in the same group cannot pass for its
    // destination. In {\*\fldinst ...} the star has already set the skip when the word is read.
    const bool startsGroup = m_groupStartsDestination;
    m_groupStartsDestination = false;
    if (c == '*') {
        ++m_at;
        if (startsGroup)
            m_groups.back().skip = true;  // an optional destination we do not know
        return;
    }
    if (c == '\'') {
        bool ok = false;
        const uint8_t byte = uint8_t(m_bytes.mid(m_at + 1, 2).toUInt(&ok, 16));
        m_at += 3;
        if (!ok || consumeFallback() || m_groups.back().skip)
            return;
        appendByte(byte);
        return;
    }
    if (!std::isalpha(uint8_t(c))) {
        ++m_at;
        if (consumeFallback() || m_groups.back().skip)
            return;
        switch (c) {
        case '\\': case '{': case '}': appendText(QString(QChar(c))); break;
        case '~': appendText(QString(QChar(0x00A0))); break;
        case '_': appendText(QString(QChar(0x2011))); break;
        case '\r': case '\n': appendText("\n"); break;  // "\<newline>" is \par
        case '-': default: break;                     // optional hyphen, others
        }
        return;
    }
    qsizetype start = m_at;
    while (m_at < m_bytes.size() && std::isalpha(uint8_t(m_bytes[m_at])))
        ++m_at;
    const QByteArray word = m_bytes.mid(start, m_at - start);
    bool hasParameter = false;
    int parameter = 0;
    start = m_at;
    if (m_at < m_bytes.size() && (m_bytes[m_at] == '-' || std::isdigit(uint8_t(m_bytes[m_at])))) {
        ++m_at;
        // Eleven characters hold the longest int, -2147483648. A number outside the int range
        // fails toInt, and the word then counts as having no parameter.
        while (m_at < m_bytes.size() && std::isdigit(uint8_t(m_bytes[m_at])) && m_at - start < 11)
            ++m_at;
        bool ok = false;
        parameter = m_bytes.mid(start, m_at - start).toInt(&ok);
        hasParameter = ok;
    }
    if (m_at < m_bytes.size() && m_bytes[m_at] == ' ')
        ++m_at;  // the delimiter space belongs to the control word
    if (startsGroup && skippedDestinations().contains(word))
        m_groups.back().skip = true;
    handleWord(word, hasParameter, parameter);
}

void RtfParser::handleWord(const QByteArray& word, bool hasParameter, int parameter) {
    GroupState& group = m_groups.back();
    // Comes before the skip test because the data has to be jumped even inside a skipped group: a
    // brace byte in it would otherwise upset the group stack. The jump is capped at the end of the
    // input.
    if (word == "bin") {
        // Binary data follows: skip it whole.
        flushBytes();
        if (hasParameter && parameter > 0)
            m_at = std::min<qsizetype>(m_bytes.size(), m_at + parameter);
        return;
    }
    if (word == "ansicpg" && hasParameter) {
        m_codePage = parameter;
        return;
    }
    if (word == "uc" && hasParameter) {
        group.unicodeSkip = std::max(0, parameter);
        return;
    }
    if (word == "u" && hasParameter) {
        if (consumeFallback())
            return;
        if (!group.skip)
            appendText(QString(QChar(char16_t(parameter < 0 ? parameter + 65536 : parameter))));
        m_fallbackOwed = group.unicodeSkip;
        return;
    }
    // A whole control word counts as one fallback character, so it is dropped here instead of
    // giving its own character.
    if (consumeFallback())
        return;
    if (group.skip)
        return;
    if (auto found = characterWords().find(word); found != characterWords().end())
        appendText(found.value());
}

void RtfParser::appendText(const QString& text) {
    flushBytes();
    m_text += text;
}

void RtfParser::appendByte(uint8_t byte) {
    m_pendingBytes.append(char(byte));
}

void RtfParser::flushBytes() {
    if (m_pendingBytes.isEmpty())
        return;
    if (m_codePage != 1252) {
        // The buffered bytes are decoded together because a character of a multi-byte code page
        // can span several \'hh. Two spellings of the name are tried, for page 1250 "windows-1250"
        // and then "CP1250"; if the decoder knows neither, the bytes are read as Windows-1252
        // below.
        const QByteArray name = "windows-" + QByteArray::number(m_codePage);
        QStringDecoder decoder(name.constData());
        if (!decoder.isValid())
            decoder = QStringDecoder(("CP" + QByteArray::number(m_codePage)).constData());
        if (decoder.isValid()) {
            m_text += decoder.decode(m_pendingBytes);
            m_pendingBytes.clear();
            return;
        }
    }
    for (char byte : m_pendingBytes) {
        const uint8_t value = uint8_t(byte);
        m_text += value >= 0x80 && value < 0xA0 ? QChar(kWindows1252High[value - 0x80]) : QChar(value);
    }
    m_pendingBytes.clear();
}

}  // namespace

bool RtfTextReader::isRtf(const QByteArray& bytes) {
    return bytes.startsWith("{\\rtf");
}

std::optional<QString> RtfTextReader::read(const QByteArray& bytes) {
    if (!isRtf(bytes))
        return std::nullopt;
    return RtfParser(bytes).run();
}

}  // namespace lumo
