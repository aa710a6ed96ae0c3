#include "text/TextHelpers.h"

#include <QTextBoundaryFinder>

#include <algorithm>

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

std::vector<qsizetype> characterBoundaries(const QString& text) {
    std::vector<qsizetype> boundaries;
    if (text.isEmpty()) {
        boundaries.push_back(0);
        return boundaries;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    boundaries.push_back(0);
    for (qsizetype position = finder.toNextBoundary(); position > 0; position = finder.toNextBoundary()) {
        boundaries.push_back(position);
    }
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
