#pragma once

namespace lumo {

// The user's decision about location use, by the platform's numbers.
enum class LocationAuthorizationStatus : int {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorizedAlways = 3,
    authorizedWhenInUse = 4,
};

}  // namespace lumo
