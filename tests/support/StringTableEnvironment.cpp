// Screens under test show what a user reads: the application's string table
// is installed before the first test, as the application does at start-up.
#include <gtest/gtest.h>

#include "localization/LocalizableTranslator.h"

namespace {

class StringTableEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(lumo::LocalizableTranslator::installForApplication()); }
};

[[maybe_unused]] ::testing::Environment* const kStringTable =
    ::testing::AddGlobalTestEnvironment(new StringTableEnvironment);

}  // namespace
