#include "screens/BatchOutcome.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lumo
