#pragma once

namespace lumo {

// Writes one console line (printf-style) to standard error, as the engine's
// diagnostics are plain console lines.
[[gnu::format(printf, 1, 2)]] void logLine(const char* format, ...);

}  // namespace lumo
