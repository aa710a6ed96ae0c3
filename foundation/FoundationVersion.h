#pragma once

namespace lumo {

// The foundation kit's own version, for diagnostics.
inline constexpr const char* kFoundationVersion = "1.0.0";

}  // namespace lumo
