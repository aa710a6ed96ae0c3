#pragma once

#include <QString>
#include <QStringList>

namespace lumo {

// Characters of one script picked out of a text, or only the characters of a
// few scripts kept. Each match is one character; the listing functions write
// one console line per match with their prefix ("简体中文: 你").

// Simplified Chinese characters U+4E00-U+9FA5.
QStringList regexChinese(const QString& text);
// The wider block U+4E00-U+9FFF.
QStringList regexTWChinese(const QString& text);
// ASCII letters.
QStringList regexEnglish(const QString& text);
// Punctuation (Unicode category P).
QStringList regexPunctuation(const QString& text);
// The runs of ASCII digits, Han characters, Latin letters and punctuation.
QStringList regexZhEnNumPunc(const QString& text);
// Only the ASCII digits, Han characters and Latin letters, in their order.
QString regexZhEnNum(const QString& text);

}  // namespace lumo
