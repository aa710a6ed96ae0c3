/*
 * Orders version strings by the value of their numbers, so that "1.10" comes after "1.9".
 * compareVersion evens out the number of dotted components, and compareNumerically does the
 * comparing, on whole strings or on one component at a time.
 */
#include "format/VersionText.h"

#include <algorithm>

namespace lumo {
namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

QStringList versionComponents(const QString& version) {
    // Empty parts count as components: "1..2" gives three.
    return version.split(u'.', Qt::KeepEmptyParts);
}

// Walks both strings together, taking a run of digits on both sides as one number and other
// characters by their UTF-16 code. Runs are never converted to integers, so their length cannot
// overflow.
std::strong_ordering compareNumerically(const QString& left, const QString& right) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (isAsciiDigit(left[i]) && isAsciiDigit(right[j])) {
            qsizetype leftEnd = i;
            while (leftEnd < left.size() && isAsciiDigit(left[leftEnd])) ++leftEnd;
            qsizetype rightEnd = j;
            while (rightEnd < right.size() && isAsciiDigit(right[rightEnd])) ++rightEnd;
            // Compare by value: leading zeros aside, the longer run is larger.
            qsizetype leftStart = i;
            while (leftStart + 1 < leftEnd && left[leftStart] == u'0') ++leftStart;
            qsizetype rightStart = j;
            while (rightStart + 1 < rightEnd && right[rightStart] == u'0') ++rightStart;
            // Stripping stops before the last digit, so "00" and "0" both leave "0" and compare
            // equal.
            const qsizetype leftLength = leftEnd - leftStart;
            const qsizetype rightLength = rightEnd - rightStart;
            if (leftLength != rightLength) {
                return leftLength <=> rightLength;
            }
            // With equal lengths, text order is numeric order: "12" comes before "19".
            const int byDigits = QStringView(left).mid(leftStart, leftLength).compare(
                QStringView(right).mid(rightStart, rightLength), Qt::CaseSensitive);
            if (byDigits != 0) {
                return byDigits <=> 0;
            }
            i = leftEnd;
            j = rightEnd;
            continue;
        }
        if (left[i] != right[j]) {
            return left[i].unicode() <=> right[j].unicode();
        }
        ++i;
        ++j;
    }
    // One string has run out; the one with characters left is larger, so "1.2" is less than
    // "1.2b".
    return (left.size() - i) <=> (right.size() - j);
}

std::strong_ordering compareVersion(const QString& version, const QString& other) {
    QStringList mine = versionComponents(version);
    QStringList theirs = versionComponents(other);
    if (mine.size() == theirs.size()) {
        return compareNumerically(version, other);
    }
    // Missing components count as 0, which makes "1.2" equal to "1.2.0". An empty component is not
    // filled in and sorts below "0", so "1." is less than "1.0.0".
    const qsizetype count = std::max(mine.size(), theirs.size());
    while (mine.size() < count) mine.append(QStringLiteral("0"));
    while (theirs.size() < count) theirs.append(QStringLiteral("0"));
    for (qsizetype index = 0; index < count; ++index) {
        const auto order = compareNumerically(mine[index], theirs[index]);
        if (order != 0) {
            return order;
        }
    }
    return std::strong_ordering::equal;
}

}  // namespace lumo
