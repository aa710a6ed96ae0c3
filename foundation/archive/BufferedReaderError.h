#pragma once

namespace lumo {

// The bytes available now do not hold the whole field; the read can be
// repeated once the next chunk has arrived.
enum class BufferedReaderError {
    Unset = 0,
    notEnoughData,
};

}  // namespace lumo
