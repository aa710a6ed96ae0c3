// The release's addresses: read from the store, neutral placeholders
// otherwise, and the review address built from the store page.

#include "system/AppConfiguration.h"

#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(AppConfiguration, StoredValuesWinOverPlaceholders) {
    test::TemporaryDirectory folder;
    SettingsStore store(QString::fromStdString(folder.file("settings.ini")));
    // Nothing has been written yet, so this load shows the fallback values.
    const AppConfiguration placeholders = AppConfiguration::load(store);
    EXPECT_EQ(placeholders.supportEmailAddress, AppConfiguration::defaults().supportEmailAddress);
    EXPECT_TRUE(placeholders.storePageUrl().host().endsWith(QStringLiteral("example.org")));

    // Written to the same store under the keys load() reads. The configuration loaded earlier is a
    // separate object, so a second load is needed to see them.
    store.setValue(QString::fromLatin1(AppConfiguration::kStorePageKey), QStringLiteral("https://shop.example.net/id9"));
    store.setValue(QString::fromLatin1(AppConfiguration::kSupportEmailKey), QStringLiteral("help@example.net"));
    const AppConfiguration loaded = AppConfiguration::load(store);
    // The review address is the stored page with a query added: a path ending in id9 becomes
    // id9?action=write-review.
    EXPECT_EQ(loaded.reviewUrl().toString(), QStringLiteral("https://shop.example.net/id9?action=write-review"));
    EXPECT_EQ(loaded.supportEmailAddress, QStringLiteral("help@example.net"));
}

TEST(AppConfiguration, AddressesThatAreNoAddressesAreEmpty) {
    // Four ways to fail: empty, only blanks, text without a scheme, and a space inside the host.
    // The review address must be empty as well, not a lone query on an empty page.
    for (const char* text : {"", "   ", "no scheme here", "http://exa mple.org/"}) {
        AppConfiguration configuration = AppConfiguration::defaults();
        configuration.storePageAddress = QString::fromLatin1(text);
        EXPECT_TRUE(configuration.storePageUrl().isEmpty()) << text;
        EXPECT_TRUE(configuration.reviewUrl().isEmpty()) << text;
    }
}

}  // namespace
}  // namespace lumo
