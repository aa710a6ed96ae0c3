#include "text/TextHelpers.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace lumo {

QString trimmed(const QString& text) {
    return text.trimmed();
}

QString removingSpaces(const QString& text) {
    QString result = text;
    result.remove(u' ');
    return result;
}

bool isBlank(const QString& text) {
    return trimmed(text).isEmpty();
}

QString nonBlank(const QString& text, const QString& fallback) {
    return isBlank(text) ? fallback : text;
}

bool isAllDigits(const QString& text) {
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool boolValue(const QString& text) {
    const QString lower = text.toLower();
    return lower == u"true" || lower == u"yes" || lower == u"y" || lower == u"1";
}

bool containsText(const QString& text, const QString& part) {
    return !part.isEmpty() && text.contains(part, Qt::CaseSensitive);
}

namespace {

struct BreakIteratorClose {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorClose>;

// ICU's character break iterator, made once per thread (opening one loads its
// rules). Nothing when ICU cannot open it.
UBreakIterator* characterBreaks() {
    thread_local const BreakIterator iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        BreakIterator opened(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
        return U_SUCCESS(status) ? std::move(opened) : BreakIterator();
    }();
    return iterator.get();
}

}  // namespace

// Characters are ICU's extended grapheme clusters: Qt's own grapheme finder
// (6.4) splits a flag that follows an emoji ("🎉🇫🇷" came out as three).
std::vector<qsizetype> characterBoundaries(const QString& text) {
    std::vector<qsizetype> boundaries{0};
    if (text.isEmpty()) {
        return boundaries;
    }
    // ICU counts in int32_t; a longer text is measured unit by unit.
    UBreakIterator* iterator = text.size() <= INT32_MAX ? characterBreaks() : nullptr;
    UErrorCode status = U_ZERO_ERROR;
    if (iterator) {
        ubrk_setText(iterator, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()),
                     &status);
    }
    if (!iterator || U_FAILURE(status)) {
        // Without ICU every UTF-16 unit counts, never splitting a surrogate pair.
        for (qsizetype position = 1; position <= text.size(); ++position) {
            if (position == text.size() || !text.at(position).isLowSurrogate()) {
                boundaries.push_back(position);
            }
        }
        return boundaries;
    }
    for (int32_t position = ubrk_following(iterator, 0); position != UBRK_DONE; position = ubrk_next(iterator)) {
        boundaries.push_back(position);
    }
    // Leave no pointer into this text behind.
    ubrk_setText(iterator, nullptr, 0, &status);
    return boundaries;
}

qsizetype characterCount(const QString& text) {
    return static_cast<qsizetype>(characterBoundaries(text).size()) - 1;
}

qsizetype offset(const QString& text, const QString& part) {
    if (part.isEmpty()) {
        return -1;
    }
    const qsizetype unit = text.indexOf(part, 0, Qt::CaseSensitive);
    if (unit < 0) {
        return -1;
    }
    // The character holding the match's first unit.
    const auto boundaries = characterBoundaries(text);
    const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), unit);
    return static_cast<qsizetype>(after - boundaries.begin()) - 1;
}

QString droppingLastCharacter(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    const auto boundaries = characterBoundaries(text);
    return text.left(boundaries[boundaries.size() - 2]);
}

QString character(const QString& text, qsizetype offset) {
    return substring(text, offset, offset);
}

QString substring(const QString& text, qsizetype first, qsizetype last) {
    if (first < 0 || first > last) {
        return {};
    }
    const auto boundaries = characterBoundaries(text);
    const qsizetype count = static_cast<qsizetype>(boundaries.size()) - 1;
    if (first >= count) {
        return {};
    }
    const qsizetype end = last >= count ? count : last + 1;
    return text.mid(boundaries[first], boundaries[end] - boundaries[first]);
}

}  // namespace lumo
