#pragma once

#include <cstdint>
#include <optional>

namespace lumo {

// The method numbers of the ZIP format. Only noCompression and deflated can
// be extracted.
enum class CompressionMethod : uint16_t {
    noCompression = 0,
    shrunk = 1,
    reducedWithCompressionFactor1 = 2,
    reducedWithCompressionFactor2 = 3,
    reducedWithCompressionFactor3 = 4,
    reducedWithCompressionFactor4 = 5,
    imploded = 6,
    deflated = 8,
    enhancedDeflated = 9,
    pkWareDCLImploded = 10,
    bzip2 = 12,
    lzma = 14,
    ibmTerse = 18,
    ibmLZ77z = 19,
    wavPackCompressedData = 97,
    ppmdVersionIRev1 = 98,
};

// The case for a method number, or nothing for numbers without one.
std::optional<CompressionMethod> compressionMethodFromRawValue(uint16_t rawValue);

}  // namespace lumo
