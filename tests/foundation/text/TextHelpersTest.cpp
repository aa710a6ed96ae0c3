// Text cleaning, tests and character-based substrings, with emoji, flags,
// combining marks and CJK text counting as one character each.

#include "text/TextHelpers.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace lumo;

namespace {

// Family (ZWJ sequence), x, flag, e + combining acute, two Han characters.
const QString kMixed = QString::fromUtf16(u"👨‍👩‍👧x🇨🇳e\u0301中文");

}  // namespace

TEST(TextHelpers, CleaningAndBlankTests) {
    // The ideographic space U+3000 is trimmed like the ASCII ones, and the space between the
    // letters stays.
    EXPECT_EQ(trimmed(QString::fromUtf16(u" \t\n a b \u3000\r\n")), u"a b");
    // Only the plain space goes; the tab and the line break stay.
    EXPECT_EQ(removingSpaces(QStringLiteral(" a b\tc\n d ")), u"ab\tc\nd");
    // The no-break space U+00A0 counts as blank. The zero-width space U+200B does not, since
    // Unicode does not class it as white space, although nothing of it shows.
    const std::pair<const char16_t*, bool> blanks[] = {
        {u"", true}, {u" ", true}, {u"\t\r\n", true}, {u"\u3000", true}, {u"\u00a0", true}, {u" a ", false},
        {u"\u200b", false}};
    for (const auto& [text, blank] : blanks) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        EXPECT_EQ(isBlank(QString::fromUtf16(text)), blank);
    }
    // The text comes back as it was, with its outer spaces: blankness only decides between it and
    // the fallback.
    EXPECT_EQ(nonBlank(QStringLiteral(" a "), QStringLiteral("x")), u" a ");
    EXPECT_EQ(nonBlank(QStringLiteral(" \n"), QStringLiteral("x")), u"x");
}

TEST(TextHelpers, PredicatesAndSearch) {
    // Only ASCII digits count: the full-width １２ and the Arabic-Indic ٣ are refused, though
    // QChar::isDigit() would take them. An empty text is not a number either.
    const std::pair<const char16_t*, bool> digits[] = {
        {u"0123", true}, {u"7", true}, {u"12a", false}, {u"", false}, {u" 12", false}, {u"12\n", false},
        {u"-1", false},  {u"１２", false}, {u"٣", false}};
    for (const auto& [text, expected] : digits) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        EXPECT_EQ(isAllDigits(QString::fromUtf16(text)), expected);
    }
    // Case does not matter, but spaces do: nothing is trimmed, so ` yes` is false.
    const std::pair<const char*, bool> truths[] = {{"true", true}, {"YES", true}, {"Y", true}, {"1", true},
                                                   {"TrUe", true}, {"no", false}, {"2", false}, {" yes", false},
                                                   {"", false},    {"yes ", false}};
    for (const auto& [text, expected] : truths) {
        SCOPED_TRACE(text);
        EXPECT_EQ(boolValue(QString::fromLatin1(text)), expected);
    }
    EXPECT_TRUE(containsText(QStringLiteral("Hello"), QStringLiteral("ell")));
    EXPECT_FALSE(containsText(QStringLiteral("Hello"), QStringLiteral("ELL")));
    // An empty search text is never found, unlike with QString::contains(), which finds it in any
    // text.
    EXPECT_FALSE(containsText(QStringLiteral("Hello"), QString()));
    EXPECT_FALSE(containsText(QString(), QString()));
}

TEST(TextHelpers, OffsetsCountCharacters) {
    // The positions used below: family 0, x 1, flag 2, accented e 3, 中 4, 文 5.
    EXPECT_EQ(characterCount(kMixed), 6);
    // A part that begins inside a character gives the position of that whole character, so the
    // lone accent gives 3. Absent and empty parts both give -1.
    const std::pair<const char16_t*, qsizetype> rows[] = {
        {u"x", 1},     {u"🇨🇳", 2},  {u"中", 4},  {u"文", 5},  {u"中文", 4},
        {u"\u0301", 3},  // inside the accented e
        {u"👩", 0},      // inside the family
        {u"y", -1},    {u"", -1},
    };
    for (const auto& [part, expected] : rows) {
        SCOPED_TRACE(QString::fromUtf16(part).toStdString());
        EXPECT_EQ(offset(kMixed, QString::fromUtf16(part)), expected);
    }
    // The first match counts, at position 2; the match runs across the two repeats.
    EXPECT_EQ(offset(QStringLiteral("abcabc"), QStringLiteral("ca")), 2);
}

TEST(TextHelpers, SubstringsByCharacter) {
    struct Row {
        QString text;
        qsizetype first;
        qsizetype last;
        QString expected;
    };
    const QString abc = QStringLiteral("abcdef");
    // The largest possible end: computing `last + 1` or `last - first + 1` from it would overflow
    // with a first of 0.
    const qsizetype huge = std::numeric_limits<qsizetype>::max();
    // Both ends are included, so 1..3 of `abcdef` is `bcd`. An end past the text is cut to it:
    // 4..100 gives `ef`. A start past the end, a start after the end position and a negative start
    // all give an empty text.
    const Row rows[] = {
        {abc, 1, 3, QStringLiteral("bcd")},
        {abc, 4, 100, QStringLiteral("ef")},
        {abc, 6, 6, QString()},
        {abc, 3, 2, QString()},
        {abc, -1, 2, QString()},
        {abc, 0, huge, abc},
        {kMixed, 0, 0, QString::fromUtf16(u"👨‍👩‍👧")},
        {kMixed, 1, 3, QString::fromUtf16(u"x🇨🇳e\u0301")},
        {kMixed, 4, 100, QString::fromUtf16(u"中文")},
        {kMixed, 6, 9, QString()},
        {QString(), 0, 0, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString() + " " + std::to_string(row.first) + ".." + std::to_string(row.last));
        EXPECT_EQ(substring(row.text, row.first, row.last), row.expected);
    }
    EXPECT_EQ(character(QStringLiteral("abc"), 2), u"c");
    EXPECT_EQ(character(QStringLiteral("abc"), 3), QString());
    EXPECT_EQ(character(QStringLiteral("abc"), -1), QString());
    // The letter comes with its combining accent, two UTF-16 units for one character.
    EXPECT_EQ(character(kMixed, 3), QString::fromUtf16(u"e\u0301"));
}

TEST(TextHelpers, DroppingTheLastCharacter) {
    // What is dropped may be several UTF-16 units: the thumb with its skin tone is four, and
    // taking off one would leave half a surrogate pair. CR LF goes as a pair, and an accented e
    // goes whole, not just its accent.
    const std::pair<const char16_t*, const char16_t*> rows[] = {
        {u"", u""},  // an empty text stays empty rather than failing
        {u"a", u""},
        {u"abc", u"ab"},
        {u"a👍🏽", u"a"},
        {u"e\u0301", u""},
        {u"中文", u"中"},
        {u"ok\r\n", u"ok"},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        EXPECT_EQ(droppingLastCharacter(QString::fromUtf16(text)), QString::fromUtf16(expected));
    }
}

// Emoji sequences count as one character each. Qt 6.4's own grapheme finder
// split a flag that follows an emoji ("🎉🇫🇷" counted 3), so character,
// substring, offset and droppingLastCharacter cut inside the flag.
TEST(TextHelpers, EmojiSequencesAreOneCharacterEach) {
    // `characters` is the expected split of `text`, in order; joined together the pieces have to
    // give the text again.
    struct Row {
        const char* name;
        const char16_t* text;
        std::vector<const char16_t*> characters;
    };
    // Regional indicators pair up from the left, so of three the first two form a flag and the
    // third stands alone. The other rows hold characters joined by zero-width joiners, skin tones,
    // tags or combining marks, where a cut between code points would be wrong.
    const Row rows[] = {
        {"flag after emoji", u"🎉🇫🇷", {u"🎉", u"🇫🇷"}},
        {"flag after boy", u"👦🇫🇷", {u"👦", u"🇫🇷"}},
        {"flag after letter", u"x🇫🇷", {u"x", u"🇫🇷"}},
        {"two flags", u"🇫🇷🇩🇪", {u"🇫🇷", u"🇩🇪"}},
        {"odd regional indicators", u"🇫🇷🇩", {u"🇫🇷", u"🇩"}},
        {"skin tones", u"👍🏽👋🏿a", {u"👍🏽", u"👋🏿", u"a"}},
        {"family", u"👨‍👩‍👧‍👦🎉", {u"👨‍👩‍👧‍👦", u"🎉"}},
        {"family with skin tones", u"🧑🏻‍🤝‍🧑🏿!", {u"🧑🏻‍🤝‍🧑🏿", u"!"}},
        {"keycap", u"1️⃣2", {u"1️⃣", u"2"}},
        {"subdivision flag", u"🏴󠁧󠁢󠁳󠁣󠁴󠁿🇫🇷", {u"🏴󠁧󠁢󠁳󠁣󠁴󠁿", u"🇫🇷"}},
        {"combining marks", u"e\u0301\u0323a\u030a", {u"e\u0301\u0323", u"a\u030a"}},
        {"Hangul jamo", u"\u1100\u1161\u11a8가", {u"\u1100\u1161\u11a8", u"가"}},
        {"CR LF", u"a\r\nb", {u"a", u"\r\n", u"b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString text = QString::fromUtf16(row.text);
        const qsizetype count = static_cast<qsizetype>(row.characters.size());
        // Has to stop this test, as the loop below relies on the text having as many characters as
        // the table says.
        ASSERT_EQ(characterCount(text), count);
        QString rebuilt;
        for (qsizetype index = 0; index < count; ++index) {
            const QString expected = QString::fromUtf16(row.characters[index]);
            EXPECT_EQ(character(text, index), expected) << index;
            // offset() gives the first match, so this holds only while no row repeats a character.
            EXPECT_EQ(offset(text, expected), index);
            rebuilt += expected;
        }
        // Checks the table itself: a piece mistyped or left out would show here.
        EXPECT_EQ(rebuilt, text);
        // From the second character to the last must equal the text without the UTF-16 units of
        // the first. This needs rows of at least two characters.
        EXPECT_EQ(substring(text, 1, count - 1), text.mid(QString::fromUtf16(row.characters[0]).size()));
        EXPECT_EQ(droppingLastCharacter(text), text.left(text.size() - QString::fromUtf16(row.characters.back()).size()));
    }
    // The offset of the flag's second indicator is inside the flag, not a
    // character of its own.
    const QString party = QString::fromUtf16(u"🎉🇫🇷");
    // The text has two characters, 🎉 at 0 and the flag at 1, so the flag's second half and the
    // whole flag both give 1.
    EXPECT_EQ(offset(party, QString::fromUtf16(u"🇷")), 1);
    EXPECT_EQ(offset(party, QString::fromUtf16(u"🇫🇷")), 1);
}
