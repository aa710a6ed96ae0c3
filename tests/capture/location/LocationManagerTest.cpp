/*
 * Checks that a fixed position is handed out only while the status allows it, and that the status
 * is read from the settings store, so a second manager on the same store sees it too.
 */
#include "capture/support/CaptureTestSupport.h"
#include "location/LocationManager.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(LocationManagerTest, APositionNeedsAuthorisation) {
    test::TemporarySettingsStore store;
    LocationManager location(&store.store());
    LocationManager::setFixedLocation(GeoLocation{10, 20, 30.0});
    EXPECT_EQ(location.authorizationStatus(), LocationAuthorizationStatus::notDetermined);
    EXPECT_FALSE(location.currentLocation());
    location.setAuthorizationStatus(LocationAuthorizationStatus::denied);
    EXPECT_FALSE(location.currentLocation());
    location.setAuthorizationStatus(LocationAuthorizationStatus::authorizedWhenInUse);
    EXPECT_EQ(location.currentLocation(), (GeoLocation{10, 20, 30.0}));
    EXPECT_EQ(LocationManager(&store.store()).authorizationStatus(), LocationAuthorizationStatus::authorizedWhenInUse);
    // 77 matches no status, so it must read back as notDetermined, even though this manager was
    // authorised a moment ago.
    store.store().setValue(QLatin1String(LocationManager::kAuthorizationKey), 77);
    EXPECT_EQ(location.authorizationStatus(), LocationAuthorizationStatus::notDetermined);
    // The fixed location is static and would otherwise outlive this test.
    LocationManager::setFixedLocation(std::nullopt);
}

}  // namespace
}  // namespace lumo
