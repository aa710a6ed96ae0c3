#pragma once

#include "location/LocationAuthorizationStatus.h"
#include "photos/PhotoAssetRecord.h"

#include <QObject>

#include <optional>

namespace lumo {

class SettingsStore;

// Where the device is, for tagging captures. The user's decision is kept in
// the settings (kAuthorizationKey; not determined until set). The position
// comes from Qt Positioning's default source when there is one, or from a
// fixed position installed for the process (tests, a desktop without a
// positioning service).
class LocationManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAuthorizationKey = "location/authorizationStatus";

    // Reads and writes the decision in `store` (the shared store when null).
    explicit LocationManager(SettingsStore* store = nullptr, QObject* parent = nullptr);

    LocationAuthorizationStatus authorizationStatus() const;
    void setAuthorizationStatus(LocationAuthorizationStatus status);
    bool isAuthorized() const;

    // The latest position: the fixed one when installed, otherwise the
    // positioning source's last known fix; nothing without authorisation or
    // without a fix.
    std::optional<GeoLocation> currentLocation() const;

    static void setFixedLocation(std::optional<GeoLocation> location);
    static std::optional<GeoLocation> fixedLocation();

private:
    SettingsStore& store() const;
    SettingsStore* m_store;
};

}  // namespace lumo
