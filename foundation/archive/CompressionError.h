#pragma once

namespace lumo {

// Failures of the DEFLATE decoder under the GZIP stream decoder.
enum class CompressionError {
    Unset = 0,
    initFailed,       // the decoder could not be set up
    processingError,  // the decoder rejected the data
};

}  // namespace lumo
