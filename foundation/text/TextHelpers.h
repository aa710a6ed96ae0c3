#pragma once

#include <QString>

#include <vector>

namespace lumo {

// Text cleaning, tests, search and substrings. Offsets and counts are in
// characters as people see them (extended grapheme clusters): an emoji with
// modifiers, a flag or a letter with combining marks is one character.

// White space and line breaks removed at both ends.
QString trimmed(const QString& text);

// Every space (U+0020) removed; tabs and line breaks stay.
QString removingSpaces(const QString& text);

// True when nothing but white space and line breaks.
bool isBlank(const QString& text);

// text unchanged unless it is blank, else fallback.
QString nonBlank(const QString& text, const QString& fallback);

// One or more ASCII digits and nothing else.
bool isAllDigits(const QString& text);

// "true", "yes", "y" or "1" in any letter case, untrimmed.
bool boolValue(const QString& text);

// Whether text contains part (exact, case-sensitive); false for an empty part.
bool containsText(const QString& text, const QString& part);

// The character offset of the first occurrence of part, −1 when there is none
// (or part is empty).
qsizetype offset(const QString& text, const QString& part);

// The number of characters.
qsizetype characterCount(const QString& text);

// The positions (in UTF-16 units) where characters start, plus text.size().
std::vector<qsizetype> characterBoundaries(const QString& text);

// All characters but the last; the empty text stays empty.
QString droppingLastCharacter(const QString& text);

// The character at offset, or the empty text when offset is outside the text.
QString character(const QString& text, qsizetype offset);

// Characters first to last, both included, the end clipped to the text; the
// empty text when first is negative, beyond the text or after last.
QString substring(const QString& text, qsizetype first, qsizetype last);

}  // namespace lumo
