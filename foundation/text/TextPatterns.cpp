/*
 * Sorts the characters of a text with regular expressions, in two ways. The listing functions hand
 * a pattern and a label to listMatches, which collects and logs each match; the other two work on
 * a copy and replace whatever a negated set matches. The expression is compiled on each call, and
 * an invalid one is logged and gives the input back.
 */
#include "text/TextPatterns.h"

#include "text/ConsoleLine.h"

#include <QRegularExpression>

namespace lumo {
namespace {

// Scripts are matched by the Script property alone (sc:), not by Script
// Extensions, so shared punctuation such as "。" is not taken for Han.
constexpr const char16_t* kChinese = u"[\\x{4e00}-\\x{9fa5}]";
constexpr const char16_t* kWideChinese = u"[\\x{4e00}-\\x{9fff}]";
constexpr const char16_t* kEnglish = u"[a-zA-Z]";
constexpr const char16_t* kPunctuation = u"[\\p{P}]";
// Latin takes in accented letters such as "é", which kEnglish does not match, while 0-9 leaves out
// full-width digits.
constexpr const char16_t* kNotZhEnNumPunc = u"[^0-9\\p{sc:Han}\\p{sc:Latin}\\p{P}]";
constexpr const char16_t* kNotZhEnNum = u"[^0-9\\p{sc:Han}\\p{sc:Latin}]";

QRegularExpression compiled(const char16_t* pattern) {
    return QRegularExpression(QString::fromUtf16(pattern));
}

// The quoted debug form of a text: in quotes, with quotes and backslashes escaped.
QString debugQuoted(const QString& text) {
    QString escaped = text;
    // Backslashes go first; otherwise the ones added before quotes would be doubled as well.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

QStringList listMatches(const QString& text, const char16_t* pattern, const char* name, const QString& prefix) {
    const QRegularExpression expression = compiled(pattern);
    if (!expression.isValid()) {
        consoleLine(debugQuoted(QStringLiteral("[String] %1 exception: %2")
                                    .arg(QString::fromLatin1(name), expression.errorString())));
        // Failure gives the whole text as one entry, whereas a text without matches gives an empty
        // list.
        return {text};
    }
    QStringList matches;
    auto iterator = expression.globalMatch(text);
    while (iterator.hasNext()) {
        const QString matched = iterator.next().captured(0);
        consoleLine(prefix + matched);
        matches << matched;
    }
    return matches;
}

}  // namespace

QStringList regexChinese(const QString& text) {
    return listMatches(text, kChinese, "regexChinese", QStringLiteral("简体中文: "));
}

QStringList regexTWChinese(const QString& text) {
    return listMatches(text, kWideChinese, "regexTWChinese", QStringLiteral("繁体中文: "));
}

QStringList regexEnglish(const QString& text) {
    return listMatches(text, kEnglish, "regexEnglish", QStringLiteral("英文: "));
}

QStringList regexPunctuation(const QString& text) {
    return listMatches(text, kPunctuation, "regexPunctuation", QStringLiteral("标点: "));
}

QStringList regexZhEnNumPunc(const QString& text) {
    const QRegularExpression expression = compiled(kNotZhEnNumPunc);
    if (!expression.isValid()) {
        consoleLine(QStringLiteral("regexZhEnNumPunc: %1").arg(expression.errorString()));
        return {text};
    }
    QString spaced = text;
    spaced.replace(expression, QStringLiteral(" "));
    // Spaces lie outside the kept set too, so neighbouring ones leave empty parts to skip: "Hi, 你好
    // ☺ 5" gives "Hi,", "你好" and "5".
    return spaced.split(u' ', Qt::SkipEmptyParts);
}

QString regexZhEnNum(const QString& text) {
    const QRegularExpression expression = compiled(kNotZhEnNum);
    if (!expression.isValid()) {
        consoleLine(QStringLiteral("regexZhEnNum: %1").arg(expression.errorString()));
        return text;
    }
    QString kept = text;
    // Nothing takes a dropped character's place, so "Hi, 你好 5" closes up to "Hi你好5".
    kept.replace(expression, QString());
    return kept;
}

}  // namespace lumo
