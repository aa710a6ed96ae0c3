/*
 * Turns GZIP chunks into decoded bytes by moving through header, body, footer and memberEnd, then
 * back to header when more input follows. process() runs these phases in a loop until the one at
 * hand needs more than the chunk holds; m_phase, the readers and the inflater carry the position
 * to the next call. decodeBody() keeps the running CRC-32 and size that checkFooter() compares
 * with the footer. An error met while decoding is kept and given again by later calls.
 */
#include "gzip/GzipStream.h"

#include "archive/UnsafeReadingBuffer.h"

namespace lumo {

namespace {

constexpr size_t kRoundSize = 64 * 1024;
constexpr int64_t kFooterSize = 8;

}  // namespace

GzipStream::GzipStream(RawInflater inflater) : m_inflater(std::move(inflater)) {}

ArchiveResult<std::unique_ptr<GzipStream>> GzipStream::make() {
    ArchiveResult<RawInflater> inflater = RawInflater::make();
    if (!inflater.ok())
        return inflater.error();
    return std::unique_ptr<GzipStream>(new GzipStream(std::move(inflater.value())));
}

// Advances input and count by what the inflater took, so that at the end of the DEFLATE stream
// they stand at the footer. Output is appended, since one chunk may hold several members.
ArchiveResult<void> GzipStream::decodeBody(const uint8_t*& input, int64_t& count, std::vector<uint8_t>& output) {
    std::vector<uint8_t>& round = m_round;
    if (round.empty())
        round.resize(kRoundSize);
    for (;;) {
        ArchiveResult<RawInflater::Step> step = m_inflater.inflate(input, size_t(count), round.data(), round.size());
        if (!step.ok())
            return step.error();
        input += step.value().consumed;
        count -= int64_t(step.value().consumed);
        const size_t produced = step.value().produced;
        output.insert(output.end(), round.begin(), round.begin() + std::ptrdiff_t(produced));
        m_uncompressedDataChecksum.update(round.data(), produced);
        m_uncompressedDataSize += int64_t(produced);
        if (step.value().streamEnded)
            return {};
        // Stop when the input is used up and the decoder has nothing more
        // for it (a full round may leave output pending).
        if (count == 0 && produced < round.size())
            return {};
        // Either input is left or the round was full, so a step that neither takes nor gives would
        // repeat forever.
        if (step.value().consumed == 0 && produced == 0)
            return CompressionError::processingError;  // no progress is possible
    }
}

ArchiveResult<void> GzipStream::checkFooter(const std::vector<uint8_t>& footer) {
    BufferedReader reader(true);
    UnsafeReadingBuffer cursor(footer.data(), int64_t(footer.size()), reader);
    // The two 4-byte reads use up exactly the kFooterSize bytes that process() gathered, CRC
    // first.
    const uint32_t crc = cursor.readInteger<uint32_t>().value();
    const uint32_t size = cursor.readInteger<uint32_t>().value();
    if (crc != m_uncompressedDataChecksum.value())
        return GzipError::invalidDataChecksum;
    // The size is compared modulo 2^32: after 4294967301 output bytes the footer must say 5.
    if (size != uint32_t(uint64_t(m_uncompressedDataSize) & 0xFFFFFFFFu))
        return GzipError::invalidUncompressedFileSize;
    return {};
}

ArchiveResult<std::vector<uint8_t>> GzipStream::process(std::span<const uint8_t> chunk, bool isFinal) {
    if (m_error)
        return *m_error;
    if (m_phase == Phase::finished)
        return CompressionError::processingError;
    // Keeps the error for later calls; output already decoded in this call is dropped with it.
    auto fail = [&](ArchiveError error) -> ArchiveResult<std::vector<uint8_t>> {
        m_error = error;
        return error;
    };

    std::vector<uint8_t> output;
    const uint8_t* input = chunk.data();
    int64_t count = int64_t(chunk.size());
    bool waiting = false;  // the phase needs more bytes than this chunk has
    while (!waiting) {
        switch (m_phase) {
        case Phase::header: {
            GzipHeader& header = currentHeader();
            UnsafeReadingBuffer cursor(input, count, header.bufferedReader());
            ArchiveResult<void> parsed = header.parse(cursor);
            if (!parsed.ok())
                return fail(parsed.error());
            // What the header did not use belongs to the body, so the cursor's position is taken
            // over before the phase changes.
            input = cursor.start();
            count = cursor.count();
            if (!header.isComplete()) {
                waiting = true;
                break;
            }
            m_phase = Phase::body;
            break;
        }
        case Phase::body: {
            ArchiveResult<void> decoded = decodeBody(input, count, output);
            if (!decoded.ok())
                return fail(decoded.error());
            if (m_inflater.streamEnded())
                m_phase = Phase::footer;
            else
                waiting = true;
            break;
        }
        case Phase::footer: {
            UnsafeReadingBuffer cursor(input, count, m_footerReader);
            ArchiveResult<std::vector<uint8_t>> footer = cursor.readData(kFooterSize);
            input = cursor.start();
            count = cursor.count();
            // A failed read is taken as a footer still cut short, which m_footerReader carries
            // over to the next call. If the input ends here, the final check below gives
            // invalidFooter.
            if (!footer.ok()) {
                waiting = true;
                break;
            }
            ArchiveResult<void> checked = checkFooter(footer.value());
            if (!checked.ok())
                return fail(checked.error());
            ++m_completedMembers;
            m_phase = Phase::memberEnd;
            break;
        }
        case Phase::memberEnd: {
            // With nothing left the phase stays memberEnd, which a final call must find; a later
            // chunk can still open another member.
            if (count == 0) {
                waiting = true;
                break;
            }
            // Another member follows.
            m_memberHeader.emplace();
            // Inflater, CRC and size start over for each member, while m_fileHeader keeps the
            // fields of the first.
            ArchiveResult<void> reset = m_inflater.reset();
            if (!reset.ok())
                return fail(reset.error());
            m_uncompressedDataChecksum = CRC<uint32_t>::crc32();
            m_uncompressedDataSize = 0;
            m_phase = Phase::header;
            break;
        }
        case Phase::Unset:
        case Phase::finished:
            waiting = true;
            break;
        }
    }
    if (isFinal) {
        // An empty final chunk passes when the last footer came with an earlier one.
        if (m_phase != Phase::memberEnd)
            return fail(GzipError::invalidFooter);
        m_phase = Phase::finished;
    }
    return output;
}

}  // namespace lumo
