// Coding typed values through JSON, dictionaries written as JSON, and the typed
// getters over loosely typed dictionaries.

#include "json/JsonHelpers.h"
#include "document/TextEncoding.h"

#include "support/QtPrinters.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumo;

namespace {

// A value coded as a JSON object with two whole numbers. Its decoder is strict and has an error
// text of its own, by which the tests can tell a refusal here from one by the parser or by the
// conversion of a dictionary.
struct Point {
    int64_t x = 0;
    int64_t y = 0;

    // toObject() gives an empty object for any other kind of value, and a missing key gives an
    // undefined value that is not a double. A wrong kind, a missing key and a text in place of a
    // number therefore all end in the same error.
    static Result<Point> fromJson(const QJsonValue& json) {
        const QJsonObject object = json.toObject();
        if (!json.isObject() || !object.value(QStringLiteral("x")).isDouble() ||
            !object.value(QStringLiteral("y")).isDouble()) {
            return Error::make(ErrorKind::InvalidInput, "x and y must be numbers");
        }
        // toInteger() takes a double that is whole, so 4.0 becomes 4; a number with a fraction
        // would give its default, 0.
        return Point{object.value(QStringLiteral("x")).toInteger(), object.value(QStringLiteral("y")).toInteger()};
    }
    // The casts choose the 64-bit constructor of QJsonValue: where int64_t is `long`, no
    // constructor matches it exactly and the call would be ambiguous.
    QJsonValue toJson() const { return QJsonObject{{QStringLiteral("x"), qint64(x)}, {QStringLiteral("y"), qint64(y)}}; }
};

// Coded as a bare JSON string with no object around it, which exercises values at the top level of
// a text.
struct Label {
    QString text;

    static Result<Label> fromJson(const QJsonValue& json) {
        if (!json.isString()) return Error::make(ErrorKind::InvalidInput, "not a text");
        return Label{json.toString()};
    }
    QJsonValue toJson() const { return text; }
};

}  // namespace

TEST(JsonCoding, DecodesFromTextAndObjects) {
    const Result<Point> fromText = decodeJsonText<Point>(QStringLiteral("{\"x\": 1, \"y\": -2}"));
    ASSERT_TRUE(fromText.ok());
    EXPECT_EQ(fromText.value().x, 1);
    EXPECT_EQ(fromText.value().y, -2);

    const Result<Point> fromObject =
        decodeJsonObject<Point>(QVariantMap{{QStringLiteral("x"), 3}, {QStringLiteral("y"), 4.0}});
    ASSERT_TRUE(fromObject.ok());
    EXPECT_EQ(fromObject.value().y, 4);

    // A bare value at the top level is JSON too.
    const Result<Label> label = decodeJsonText<Label>(QStringLiteral("\"a\\\"b\""));
    ASSERT_TRUE(label.ok());
    // Without the C++ escapes the JSON text is `"a\"b"`, so the value holds one quote and no
    // backslash.
    EXPECT_EQ(label.value().text, u"a\"b");

    // Errors of each step reach the caller.
    EXPECT_EQ(decodeJsonText<Point>(QStringLiteral("{\"x\": 1}")).error().description, "x and y must be numbers");
    EXPECT_EQ(decodeJsonText<Point>(QStringLiteral("{\"x\": ")).error().kind, ErrorKind::InvalidInput);
    // Two values in a row are not one JSON text. Were the text put in brackets to let bare values
    // through, this would pass as a list of two.
    EXPECT_EQ(decodeJsonText<Point>(QStringLiteral("1, 2")).error().kind, ErrorKind::InvalidInput);
    const Result<Point> withDate =
        decodeJsonObject<Point>(QVariantMap{{QStringLiteral("x"), QDateTime::currentDateTimeUtc()}});
    ASSERT_FALSE(withDate.ok());
    // The type's name shows that the refusal comes from turning the dictionary into JSON; the
    // message of Point::fromJson, which would also miss `y`, does not contain it.
    EXPECT_NE(withDate.error().description.find("QDateTime"), std::string::npos);
    EXPECT_FALSE(decodeJsonObject<Point>(QVariant(5)).ok());
}

TEST(JsonCoding, EncodesToText) {
    const Result<QString> compact = jsonText(Point{1, 2}, JsonEncoder{});
    ASSERT_TRUE(compact.ok());
    // QJsonObject keeps its keys sorted, so the order of the text is fixed and can be compared
    // whole.
    EXPECT_EQ(compact.value(), u"{\"x\":1,\"y\":2}");
    const Result<QString> indented = jsonText(Point{1, 2}, JsonEncoder{QJsonDocument::Indented});
    ASSERT_TRUE(indented.ok());
    EXPECT_TRUE(indented.value().contains(u'\n'));
    // QJsonDocument ends its indented form with a line break, which must not reach the caller.
    EXPECT_FALSE(indented.value().endsWith(u'\n'));
    // The quote and the backslash each gain one backslash in the JSON text.
    EXPECT_EQ(jsonText(Label{QStringLiteral("a\"b\\c")}, JsonEncoder{}).value(), u"\"a\\\"b\\\\c\"");
    // Round trip.
    EXPECT_EQ(decodeJsonText<Point>(compact.value()).value().y, 2);

    const Error error = jsonTextConversionError();
    EXPECT_EQ(error.domain, "com.LumoAudio");
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.description, "Unable to convert data to text.");
}

TEST(JsonDictionary, TextIsOneLineOfValidJson) {
    const QVariantMap path{{QStringLiteral("path"), QStringLiteral("a/b")}};
    const auto pathText = jsonText(path);
    ASSERT_TRUE(pathText.has_value());
    // The four spaces are the indentation of the indented form, left over once its line breaks are
    // gone.
    EXPECT_EQ(*pathText, u"{    \"path\": \"a/b\"}");

    // Escapes stay, so the text reads back as the same dictionary.
    const QVariantMap tricky{
        {QStringLiteral("quote"), QStringLiteral("say \"hi\"")},
        {QStringLiteral("backslash"), QStringLiteral("C:\\dir\\n")},
        {QStringLiteral("lines"), QStringLiteral("one\ntwo")},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("list"), QVariantList{1LL, QStringLiteral("x")}}}},
    };
    const auto text = jsonText(tricky);
    ASSERT_TRUE(text.has_value());
    // The break inside `one\ntwo` is written as an escape of two characters, so removing real line
    // breaks does not touch it.
    EXPECT_FALSE(text->contains(u'\n'));
    EXPECT_TRUE(text->contains(QStringLiteral("\\\"hi\\\"")));
    // The value `C:\dir\n` holds a backslash followed by an n, not a break; a careless replacement
    // of `\n` in the text would show up here as a difference.
    EXPECT_EQ(jsonDictionary(*text), tricky);

    const auto data = jsonData(tricky);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(jsonDictionary(QString::fromUtf8(*data)), tricky);
}

TEST(JsonDictionary, ValuesJsonCannotCarryGiveNothing) {
    // Dates and bytes have no JSON kind, and NaN and infinity no notation. The last entry hides a
    // date in a dictionary inside a list, so the check has to go down through every level.
    const QVariant unfit[] = {QDateTime::currentDateTimeUtc(), QByteArray("x"), std::nan(""),
                              std::numeric_limits<double>::infinity(),
                              QVariantList{1, QVariantMap{{QStringLiteral("d"), QDateTime()}}}};
    for (const QVariant& value : unfit) {
        SCOPED_TRACE(value.typeName());
        const QVariantMap dictionary{{QStringLiteral("k"), value}};
        EXPECT_FALSE(jsonData(dictionary).has_value());
        EXPECT_FALSE(jsonText(dictionary).has_value());
    }
    // An explicit null is a JSON value and passes, unlike the values above.
    EXPECT_TRUE(jsonData(QVariantMap{{QStringLiteral("null"), QVariant::fromValue(nullptr)}}).has_value());
    // An empty dictionary is still a result: `{}`, not nothing.
    EXPECT_EQ(jsonData(QVariantMap()), QByteArray("{}"));
}

TEST(JsonDictionary, TypedGettersTakeOnlyTheirKind) {
    // One entry for each kind and each edge of a range, so that every getter can be pointed at
    // values it must take and at values it must refuse.
    const QVariantMap d{
        {QStringLiteral("int"), 5},
        {QStringLiteral("text"), QStringLiteral("5")},
        {QStringLiteral("fraction"), 5.5},
        {QStringLiteral("whole"), 5.0},
        {QStringLiteral("big"), 3e10},
        {QStringLiteral("negative"), -1},
        {QStringLiteral("flag"), true},
        {QStringLiteral("huge"), QVariant::fromValue(std::numeric_limits<uint64_t>::max())},
        {QStringLiteral("map"), QVariantMap{{QStringLiteral("a"), 1}}},
        {QStringLiteral("list"), QVariantList{1, 2}},
        {QStringLiteral("null"), QVariant::fromValue(nullptr)},
    };
    // The getters come in pairs: those with `Value` in the name fall back to zero, false or empty,
    // the others give nullopt, which keeps a missing entry apart from a stored 0.
    EXPECT_EQ(intValueForKey(d, QStringLiteral("missing")), 0);
    EXPECT_EQ(intValueForKey(d, QStringLiteral("int")), 5);
    EXPECT_EQ(intValueForKey(d, QStringLiteral("text")), 0);
    // A fraction is refused, not rounded, while 5.0 on the next line counts as 5.
    EXPECT_EQ(intForKey(d, QStringLiteral("fraction")), std::nullopt);
    EXPECT_EQ(intForKey(d, QStringLiteral("whole")), 5);
    EXPECT_EQ(int64ForKey(d, QStringLiteral("big")), 30000000000);
    // 30000000000 fits 64 bits but lies above 2147483647; it is refused instead of cut down.
    EXPECT_EQ(int32ForKey(d, QStringLiteral("big")), std::nullopt);
    // A plain cast would turn -1 into 4294967295.
    EXPECT_EQ(uint32ForKey(d, QStringLiteral("negative")), std::nullopt);
    EXPECT_EQ(uintValueForKey(d, QStringLiteral("negative")), 0u);
    EXPECT_EQ(uint64ForKey(d, QStringLiteral("huge")), std::numeric_limits<uint64_t>::max());
    // 2^64 - 1 is above the signed range and must not come back as -1.
    EXPECT_EQ(intForKey(d, QStringLiteral("huge")), std::nullopt);
    // This works in one direction only: a flag reads as the integer 1, but the integer 5 does not
    // read as a flag.
    EXPECT_EQ(intForKey(d, QStringLiteral("flag")), 1);
    EXPECT_EQ(boolForKey(d, QStringLiteral("flag")), true);
    EXPECT_EQ(boolForKey(d, QStringLiteral("int")), std::nullopt);
    EXPECT_EQ(boolValueForKey(d, QStringLiteral("text")), false);
    EXPECT_EQ(stringForKey(d, QStringLiteral("int")), std::nullopt);
    EXPECT_EQ(stringValueForKey(d, QStringLiteral("int")), QString());
    EXPECT_EQ(stringValueForKey(d, QStringLiteral("text")), u"5");
    EXPECT_EQ(doubleForKey(d, QStringLiteral("int")), 5.0);
    // A double cannot hold 2^64 - 1 exactly, the nearest being 2^64, so no value is given instead
    // of a rounded one.
    EXPECT_EQ(doubleForKey(d, QStringLiteral("huge")), std::nullopt);
    EXPECT_EQ(doubleValueForKey(d, QStringLiteral("null")), 0.0);
    // 5.5 is exact in binary, so float and double can be compared without a tolerance.
    EXPECT_EQ(floatForKey(d, QStringLiteral("fraction")), 5.5f);
    EXPECT_EQ(floatValueForKey(d, QStringLiteral("text")), 0.0f);
    EXPECT_EQ(cgFloatValueForKey(d, QStringLiteral("fraction")), 5.5);
    EXPECT_EQ(dictionaryForKey(d, QStringLiteral("map")), (QVariantMap{{QStringLiteral("a"), 1}}));
    EXPECT_EQ(dictionaryForKey(d, QStringLiteral("list")), std::nullopt);
    EXPECT_EQ(arrayForKey(d, QStringLiteral("list")), (QVariantList{1, 2}));
    EXPECT_EQ(arrayForKey(d, QStringLiteral("map")), std::nullopt);

    // As JSON parsing gives them.
    const auto parsed = jsonDictionary(QStringLiteral("{\"n\": 5, \"f\": 2.5, \"t\": true, \"s\": \"x\"}"));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(int32ValueForKey(*parsed, QStringLiteral("n")), 5);
    // Parsed numbers keep to the same rule: 2.5 is no integer.
    EXPECT_EQ(int32ForKey(*parsed, QStringLiteral("f")), std::nullopt);
    EXPECT_EQ(doubleValueForKey(*parsed, QStringLiteral("f")), 2.5);
    EXPECT_EQ(boolValueForKey(*parsed, QStringLiteral("t")), true);
    EXPECT_EQ(uint64ValueForKey(*parsed, QStringLiteral("n")), 5u);
    EXPECT_EQ(int64ValueForKey(*parsed, QStringLiteral("s")), 0);
    EXPECT_EQ(uint32ValueForKey(*parsed, QStringLiteral("n")), 5u);
}

TEST(JsonDictionary, KeysAndMerging) {
    QVariantMap d{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
    EXPECT_TRUE(hasKey(d, QStringLiteral("a")));
    EXPECT_FALSE(hasKey(d, QStringLiteral("c")));
    const QVariantMap before = d;
    addEntries(d, QVariantMap());
    EXPECT_EQ(d, before);
    // For `b`, which both have, the added entry wins: 2 becomes 20. `a` stays and `c` is new.
    addEntries(d, QVariantMap{{QStringLiteral("b"), 20}, {QStringLiteral("c"), 3}});
    EXPECT_EQ(d, (QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 20}, {QStringLiteral("c"), 3}}));
}
