/*
 * Formats and parses dates by a pattern of letter runs and quoted text. The constructor cuts the
 * pattern once into elements, each either a letter with its run length or a literal with a null
 * letter, and both directions walk that same list. string() moves the date into the context's zone
 * and renders one element after another. date() moves a cursor through the text, gathers the
 * fields it finds, and only then resolves them into a day, a time and an offset or zone, giving
 * the instant in UTC. A mismatch, a field out of range or leftover text gives no value.
 */
#include "format/DateFormatter.h"

#include <QTimeZone>

#include <cstdlib>

namespace lumo {
namespace {

bool isPatternLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The width is a minimum: 7 at width 2 gives "07", while 2024 at width 1 stays "2024".
QString padded(qint64 value, int width) {
    return QString::number(value).rightJustified(width, u'0');
}

// Monday = 1 ... Sunday = 7 (Qt) to Sunday = 1 ... Saturday = 7 (Gregorian weekday numbering).
int gregorianWeekday(const QDate& date) {
    return date.dayOfWeek() % 7 + 1;
}

// Hours and minutes are taken from the magnitude, with the sign written apart, so -12600 gives
// "-0330" or "-03:30" instead of a minus on both parts. With hoursOnlyWhenWhole, 28800 gives "+08"
// but 19800 still gives "+0530". Seconds of the offset are dropped.
QString offsetText(int offsetSeconds, bool withColon, bool hoursOnlyWhenWhole) {
    const QChar sign = offsetSeconds < 0 ? u'-' : u'+';
    const int magnitude = std::abs(offsetSeconds);
    const int hours = magnitude / 3600;
    const int minutes = (magnitude % 3600) / 60;
    QString text = sign + padded(hours, 2);
    if (hoursOnlyWhenWhole && minutes == 0) {
        return text;
    }
    if (withColon) {
        text += u':';
    }
    return text + padded(minutes, 2);
}

// For -12600 the long form is "GMT-03:30" and the short one "GMT-3:30"; whole hours shorten to
// "GMT+8". An offset of zero is plain "GMT" in both.
QString gmtText(int offsetSeconds, bool longForm) {
    if (offsetSeconds == 0) {
        return QStringLiteral("GMT");
    }
    const QChar sign = offsetSeconds < 0 ? u'-' : u'+';
    const int magnitude = std::abs(offsetSeconds);
    const int hours = magnitude / 3600;
    const int minutes = (magnitude % 3600) / 60;
    if (longForm) {
        return QStringLiteral("GMT") + sign + padded(hours, 2) + u':' + padded(minutes, 2);
    }
    QString text = QStringLiteral("GMT") + sign + QString::number(hours);
    if (minutes != 0) {
        text += u':' + padded(minutes, 2);
    }
    return text;
}

// Decides for date() whether an element is read as digits or as a name, and whether its neighbours
// are digits too. For months and weekdays the run length settles it: "MM" is a number, "MMM" a
// name.
bool isNumericField(QChar letter, int count) {
    switch (letter.unicode()) {
    case u'y': case u'u': case u'Y': case u'd': case u'D': case u'H': case u'k': case u'h': case u'K':
    case u'm': case u's': case u'S':
        return true;
    case u'M': case u'L': case u'c': case u'e':
        return count <= 2;
    default:
        return false;
    }
}

// Reads a run of ASCII digits at position; fixedWidth > 0 demands exactly that many.
std::optional<qint64> readNumber(const QString& text, qsizetype& position, int fixedWidth, int maxWidth) {
    const qsizetype start = position;
    qsizetype end = start;
    const qsizetype limit = fixedWidth > 0 ? start + fixedWidth : start + maxWidth;
    while (end < text.size() && end < limit && text[end] >= u'0' && text[end] <= u'9') {
        ++end;
    }
    // position is still untouched here, so a failed read leaves the caller's cursor where it was.
    // The callers' limit of ten digits keeps the sum below well inside qint64.
    if (end == start || (fixedWidth > 0 && end - start != fixedWidth)) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (qsizetype i = start; i < end; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
    }
    position = end;
    return value;
}

// Matches the longest of the candidates (case-insensitively) at position; gives its index.
std::optional<int> readName(const QString& text, qsizetype& position, const QStringList& candidates) {
    int best = -1;
    qsizetype bestLength = 0;
    for (int i = 0; i < candidates.size(); ++i) {
        const QString& name = candidates[i];
        // The longest match must win, or "June" would be read as "Jun" and leave an "e" behind.
        // Among equally long matches the first index stays, so callers must list names in an order
        // where either index means the same.
        if (!name.isEmpty() && name.size() > bestLength &&
            QStringView(text).mid(position).startsWith(name, Qt::CaseInsensitive)) {
            best = i;
            bestLength = name.size();
        }
    }
    if (best < 0) {
        return std::nullopt;
    }
    position += bestLength;
    return best;
}

// Reads "Z", "GMT", "UTC", optionally followed by +H, +HH, +HHMM or +HH:MM.
std::optional<int> readOffset(const QString& text, qsizetype& position) {
    // Works on a separate cursor and sets position only on success.
    const QStringView rest = QStringView(text).mid(position);
    if (rest.startsWith(u'Z')) {
        position += 1;
        return 0;
    }
    qsizetype cursor = position;
    bool named = false;
    if (rest.startsWith(u"GMT") || rest.startsWith(u"UTC")) {
        cursor += 3;
        named = true;
    }
    if (cursor >= text.size() || (text[cursor] != u'+' && text[cursor] != u'-')) {
        // A bare "GMT" or "UTC" means offset zero. Once a sign follows, valid digits must follow
        // it as well: "GMT+" fails as a whole.
        if (named) {
            position = cursor;
            return 0;
        }
        return std::nullopt;
    }
    const int sign = text[cursor] == u'-' ? -1 : 1;
    ++cursor;
    qsizetype digitsEnd = cursor;
    while (digitsEnd < text.size() && digitsEnd - cursor < 4 && text[digitsEnd] >= u'0' && text[digitsEnd] <= u'9') {
        ++digitsEnd;
    }
    // One or two digits are hours, with minutes only after a colon; four digits are hours and
    // minutes together. "+5:30" and "+0530" both give 19800, while three digits are ambiguous and
    // refused.
    const qsizetype digitCount = digitsEnd - cursor;
    int hours = 0;
    int minutes = 0;
    if (digitCount == 1 || digitCount == 2) {
        hours = QStringView(text).mid(cursor, digitCount).toInt();
        cursor = digitsEnd;
        if (cursor < text.size() && text[cursor] == u':') {
            qsizetype minuteCursor = cursor + 1;
            const auto parsed = readNumber(text, minuteCursor, 2, 2);
            if (!parsed) {
                return std::nullopt;
            }
            minutes = static_cast<int>(*parsed);
            cursor = minuteCursor;
        }
    } else if (digitCount == 4) {
        hours = QStringView(text).mid(cursor, 2).toInt();
        minutes = QStringView(text).mid(cursor + 2, 2).toInt();
        cursor = digitsEnd;
    } else {
        return std::nullopt;
    }
    if (hours > 23 || minutes > 59) {
        return std::nullopt;
    }
    position = cursor;
    return sign * (hours * 3600 + minutes * 60);
}

}  // namespace

DateFormatter::DateFormatter(const QString& pattern, LocaleContext context)
    : m_pattern(pattern), m_context(std::move(context)), m_elements(parsePattern(pattern)) {}

// Pattern "d 'of' MMM" becomes three elements: d with count 1, the literal " of ", and M with
// count 3.
std::vector<DateFormatter::Element> DateFormatter::parsePattern(const QString& pattern) {
    std::vector<Element> elements;
    // Joins neighbouring literal pieces into one element and drops empty ones, so two literals
    // never stand side by side.
    auto appendLiteral = [&elements](const QString& text) {
        if (text.isEmpty()) {
            return;
        }
        if (!elements.empty() && elements.back().letter.isNull()) {
            elements.back().literal += text;
        } else {
            elements.push_back(Element{QChar(), 0, text});
        }
    };
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (isPatternLetter(c)) {
            qsizetype end = i;
            while (end < pattern.size() && pattern[end] == c) {
                ++end;
            }
            elements.push_back(Element{c, static_cast<int>(end - i), {}});
            i = end;
        } else if (c == u'\'') {
            // Outside quoted text a doubled quote is one literal quote and opens nothing.
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                appendLiteral(QStringLiteral("'"));
                i += 2;
                continue;
            }
            // Quoted text runs to the next lone quote; '' inside stands for one quote.
            QString quoted;
            ++i;
            // "'o''clock'" gives "o'clock". A quote that is never closed runs to the end of the
            // pattern.
            while (i < pattern.size()) {
                if (pattern[i] == u'\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                        quoted += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted += pattern[i++];
            }
            appendLiteral(quoted);
        } else {
            appendLiteral(QString(c));
            ++i;
        }
    }
    return elements;
}

QString DateFormatter::formatElement(const Element& element, const QDateTime& local) const {
    const QLocale& locale = m_context.locale;
    const QDate date = local.date();
    const QTime time = local.time();
    const int count = element.count;
    switch (element.letter.unicode()) {
    case u'G':
        return date.year() > 0 ? QStringLiteral("AD") : QStringLiteral("BC");
    case u'y':
    case u'u':
    case u'Y':
        // Only a run of exactly two shortens the year: 1905 gives "05" for "yy", but "1905" for
        // "y" or "yyyy".
        if (count == 2) {
            return padded(std::abs(date.year()) % 100, 2);
        }
        return padded(date.year(), count);
    case u'M':
    case u'L': {
        const bool standalone = element.letter == u'L';
        if (count <= 2) {
            return padded(date.month(), count);
        }
        // Three letters give the short name, four the full one, five or more the narrow one. The
        // standalone form serves languages that inflect a month name when it stands beside a day.
        const QLocale::FormatType type =
            count == 3 ? QLocale::ShortFormat : (count == 4 ? QLocale::LongFormat : QLocale::NarrowFormat);
        return standalone ? locale.standaloneMonthName(date.month(), type) : locale.monthName(date.month(), type);
    }
    case u'd':
        return padded(date.day(), count);
    case u'D':
        return padded(date.dayOfYear(), count);
    case u'c':
    case u'e':
        // One or two letters give the weekday number; longer runs share the name lookup of E.
        // There the numbering is Qt's, Monday = 1, because the locale functions expect it.
        if (count <= 2) {
            return padded(gregorianWeekday(date), count);
        }
        [[fallthrough]];
    case u'E': {
        const QLocale::FormatType type = count == 4 ? QLocale::LongFormat
                                         : count == 5 ? QLocale::NarrowFormat
                                                      : QLocale::ShortFormat;
        return element.letter == u'c' ? locale.standaloneDayName(date.dayOfWeek(), type)
                                      : locale.dayName(date.dayOfWeek(), type);
    }
    case u'a':
        return time.hour() < 12 ? locale.amText() : locale.pmText();
    case u'H':
        return padded(time.hour(), count);
    case u'k':
        // The four hour letters differ only around midnight and noon. Midnight is 0 for H, 24 for
        // k, 12 for h and 0 for K; noon is 12 for H, k and h, and 0 for K.
        return padded(time.hour() == 0 ? 24 : time.hour(), count);
    case u'h':
        return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, count);
    case u'K':
        return padded(time.hour() % 12, count);
    case u'm':
        return padded(time.minute(), count);
    case u's':
        return padded(time.second(), count);
    case u'S': {
        // The fraction is cut, not rounded. 45 ms is "045", so S gives "0", SS gives "04" and
        // SSSSS gives "04500".
        const QString milliseconds = padded(time.msec(), 3);
        return count <= 3 ? milliseconds.left(count) : milliseconds + QString(count - 3, u'0');
    }
    case u'Z': {
        const int offset = local.offsetFromUtc();
        // For an offset of 19800, one to three letters give "+0530", four give "GMT+05:30" and
        // five or more "+05:30", the last with "Z" for zero.
        if (count <= 3) {
            return offsetText(offset, false, false);
        }
        if (count == 4) {
            return gmtText(offset, true);
        }
        return offset == 0 ? QStringLiteral("Z") : offsetText(offset, true, false);
    }
    case u'X':
    case u'x': {
        const int offset = local.offsetFromUtc();
        // Only the capital letter writes "Z" for zero; the small one spells it "+00", "+0000" or
        // "+00:00" for one, two or three letters.
        if (element.letter == u'X' && offset == 0) {
            return QStringLiteral("Z");
        }
        if (count == 1) {
            return offsetText(offset, false, true);
        }
        return offsetText(offset, count >= 3, false);
    }
    case u'z':
        return gmtText(local.offsetFromUtc(), count >= 4);
    default:
        // A letter with no meaning here stands for itself.
        return QString(count, element.letter);
    }
}

QString DateFormatter::string(const QDateTime& date) const {
    if (!date.isValid()) {
        return {};
    }
    // Every field must come from the same zone-adjusted value, as the change of zone can shift the
    // day, month and year along with the hour.
    const QDateTime local = m_context.inZone(date);
    QString text;
    for (const Element& element : m_elements) {
        text += element.letter.isNull() ? element.literal : formatElement(element, local);
    }
    return text;
}

std::optional<QDateTime> DateFormatter::date(const QString& text) const {
    std::optional<qint64> year;
    bool twoDigitYear = false;
    std::optional<qint64> month;
    std::optional<qint64> day;
    std::optional<qint64> dayOfYear;
    std::optional<qint64> hour24;
    std::optional<qint64> hour12;
    std::optional<bool> afternoon;
    qint64 minute = 0;
    qint64 second = 0;
    qint64 millisecond = 0;
    std::optional<int> offsetSeconds;

    const QLocale& locale = m_context.locale;
    qsizetype position = 0;
    for (size_t index = 0; index < m_elements.size(); ++index) {
        const Element& element = m_elements[index];
        if (element.letter.isNull()) {
            // Literals must match exactly, including case and spaces.
            if (!QStringView(text).mid(position).startsWith(element.literal)) {
                return std::nullopt;
            }
            position += element.literal.size();
            continue;
        }
        const QChar letter = element.letter;
        const int count = element.count;
        if (isNumericField(letter, count)) {
            // In a run of numbers the widths must be exact ("yyyyMMdd"); otherwise any width.
            auto numericAt = [this](size_t at) {
                return at < m_elements.size() && !m_elements[at].letter.isNull() &&
                       isNumericField(m_elements[at].letter, m_elements[at].count);
            };
            // Only direct neighbours count, so a literal between numbers frees their widths:
            // "yyyy-MM-dd" reads "2024-3-5", whereas "yyyyMMdd" needs all eight digits to know
            // where each field ends.
            const bool adjacent = numericAt(index + 1) || (index > 0 && numericAt(index - 1));
            const int maxWidth = letter == u'S' ? 9 : 10;
            const qsizetype start = position;
            const auto value = readNumber(text, position, adjacent ? count : 0, maxWidth);
            if (!value) {
                return std::nullopt;
            }
            switch (letter.unicode()) {
            case u'y': case u'u': case u'Y':
                year = *value;
                // The century is guessed only when "yy" met exactly two digits; "2024" read by a
                // free-standing "yy" is taken as it is.
                twoDigitYear = count == 2 && position - start == 2;
                break;
            case u'M': case u'L': month = *value; break;
            case u'd': day = *value; break;
            case u'D': dayOfYear = *value; break;
            case u'H': hour24 = *value; if (*value > 23) return std::nullopt; break;
            // 24 wraps to 0 here, and 12 does so for h below. The later step can then simply add
            // 12 for the afternoon: 12 PM is 0 + 12 = 12 and 12 AM is 0.
            case u'k': if (*value < 1 || *value > 24) return std::nullopt; hour24 = *value % 24; break;
            case u'h': if (*value < 1 || *value > 12) return std::nullopt; hour12 = *value % 12; break;
            case u'K': if (*value > 11) return std::nullopt; hour12 = *value; break;
            case u'm': if (*value > 59) return std::nullopt; minute = *value; break;
            case u's': if (*value > 59) return std::nullopt; second = *value; break;
            case u'S': {
                // Scale the fraction's digits to milliseconds.
                qint64 scaled = *value;
                // The number of digits read sets the scale, not the value: "5" is 500 ms, "05" is
                // 50 ms, and "123456" is cut to 123 ms.
                qsizetype digits = position - start;
                for (; digits < 3; ++digits) scaled *= 10;
                for (; digits > 3; --digits) scaled /= 10;
                millisecond = scaled;
                break;
            }
            case u'c': case u'e':
                // The weekday is checked for range but not kept; the date comes from the other
                // fields.
                if (*value < 1 || *value > 7) return std::nullopt;
                break;
            default:
                break;
            }
            continue;
        }
        switch (letter.unicode()) {
        case u'M':
        case u'L': {
            // Four blocks of twelve names, each starting with January, so the index modulo 12
            // gives the month whichever block matched: short March is index 14, and 14 % 12 + 1 =
            // 3. Full and short names are both accepted, whatever the run length.
            QStringList names;
            for (int m = 1; m <= 12; ++m) names << locale.monthName(m, QLocale::LongFormat);
            for (int m = 1; m <= 12; ++m) names << locale.monthName(m, QLocale::ShortFormat);
            for (int m = 1; m <= 12; ++m) names << locale.standaloneMonthName(m, QLocale::LongFormat);
            for (int m = 1; m <= 12; ++m) names << locale.standaloneMonthName(m, QLocale::ShortFormat);
            const auto found = readName(text, position, names);
            if (!found) return std::nullopt;
            month = *found % 12 + 1;
            break;
        }
        case u'E':
        case u'c':
        case u'e': {
            // The name only has to be a known one, so that the cursor can pass it; which day it
            // names is not used.
            QStringList names;
            for (int d = 1; d <= 7; ++d) names << locale.dayName(d, QLocale::LongFormat);
            for (int d = 1; d <= 7; ++d) names << locale.dayName(d, QLocale::ShortFormat);
            for (int d = 1; d <= 7; ++d) names << locale.standaloneDayName(d, QLocale::LongFormat);
            for (int d = 1; d <= 7; ++d) names << locale.standaloneDayName(d, QLocale::ShortFormat);
            if (!readName(text, position, names)) return std::nullopt;
            break;
        }
        case u'a': {
            // Morning texts sit at even indexes and afternoon ones at odd, which the parity test
            // below relies on. The English marks are accepted in every locale.
            const auto found = readName(text, position, {locale.amText(), locale.pmText(), QStringLiteral("AM"),
                                                         QStringLiteral("PM")});
            if (!found) return std::nullopt;
            afternoon = *found % 2 == 1;
            break;
        }
        case u'G': {
            if (!readName(text, position, {QStringLiteral("AD"), QStringLiteral("BC")})) return std::nullopt;
            break;
        }
        case u'Z':
        case u'X':
        case u'x':
        case u'z': {
            const auto offset = readOffset(text, position);
            if (!offset) return std::nullopt;
            offsetSeconds = offset;
            break;
        }
        default: {
            // Mirrors formatElement(), which writes a letter without a meaning as itself.
            const QString literal(count, letter);
            if (!QStringView(text).mid(position).startsWith(literal)) return std::nullopt;
            position += literal.size();
            break;
        }
        }
    }
    // The pattern must account for the whole text; trailing characters, even a space, make it
    // fail.
    if (position != text.size()) {
        return std::nullopt;
    }

    // Fields absent from the pattern fall back to 1 January 1970 at midnight, so a time-only
    // pattern gives a time on that day.
    qint64 resolvedYear = year.value_or(1970);
    if (twoDigitYear) {
        // Two digits name the year within 80 years before and 20 years after now.
        const int nowYear = m_context.inZone(m_context.now()).date().year();
        const qint64 windowStart = nowYear - 80;
        // Starts from the century of the window's first year. With 2025 as the current year the
        // window starts at 1945 and the century at 1900: "50" gives 1950, while "24" gives 1924,
        // which lies before the window and moves to 2024. The doubled modulo keeps the remainder
        // from being negative.
        resolvedYear = windowStart - ((windowStart % 100) + 100) % 100 + resolvedYear;
        if (resolvedYear < windowStart) {
            resolvedYear += 100;
        }
    }
    // Must come before the casts to int below, since a year field may hold up to ten digits.
    if (resolvedYear < -9999 || resolvedYear > 9999) {
        return std::nullopt;
    }
    QDate date;
    // The day of the year counts only when neither month nor day was read. Day 60 is 1 January
    // plus 59 days: 29 February in 2024, 1 March in 2023. Year 0 does not exist for QDate, so
    // daysInYear() is 0 and the check fails.
    if (dayOfYear && !month && !day) {
        const QDate first(static_cast<int>(resolvedYear), 1, 1);
        if (*dayOfYear < 1 || *dayOfYear > first.daysInYear()) return std::nullopt;
        date = first.addDays(*dayOfYear - 1);
    } else {
        const qint64 resolvedMonth = month.value_or(1);
        const qint64 resolvedDay = day.value_or(1);
        // Rough bounds make the casts to int lossless; QDate then rejects days the month lacks,
        // such as 30 February.
        if (resolvedMonth < 1 || resolvedMonth > 12 || resolvedDay < 1 || resolvedDay > 31) return std::nullopt;
        date = QDate(static_cast<int>(resolvedYear), static_cast<int>(resolvedMonth), static_cast<int>(resolvedDay));
        if (!date.isValid()) return std::nullopt;
    }
    int hour = 0;
    // A 12-hour field takes precedence over a 24-hour one, and without an AM/PM mark it counts as
    // morning. The mark has no effect on a 24-hour field.
    if (hour12) {
        hour = static_cast<int>(*hour12) + (afternoon.value_or(false) ? 12 : 0);
    } else if (hour24) {
        hour = static_cast<int>(*hour24);
    }
    const QTime time(hour, static_cast<int>(minute), static_cast<int>(second), static_cast<int>(millisecond));
    if (!time.isValid()) {
        return std::nullopt;
    }
    QDateTime result;
    // An offset found in the text overrides the context's zone.
    if (offsetSeconds) {
        result = QDateTime(date, time, QTimeZone(*offsetSeconds));
    } else {
        const QTimeZone zone = m_context.timeZone.isValid() ? m_context.timeZone : QTimeZone::systemTimeZone();
        result = QDateTime(date, time, zone);
        if (!result.isValid()) {
            // A wall-clock time skipped by a daylight-saving change counts with the
            // offset in force before the change, so it lands just after the gap.
            const QDateTime asUtc(date, time, Qt::UTC);
            // Take a zone going from -5 to -4 hours at 02:00 and the text 02:30. Read as UTC and
            // shifted by the earlier -5 hours it is 07:30 UTC, which the zone shows as 03:30.
            // Looking up the offset a full day earlier lands before the change whatever the zone's
            // distance from UTC.
            result = asUtc.addSecs(-zone.offsetFromUtc(asUtc.addSecs(-86400)));
        }
    }
    if (!result.isValid()) {
        return std::nullopt;
    }
    return result.toUTC();
}

}  // namespace lumo
