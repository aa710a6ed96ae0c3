// The desktop's answers that need no registered program: addresses that are
// none, local files, and the location decision kept in the store.

#include "system/DesktopSystemServices.h"

#include "support/TemporaryDirectory.h"
#include "location/LocationManager.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(DesktopSystemServices, OpensNoAddressThatIsNone) {
    test::TemporaryDirectory folder;
    SettingsStore store(QString::fromStdString(folder.file("settings.ini")));
    const DesktopSystemServices services(&store);
    EXPECT_FALSE(services.canOpenUrl(QUrl()));
    // This parses as a relative address, so the QUrl is not empty but still has no scheme to
    // choose a program by.
    EXPECT_FALSE(services.canOpenUrl(QUrl(QStringLiteral("no scheme"))));
    // The temporary folder exists while the test runs, so this is a local address with something
    // behind it.
    EXPECT_TRUE(services.canOpenUrl(QUrl::fromLocalFile(QString::fromStdString(folder.path().string()))));
    EXPECT_TRUE(services.settingsPageUrl().isEmpty());
}

TEST(DesktopSystemServices, AskingForLocationGrantsItOnceWhenUndecided) {
    test::TemporaryDirectory folder;
    SettingsStore store(QString::fromStdString(folder.file("settings.ini")));
    DesktopSystemServices services(&store);
    // A fresh store holds no decision, which reads as notDetermined; only from that state does the
    // request grant access.
    EXPECT_EQ(services.locationAuthorizationStatus(), LocationAuthorizationStatus::notDetermined);
    services.requestWhenInUseLocationAuthorization();
    EXPECT_EQ(services.locationAuthorizationStatus(), LocationAuthorizationStatus::authorizedWhenInUse);

    // A second store file keeps the grant made above out of this half of the test.
    SettingsStore refused(QString::fromStdString(folder.file("refused.ini")));
    DesktopSystemServices refusedServices(&refused);
    // The manager is a temporary that is gone after this statement, so the denial reaches the
    // services only through the store they share. The request that follows must leave it as it is.
    LocationManager(&refused).setAuthorizationStatus(LocationAuthorizationStatus::denied);
    refusedServices.requestWhenInUseLocationAuthorization();
    EXPECT_EQ(refusedServices.locationAuthorizationStatus(), LocationAuthorizationStatus::denied);
}

}  // namespace
}  // namespace lumo
