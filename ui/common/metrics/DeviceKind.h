#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace lumo {

// The kind of device the layouts are chosen for. `mac` is never produced.
enum class Devicetype : uint8_t {
    Unset = 0,
    iphone,
    ipad,
    mac,
};

// The user-interface idiom the running device presents.
enum class UserInterfaceIdiom : uint8_t {
    Unset = 0,
    phone,
    pad,
    tv,
    carPlay,
    mac,
    vision,
};

// Phone or tablet, read afresh at every call. The idiom comes from the device
// profile: a tablet model (foundation's Device: the machine identifier, which
// the application can force) presents the pad idiom; every other device,
// a desktop window included, the phone idiom, unless an idiom is set.
class DeviceKind : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // `ipad` exactly for the pad idiom, `iphone` for every other idiom.
    static Devicetype type();
    static UserInterfaceIdiom userInterfaceIdiom();
    // Forces the idiom for this process (nothing: back to the device profile).
    static void setUserInterfaceIdiomOverride(std::optional<UserInterfaceIdiom> idiom);
    static std::optional<UserInterfaceIdiom> userInterfaceIdiomOverride();

    // For QML: whether type() is `ipad`, read at each call.
    Q_INVOKABLE static bool isPad() { return type() == Devicetype::ipad; }
};

}  // namespace lumo
