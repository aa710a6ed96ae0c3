#pragma once

namespace lumo {

// Archive features the ZIP reader does not support.
enum class RorivError {
    Unset = 0,
    unsupportedCompression,
    unsupportedEncryption,
};

}  // namespace lumo
