/*
 * Checks how the end of a batch is classified and worded from two counts, saved and total, and
 * that such texts go through the string table. The first test drives BatchOutcome with a table of
 * counts. The second installs a translator that wraps every text it serves in angle brackets, then
 * compares the end messages and several menu texts with their marked forms. That order matters: a
 * text built before the translator is installed would come back unmarked.
 */
#include "screens/BatchOutcome.h"

#include "batchforms/ParamChoice.h"
#include "localization/LocalizableTranslator.h"
#include "screens/TranscodingListScreenModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

namespace lumo {
namespace {

// The end of a run says what happened, not always "saved".
TEST(BatchOutcome, OneMessagePerOutcome) {
    struct Case {
        int saved;
        int total;
        BatchOutcome::Kind kind;
        const char* message;
        bool success;
    };
    // A partial run reports what is missing, not what was saved: 1 of 3 gives 3 - 1 = "2 Failed".
    // An empty run, 0 of 0, counts as nothing saved although saved equals total.
    const Case cases[] = {
        {3, 3, BatchOutcome::Kind::allSaved, "Saved To Photo Album", true},
        {1, 3, BatchOutcome::Kind::someFailed, "2 Failed", false},
        {2, 3, BatchOutcome::Kind::someFailed, "1 Failed", false},
        {0, 3, BatchOutcome::Kind::noneSaved, "Nothing Saved", false},
        {0, 0, BatchOutcome::Kind::noneSaved, "Nothing Saved", false},
        {5, 3, BatchOutcome::Kind::allSaved, "Saved To Photo Album", true},  // never more saved than run
    };
    for (const Case& c : cases) {
        const BatchOutcome outcome(c.saved, c.total);
        EXPECT_EQ(outcome.kind(), c.kind) << c.saved << "/" << c.total;
        EXPECT_EQ(outcome.message(), c.message) << c.saved << "/" << c.total;
        EXPECT_EQ(outcome.isSuccess(), c.success) << c.saved << "/" << c.total;
    }
}

// A string table that marks every text it serves, so a text that does not
// go through the lookup shows unmarked.
class MarkingTranslator : public QTranslator {
public:
    // A QTranslator with no loaded file reports itself empty, and installTranslator returns false
    // for an empty one, so the assertion on installing would fail without this override.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        // Texts of other contexts get a null string, which Qt takes as "not found", so they stay
        // unmarked.
        if (QLatin1String(context) != QLatin1String(LocalizableTranslator::kContext))
            return {};
        return QStringLiteral("<") + QString::fromUtf8(sourceText) + QStringLiteral(">");
    }
};

TEST(BatchOutcome, EndMessagesAndMenuTextsAreLookedUpInTheStringTable) {
    int argc = 1;
    char name[] = "transcoding_screens_test";
    char* argv[] = {name, nullptr};
    // QCoreApplication keeps references to argc and argv, so both are locals that outlive it.
    QCoreApplication application(argc, argv);
    MarkingTranslator table;
    ASSERT_TRUE(QCoreApplication::installTranslator(&table));
    struct Case {
        const char* what;
        QString text;
        const char* expected;
    };
    const std::vector<ParamChoice> swap = ParamChoice::swapChoices();
    // Stops the test here if the size is wrong, because the table below indexes entries 0 to 2.
    ASSERT_EQ(swap.size(), 3u);
    const Case cases[] = {
        {"all saved", BatchOutcome(3, 3).message(), "<Saved To Photo Album>"},
        {"some failed", BatchOutcome(1, 3).message(), "<2 Failed>"},
        {"none saved", BatchOutcome(0, 3).message(), "<Nothing Saved>"},
        {"deletion failed", BatchOutcome::deletionFailedText(), "<Delete Original Failed>"},
        {"no change", swap[0].title, "<No Change>"},
        {"no", swap[1].title, "<No>"},
        {"yes", swap[2].title, "<Yes>"},
        {"no change in a list", ParamChoice::listOf<int>({std::nullopt}, [](int) { return QVariant(); },
                                                         [](int) { return QString(); }, [](int) { return QString(); })
                                    .front()
                                    .title,
         "<No Change>"},
        {"modify", TranscodingListScreenModel().modifyTitle(), "<Modify>(0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, QLatin1String(c.expected)) << c.what;
    QCoreApplication::removeTranslator(&table);
}

}  // namespace
}  // namespace lumo
