#include "archive/RawInflater.h"

#include <algorithm>
#include <climits>
#include <zlib.h>

namespace lumo {

struct RawInflater::Stream {
    z_stream z{};
    ~Stream() { inflateEnd(&z); }
};

RawInflater::RawInflater(std::unique_ptr<Stream> stream) : m_stream(std::move(stream)) {}
RawInflater::RawInflater(RawInflater&&) noexcept = default;
RawInflater& RawInflater::operator=(RawInflater&&) noexcept = default;
RawInflater::~RawInflater() = default;

ArchiveResult<RawInflater> RawInflater::make() {
    auto stream = std::make_unique<Stream>();
    // Negative window bits: raw DEFLATE, no zlib header or trailer.
    if (inflateInit2(&stream->z, -MAX_WBITS) != Z_OK) {
        // inflateEnd on a stream that failed to initialise is harmless.
        return CompressionError::initFailed;
    }
    return RawInflater(std::move(stream));
}

ArchiveResult<RawInflater::Step> RawInflater::inflate(const uint8_t* input, size_t inputSize, uint8_t* output,
                                                      size_t outputSize) {
    Step step;
    if (m_streamEnded)
        return step;
    z_stream& z = m_stream->z;
    // zlib counts in unsigned int; feed at most that much per call.
    const uInt inputCount = uInt(std::min<size_t>(inputSize, UINT_MAX));
    const uInt outputCount = uInt(std::min<size_t>(outputSize, UINT_MAX));
    z.next_in = const_cast<Bytef*>(input);
    z.avail_in = inputCount;
    z.next_out = output;
    z.avail_out = outputCount;
    const int status = ::inflate(&z, Z_NO_FLUSH);
    step.consumed = inputCount - z.avail_in;
    step.produced = outputCount - z.avail_out;
    z.next_in = nullptr;
    z.next_out = nullptr;
    switch (status) {
    case Z_OK:
        return step;
    case Z_BUF_ERROR:  // no progress possible: needs more input or more room
        return step;
    case Z_STREAM_END:
        m_streamEnded = true;
        step.streamEnded = true;
        return step;
    default:  // Z_DATA_ERROR, Z_MEM_ERROR, Z_NEED_DICT, Z_STREAM_ERROR
        return CompressionError::processingError;
    }
}

ArchiveResult<void> RawInflater::reset() {
    m_streamEnded = false;
    if (inflateReset(&m_stream->z) != Z_OK)
        return CompressionError::initFailed;
    return {};
}

}  // namespace lumo
