// The JSON codecs of plain values: compact text, bare values, and decoding
// that refuses values of another kind or beyond the type's range.

#include "json/JsonCodec.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumo;

TEST(JsonCodec, EncodesCompactBareValues) {
    EXPECT_EQ(encodeJson<int64_t>(-42).value(), QByteArray("-42"));
    EXPECT_EQ(encodeJson(7).value(), QByteArray("7"));
    EXPECT_EQ(encodeJson(true).value(), QByteArray("true"));
    EXPECT_EQ(encodeJson(0.5).value(), QByteArray("0.5"));
    EXPECT_EQ(encodeJson(QString::fromUtf16(u"é\n")).value(), QByteArray("\"\xc3\xa9\\n\""));
    EXPECT_EQ(encodeJson(QStringList{"a", "b"}).value(), QByteArray("[\"a\",\"b\"]"));
    // JSON has no notation for NaN or the infinities, so encoding has to fail instead of writing
    // text no parser takes.
    EXPECT_FALSE(encodeJson(std::numeric_limits<double>::quiet_NaN()).ok());
    EXPECT_FALSE(encodeJson(-std::numeric_limits<double>::infinity()).ok());
}

TEST(JsonCodec, DecodingChecksKindAndRange) {
    // The number is 2^53 + 1; a detour through double would turn it into 9007199254740992.
    EXPECT_EQ(decodeJson<int64_t>("9007199254740993").value(), 9007199254740993LL);  // exact beyond 2^53
    // A whole number written with a fraction part still counts as an integer; 1.5 below does not.
    EXPECT_EQ(decodeJson<int64_t>("3.0").value(), 3);
    EXPECT_EQ(decodeJson<int>("-2147483648").value(), std::numeric_limits<int>::min());
    EXPECT_EQ(decodeJson<QStringList>("[\"x\"]").value(), QStringList{"x"});
    // Paired by position with `expected` below, so a new case needs its entry at the same place in
    // both lists.
    const std::pair<const char*, std::string> failures[] = {
        {"text as Int", decodeJson<int64_t>("\"5\"").error().description},
        {"fraction as Int", decodeJson<int64_t>("1.5").error().description},
        {"beyond Int32", decodeJson<int>("2147483648").error().description},
        {"number as String", decodeJson<QString>("5").error().description},
        {"null as Bool", decodeJson<bool>("null").error().description},
        {"number in a list of texts", decodeJson<QStringList>("[\"a\",1]").error().description},
        {"not JSON", decodeJson<double>("1,2").error().description},
    };
    const char* expected[] = {
        "Expected to decode Int but found a string instead.",
        "Parsed JSON number <1.5> does not fit in Int.",
        "Parsed JSON number <2147483648> does not fit in Int32.",
        "Expected to decode String but found a number instead.",
        "Expected to decode Bool but found null instead.",
        "Expected to decode String but found a number instead.",
        "The data is not valid JSON",
    };
    for (size_t index = 0; index < std::size(failures); ++index) {
        SCOPED_TRACE(failures[index].first);
        // rfind() from position 0 is a prefix test, so a message may go on after the expected
        // words, as the parser's may.
        EXPECT_EQ(failures[index].second.rfind(expected[index], 0), 0u) << failures[index].second;
    }
}
