// Characters of one script picked out of a text, and script filters.

#include "text/TextPatterns.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace lumo;

namespace {
// Checks two families of text filters: listing functions that return one entry per matching
// character, and filters that keep whole runs or one joined string. The listing functions also
// write each match to stderr, so tests capture that stream, either to keep it out of the output or
// to compare it. This helper turns UTF-16 literals into the QString values they are compared with.
QString u16(const char16_t* text) {
    return QString::fromUtf16(text);
}
}  // namespace

TEST(TextPatterns, ListingFunctionsGiveOneEntryPerCharacter) {
    struct Row {
        QStringList (*function)(const QString&);
        const char16_t* text;
        QStringList expected;
    };
    // The U+9FA5 to U+9FFF rows fix where the two Han ranges differ: regexChinese stops at U+9FA5,
    // regexTWChinese goes on. The emoji is a surrogate pair, and neither half may show up as a
    // match.
    const Row rows[] = {
        {regexChinese, u"你好, 世界 ok", {u16(u"你"), u16(u"好"), u16(u"世"), u16(u"界")}},
        {regexEnglish, u"你好, 世界 ok", {"o", "k"}},
        {regexChinese, u"", {}},
        {regexChinese, u"ABC", {}},
        {regexChinese, u"\u9fa5\u9fa6\u9fff", {u16(u"\u9fa5")}},
        {regexTWChinese, u"\u9fa5\u9fa6\u9fff", {u16(u"\u9fa5"), u16(u"\u9fa6"), u16(u"\u9fff")}},
        {regexEnglish, u"Ünïcode", {"n", "c", "o", "d", "e"}},
        {regexPunctuation, u"a,b。c!", {",", u16(u"。"), "!"}},
        {regexChinese, u"😀你", {u16(u"你")}},
        {regexEnglish, u"😀z", {"z"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.text).toStdString());
        testing::internal::CaptureStderr();
        EXPECT_EQ(row.function(QString::fromUtf16(row.text)), row.expected);
        (void)testing::internal::GetCapturedStderr();
    }
}

TEST(TextPatterns, ListingWritesOneLinePerMatch) {
    testing::internal::CaptureStderr();
    (void)regexChinese(u16(u"你a好"));
    (void)regexTWChinese(u16(u"\u9fff"));
    (void)regexEnglish(u16(u"x"));
    (void)regexPunctuation(u16(u"!"));
    // Lines follow the order of calls and matches; the "a" between the two Han characters leaves
    // no line.
    EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()),
              u16(u"简体中文: 你\n简体中文: 好\n繁体中文: \u9fff\n英文: x\n标点: !\n"));
}

TEST(TextPatterns, FiltersKeepDigitsHanLatinAndPunctuation) {
    // Matches stay together as runs, cut at spaces and dropped characters: "2024!" keeps its mark,
    // and "ok" survives without the emoji before it.
    EXPECT_EQ(regexZhEnNumPunc(u16(u"你好 world 2024! 😀ok")), (QStringList{u16(u"你好"), "world", "2024!", "ok"}));
    EXPECT_EQ(regexZhEnNumPunc(QString()), QStringList());
    EXPECT_EQ(regexZhEnNum(u16(u"A-1 你好, 😀")), u16(u"A1你好"));
    // By script: accented and full-width Latin letters stay; full-width digits and
    // the ideographic full stop (shared by several scripts) go.
    EXPECT_EQ(regexZhEnNum(u16(u"café。ａ１")), u16(u"caféａ"));
}
