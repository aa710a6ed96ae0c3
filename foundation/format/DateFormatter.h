#pragma once

#include "format/LocaleContext.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace lumo {

// Writes and reads dates with a Unicode date pattern ("yyyy-MM-dd HH:mm:ss",
// "MM月dd日 HH:mm"), in the context's locale and time zone. ASCII letters are
// pattern fields, text in single quotes and every other character stand for
// themselves. Supported fields: y u Y (year), M L (month), d, D (day of year),
// E c e (weekday), a (AM/PM), H k h K (hour), m, s, S (fraction), Z X x z
// (zone). Digits are always ASCII so that file names stay portable.
//
// Reading is strict: the whole text must match the pattern, every number must
// be in range (no 29 February in a common year, no hour 24), and fields the
// pattern lacks take their start values (1970, January, day 1, midnight).
class DateFormatter {
public:
    explicit DateFormatter(const QString& pattern, LocaleContext context = LocaleContext::current());

    const QString& pattern() const { return m_pattern; }

    // date written with the pattern; empty for an invalid date.
    QString string(const QDateTime& date) const;

    // text read with the pattern; nothing when it does not match.
    std::optional<QDateTime> date(const QString& text) const;

private:
    struct Element {
        QChar letter;   // a pattern letter, or null for literal text
        int count = 0;  // how many times the letter repeats
        QString literal;
    };

    static std::vector<Element> parsePattern(const QString& pattern);
    QString formatElement(const Element& element, const QDateTime& local) const;

    QString m_pattern;
    LocaleContext m_context;
    std::vector<Element> m_elements;
};

}  // namespace lumo
