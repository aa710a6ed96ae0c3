// Order-keeping de-duplication, checked element access, removal and joining.

#include "helpers/ArrayHelpers.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace lumo;

TEST(ArrayHelpers, RemovingDuplicatesKeepsTheFirstOfEachGroup) {
    // Counts the predicate calls, to show that an empty list is returned without asking it.
    int calls = 0;
    const std::vector<int> empty;
    EXPECT_TRUE(removingDuplicates(empty, [&](int, int) { ++calls; return true; }).empty());
    EXPECT_EQ(calls, 0);

    const std::vector<int> values{3, 1, 3, 2};
    // The predicate alone decides. If it finds no pair equal, both 3s stay, even though the values
    // are the same.
    EXPECT_EQ(removingDuplicates(values, [](int, int) { return false; }), values);
    // The first element has nothing to be compared with, so it is kept even when the predicate
    // accepts each pair.
    EXPECT_EQ(removingDuplicates(values, [](int, int) { return true; }), std::vector<int>{3});

    // Model has no equality operator, so this compiles only as long as the helper relies on the
    // predicate and needs no == of its own.
    struct Model {
        int id;
        QString name;
    };
    const QList<Model> models{{1, "A"}, {2, "B"}, {3, "A"}};
    const QList<Model> unique =
        removingDuplicates(models, [](const Model& candidate, const Model& kept) { return candidate.name == kept.name; });
    ASSERT_EQ(unique.size(), 2);
    EXPECT_EQ(unique[0].id, 1);
    EXPECT_EQ(unique[1].id, 2);

    // The predicate sees (candidate, kept) and stops at the first match.
    std::vector<std::pair<int, int>> seen;
    (void)removingDuplicates(std::vector<int>{1, 2, 1}, [&](int candidate, int kept) {
        seen.emplace_back(candidate, kept);
        return candidate == kept;
    });
    // The first 1 is kept without a call. Then 2 is compared with 1, and the last 1 matches the
    // kept 1 at once, so it is not compared with 2 any more.
    const std::vector<std::pair<int, int>> expected{{2, 1}, {1, 1}};
    EXPECT_EQ(seen, expected);
}

TEST(ArrayHelpers, ElementAtNeverReadsOutside) {
    const std::vector<QString> items{"a", "b"};
    EXPECT_EQ(elementAt(items, 1), QString("b"));
    // -1 and 2 are the nearest indexes outside a list of two. The extremes would expose an index
    // that is narrowed or used in arithmetic before it is checked.
    for (const qint64 index : {qint64{-1}, qint64{2}, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
        SCOPED_TRACE(index);
        // The flag makes no difference to the result: outside the list both values give an empty
        // optional.
        EXPECT_FALSE(elementAt(items, index, true).has_value());
        EXPECT_FALSE(elementAt(items, index, false).has_value());
    }
}

TEST(ArrayHelpers, Removal) {
    std::vector<int> all{1, 2, 1, 3};
    // Takes out both 1s, while the single removal below leaves the later one in place.
    removeAll(all, std::vector<int>{1});
    EXPECT_EQ(all, (std::vector<int>{2, 3}));
    std::vector<int> first{1, 2, 1, 3};
    removeFirstOccurrence(first, 1);
    EXPECT_EQ(first, (std::vector<int>{2, 1, 3}));
    // A value that is not in the list leaves it unchanged.
    removeFirstOccurrence(first, 9);
    EXPECT_EQ(first, (std::vector<int>{2, 1, 3}));

    QVariantList objects{1, QStringLiteral("a"), 2.0, 2};
    EXPECT_EQ(indexOfObject(objects, QVariant(2)), 2);  // 2 equals 2.0
    EXPECT_EQ(indexOfObject(objects, QVariant(QStringLiteral("b"))), kNotFound);
    // The list holds two entries equal to 2, the double and the integer, and just one of them
    // goes. The later 2 would be lost as well if this removed all matches.
    removeObject(objects, QVariant(2));
    EXPECT_EQ(objects, (QVariantList{1, QStringLiteral("a"), 2}));
    removeObject(objects, QVariant(7));
    EXPECT_EQ(objects.size(), 3);
}

TEST(ArrayHelpers, JoinedTextDropsOnlyTheLastCharacter) {
    // The cut takes one character from the end, not one separator. With a comma that removes the
    // trailing separator completely. With a comma and a space just the space goes, and the comma
    // stays behind the b. A carriage return with its line feed counts as one character and goes as
    // a whole, although a QString stores it as two units.
    const std::tuple<QStringList, const char*, const char*> rows[] = {
        {{}, ",", ""},
        {{"a", "b", "c"}, ",", "a,b,c"},
        {{" "}, " ", ""},
        {{"a", "b"}, ", ", "a, b,"},
        {{"a", "b"}, "", "a"},
        {{"a", "b"}, "\r\n", "a\r\nb"},
    };
    for (const auto& [texts, separator, expected] : rows) {
        SCOPED_TRACE(separator);
        EXPECT_EQ(joinedText(texts, QString::fromLatin1(separator)), QString::fromLatin1(expected));
    }
}
