// Base64 strictness, JSON texts and MD5 digests of texts, and version ordering.

#include "document/TextEncoding.h"
#include "format/VersionText.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace lumo;

TEST(TextEncoding, Base64IsStrict) {
    // A row tells two outcomes apart: an optional that holds a text, even an empty one, and
    // nullopt for input that is refused as a whole. The empty input is valid. QString counts null
    // and empty as equal, so that row does not settle which of the two comes back.
    const std::pair<const char*, std::optional<QString>> rows[] = {
        {"aGVsbG8=", QStringLiteral("hello")},
        {"5L2g5aW9", QString::fromUtf16(u"你好")},
        {"", QString()},
        {"aGk=", QStringLiteral("hi")},
        {"aGVsbG8", std::nullopt},     // padding missing
        {"aGVs bG8=", std::nullopt},   // blank inside
        {"aGVsbG8=\n", std::nullopt},  // line break after
        {"aGV=bG8=", std::nullopt},    // padding inside
        {"a===", std::nullopt},
        {"====", std::nullopt},
        {"aGVsbG8-", std::nullopt},    // URL alphabet
        {"/w==", std::nullopt},        // 0xFF is not UTF-8
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(base64DecodedText(QString::fromLatin1(text)), expected);
    }
    // The table passes through fromLatin1, so a character outside Latin-1 needs its own call. The
    // eight valid characters in front of it must not come back as a partial result.
    EXPECT_EQ(base64DecodedText(QString::fromUtf16(u"5L2g5aW9中")), std::nullopt);
}

TEST(TextEncoding, JsonTextsByTopLevelKind) {
    const auto object = jsonDictionary(QStringLiteral("{\"a\": 1, \"b\": [true, null], \"c\": \"x\"}"));
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->value(QStringLiteral("a")).toLongLong(), 1);
    EXPECT_EQ(object->value(QStringLiteral("c")).toString(), u"x");
    EXPECT_EQ(object->value(QStringLiteral("b")).toList().size(), 2);
    EXPECT_EQ(jsonDictionary(QStringLiteral("{}")), QVariantMap());
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(jsonArray(QStringLiteral("[1, \"x\"]")), (QVariantList{1LL, QStringLiteral("x")}));

    // Well-formed JSON of another kind and broken text get the same answer. Text after a complete
    // object, as in the row ending in x, spoils the whole.
    const char* neither[] = {"[1]", "not json", "5", "\"text\"", "", "{\"a\": 1} x", "{\"a\": }"};
    for (const char* text : neither) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(jsonDictionary(QString::fromLatin1(text)).has_value());
    }
    EXPECT_FALSE(jsonArray(QStringLiteral("{}")).has_value());
    EXPECT_FALSE(jsonArray(QStringLiteral("7")).has_value());
    // A lone surrogate has no exact UTF-8 form.
    QString broken = QStringLiteral("{\"a\": \"x\"}");
    // Index 8 lies between the x and its closing quote, so the surrogate sits inside the string
    // value and the JSON structure around it stays intact.
    broken.insert(8, QChar(0xd800));
    EXPECT_FALSE(jsonDictionary(broken).has_value());
}

TEST(TextEncoding, Md5OfTheUtf8Bytes) {
    // The ASCII rows would give the same digests under Latin-1; the last row, six bytes in UTF-8,
    // is the one that pins the encoding.
    const std::pair<const char16_t*, const char*> rows[] = {
        {u"", "d41d8cd98f00b204e9800998ecf8427e"},
        {u"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {u"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {u"你好", "7eca689f0d3389d9dea66ae112e5cfd7"},
    };
    for (const auto& [text, digest] : rows) {
        SCOPED_TRACE(digest);
        EXPECT_EQ(md5(QString::fromUtf16(text)), QString::fromLatin1(digest));
    }
}

TEST(VersionText, ComponentsKeepEmptyParts) {
    EXPECT_EQ(versionComponents(QStringLiteral("1..2")), (QStringList{"1", "", "2"}));
    // A null text still counts as one empty component, not as an empty list.
    EXPECT_EQ(versionComponents(QString()), QStringList{QString()});
    EXPECT_EQ(versionComponents(QStringLiteral("2.0.1")), (QStringList{"2", "0", "1"}));
}

TEST(VersionText, ComparesNumbersByValue) {
    // Leading zeros do not matter, so 02 equals 2, while 2a and 2b, which are not plain numbers,
    // still get an order. The empty version and 0 have one component each, so no padding takes
    // place, and the empty part sorts before 0 instead of counting as zero.
    const std::tuple<const char*, const char*, std::strong_ordering> rows[] = {
        {"1.10", "1.9", std::strong_ordering::greater},
        {"1.9", "1.10", std::strong_ordering::less},
        {"2.0", "2.0", std::strong_ordering::equal},
        {"10.0", "9.9", std::strong_ordering::greater},
        {"1.2.3", "1.2.10", std::strong_ordering::less},
        {"1.02", "1.2", std::strong_ordering::equal},
        {"1.2a", "1.2b", std::strong_ordering::less},
        // Different lengths: padded with zeros, then component by component.
        {"1.2", "1.2.0", std::strong_ordering::equal},
        {"2", "2.0.0", std::strong_ordering::equal},
        {"1.10.0", "1.9", std::strong_ordering::greater},
        {"1.9", "1.10.0", std::strong_ordering::less},
        {"1.0.1", "1", std::strong_ordering::greater},
        {"1", "1.0.1", std::strong_ordering::less},
        {"", "0", std::strong_ordering::less},
    };
    for (const auto& [left, right, expected] : rows) {
        SCOPED_TRACE(std::string(left) + " vs " + right);
        EXPECT_TRUE(compareVersion(QString::fromLatin1(left), QString::fromLatin1(right)) == expected);
    }
}
