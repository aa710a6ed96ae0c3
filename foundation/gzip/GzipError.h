/*
 * Names the ways a GZIP header or footer can fail its checks; zero names none.
 */
#pragma once

namespace lumo {

// Malformed GZIP members.
enum class GzipError {
    Unset = 0,
    wrongSignature,
    invalidCompressionMethod,
    invalidOperatingSystem,
    invalidHeaderChecksum,
    invalidFooter,
    invalidDataChecksum,
    invalidUncompressedFileSize,
};

}  // namespace lumo
