#pragma once

#include "archive/ArchiveResult.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumo {

// A raw DEFLATE (RFC 1951) stream decoder over zlib, without zlib or GZIP
// framing. Owns the zlib stream; move-only.
class RawInflater {
public:
    // What one call did.
    struct Step {
        size_t consumed = 0;       // input bytes taken
        size_t produced = 0;       // output bytes written
        bool streamEnded = false;  // the final DEFLATE block has been decoded
    };

    // CompressionError::initFailed when zlib refuses to set up.
    static ArchiveResult<RawInflater> make();

    RawInflater(RawInflater&&) noexcept;
    RawInflater& operator=(RawInflater&&) noexcept;
    ~RawInflater();

    // Decodes from `input` into `output` as far as either goes. Damaged data
    // gives CompressionError::processingError. Once the stream has ended,
    // nothing more is taken until reset().
    ArchiveResult<Step> inflate(const uint8_t* input, size_t inputSize, uint8_t* output, size_t outputSize);
    bool streamEnded() const { return m_streamEnded; }
    // Starts a new stream.
    ArchiveResult<void> reset();

private:
    struct Stream;
    explicit RawInflater(std::unique_ptr<Stream> stream);

    std::unique_ptr<Stream> m_stream;
    bool m_streamEnded = false;
};

}  // namespace lumo
