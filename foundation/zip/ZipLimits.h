#pragma once

#include <cstdint>

namespace lumo {

// What the ZIP reader agrees to extract. Declared sizes come from the archive
// and are not trusted: an entry is refused before anything is allocated when
// its declared size is above maximumEntrySize or above its compressed size
// times maximumCompressionRatio. The default ratio is the most that DEFLATE
// can reach (258 bytes from about two bits), so only sizes no honest archive
// can have are refused by it.
struct ZipLimits {
    int64_t maximumEntrySize = int64_t(1) << 30;  // 1 GiB
    int64_t maximumCompressionRatio = 1032;
};

}  // namespace lumo
