#pragma once

#include <QMetaType>

#include <cstdint>

namespace lumo {

// The physical orientation of the device, in the platform's numbering.
enum class DeviceOrientation : uint8_t {
    unknown = 0,
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeLeft = 3,
    landscapeRight = 4,
    faceUp = 5,
    faceDown = 6,
};

// The orientation of the interface, in the platform's numbering.
enum class InterfaceOrientation : uint8_t {
    unknown = 0,
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeRight = 3,
    landscapeLeft = 4,
};

}  // namespace lumo

Q_DECLARE_METATYPE(lumo::DeviceOrientation)
