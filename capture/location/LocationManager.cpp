/*
 * Answers where the device is, but only after the stored decision allows it. The decision is read
 * from the settings on each query, so a change there takes effect at the next call. A fixed
 * position, shared by all managers in the process and guarded by a mutex, comes before the
 * positioning source.
 */
#include "location/LocationManager.h"

#include "system/SettingsStore.h"

#include <QGeoPositionInfoSource>

#include <memory>
#include <mutex>

namespace lumo {
namespace {

std::mutex& fixedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<GeoLocation>& fixedStorage() {
    static std::optional<GeoLocation> location;
    return location;
}

}  // namespace

LocationManager::LocationManager(SettingsStore* store, QObject* parent) : QObject(parent), m_store(store) {}

SettingsStore& LocationManager::store() const {
    return m_store ? *m_store : SettingsStore::shared();
}

LocationAuthorizationStatus LocationManager::authorizationStatus() const {
    const int64_t raw = store().integer(QLatin1String(kAuthorizationKey), 0);
    // Checked before the cast, so a stored number outside 0 to 4 never becomes an enum value: 3
    // gives authorizedAlways, 7 gives notDetermined.
    if (raw < 0 || raw > int(LocationAuthorizationStatus::authorizedWhenInUse))
        return LocationAuthorizationStatus::notDetermined;
    return static_cast<LocationAuthorizationStatus>(raw);
}

void LocationManager::setAuthorizationStatus(LocationAuthorizationStatus status) {
    store().setValue(QLatin1String(kAuthorizationKey), int(status));
}

bool LocationManager::isAuthorized() const {
    const auto status = authorizationStatus();
    return status == LocationAuthorizationStatus::authorizedAlways ||
           status == LocationAuthorizationStatus::authorizedWhenInUse;
}

std::optional<GeoLocation> LocationManager::currentLocation() const {
    // Comes first, so even a fixed position is withheld without authorisation.
    if (!isAuthorized())
        return std::nullopt;
    if (auto fixed = fixedLocation())
        return fixed;
    // Created without a parent, so the unique_ptr is its only owner and frees it on every return.
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    if (!source)
        return std::nullopt;
    const QGeoPositionInfo info = source->lastKnownPosition();
    if (!info.isValid() || !info.coordinate().isValid())
        return std::nullopt;
    const QGeoCoordinate coordinate = info.coordinate();
    GeoLocation location{coordinate.latitude(), coordinate.longitude(), std::nullopt};
    // A two-dimensional coordinate has no altitude, and Qt gives NaN for it; the field then stays
    // unset.
    if (coordinate.type() == QGeoCoordinate::Coordinate3D)
        location.altitudeMeters = coordinate.altitude();
    return location;
}

void LocationManager::setFixedLocation(std::optional<GeoLocation> location) {
    std::lock_guard lock(fixedMutex());
    fixedStorage() = location;
}

std::optional<GeoLocation> LocationManager::fixedLocation() {
    std::lock_guard lock(fixedMutex());
    return fixedStorage();
}

}  // namespace lumo
