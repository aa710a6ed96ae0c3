/*
 * Chooses between tablet and phone: a forced idiom wins, then the device model's raw name, and
 * phone is what remains. The forced value is one process-wide atomic, so a change takes effect at
 * the next call from any thread.
 */
#include "metrics/DeviceKind.h"

#include "device/Device.h"
#include "device/DeviceModel.h"

#include <atomic>

namespace lumo {
namespace {

// The override's idiom, Unset when there is none.
std::atomic<UserInterfaceIdiom> g_idiomOverride{UserInterfaceIdiom::Unset};

}  // namespace

UserInterfaceIdiom DeviceKind::userInterfaceIdiom() {
    if (std::optional<UserInterfaceIdiom> forced = userInterfaceIdiomOverride())
        return *forced;
    if (const std::optional<DeviceModel> model = Device::deviceModel()) {
        if (rawValue(*model).startsWith(QLatin1String("iPad")))
            return UserInterfaceIdiom::pad;
    }
    return UserInterfaceIdiom::phone;
}

Devicetype DeviceKind::type() {
    return userInterfaceIdiom() == UserInterfaceIdiom::pad ? Devicetype::ipad : Devicetype::iphone;
}

void DeviceKind::setUserInterfaceIdiomOverride(std::optional<UserInterfaceIdiom> idiom) {
    // Unset doubles as the empty marker, so forcing Unset itself clears the override just as
    // passing nothing does.
    g_idiomOverride.store(idiom.value_or(UserInterfaceIdiom::Unset));
}

std::optional<UserInterfaceIdiom> DeviceKind::userInterfaceIdiomOverride() {
    const UserInterfaceIdiom idiom = g_idiomOverride.load();
    if (idiom == UserInterfaceIdiom::Unset)
        return std::nullopt;
    return idiom;
}

}  // namespace lumo
