#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumo {

// The plain text of an RTF document: a small reader of control words and
// groups that keeps the body text and drops formatting and the destinations
// that hold no body text (font, colour and style tables, document info,
// pictures, field instructions, anything marked \*). \par and \line end a
// line, \tab and \cell give a tab, \'hh bytes are read in the document's code
// page (\ansicpg; Windows-1252 unless stated), \uN gives the character N and
// skips its \ucN fallback characters.
class RtfTextReader {
public:
    // True when the bytes begin as an RTF document ("{\rtf").
    static bool isRtf(const QByteArray& bytes);
    // The text; nothing when the bytes are not RTF or its groups do not
    // close.
    static std::optional<QString> read(const QByteArray& bytes);
};

}  // namespace lumo
