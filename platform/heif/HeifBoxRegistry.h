#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <memory>

namespace lumo {

// The one table from fourcc to box class. A box type that is not listed is
// read as a raw box.
class HeifBoxRegistry {
public:
    // What a parse failure of the type means for the whole read.
    enum class Severity {
        Unset = 0,
        Fatal,    // the file cannot be understood without it
        KeepRaw,  // kept as raw bytes with a warning
    };

    struct Entry {
        uint32_t type = 0;
        std::unique_ptr<HeifBox> (*make)() = nullptr;
        Severity severity = Severity::Unset;
    };

    static constexpr uint32_t kMediaDataType = fourcc("mdat");

    static const Entry* find(uint32_t type);
};

}  // namespace lumo
