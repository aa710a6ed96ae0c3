#pragma once

#include <cstdint>

namespace lumo {

// The CM byte of a GZIP header; DEFLATE is the only method.
enum class GzipCompressionMethod : uint8_t {
    deflate = 8,
};

}  // namespace lumo
