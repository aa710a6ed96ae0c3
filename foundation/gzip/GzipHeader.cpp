/*
 * Reads a GZIP header field by field through the caller's buffer, so that it can pause where a
 * chunk ends. parse() walks the steps from m_checkpoint, and parseStep() reads one field and
 * stores it; the checkpoint moves on only after a step succeeds. The flags, read early, decide
 * which of the later optional fields are read at all. The shared BufferedReader holds a CRC-32
 * from construction until the header checksum step takes it out for the comparison.
 */
#include "gzip/GzipHeader.h"

namespace lumo {

namespace {

// The steps in the order the fields lie in the file. parse() counts through them with ++ and stops
// at kDone, so the values must stay consecutive.
enum Step {
    kSignature = 0,
    kMethod,
    kFlags,
    kModificationTime,
    kExtraFlags,
    kOperatingSystem,
    kExtraLength,
    kExtraData,
    kName,
    kComment,
    kHeaderChecksum,
    kDone,
};

// The file's bytes 1F 8B taken as one little-endian number.
constexpr uint16_t kGzipSignature = 0x8B1F;

// Latin-1 bytes equal the first 256 code points, so one byte becomes at most two: 0xE9 gives 0xC3
// 0xA9. The reserved size is thus only a lower bound.
std::string latin1ToUtf8(const std::vector<uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (uint8_t byte : bytes) {
        if (byte < 0x80) {
            text.push_back(char(byte));
        } else {
            text.push_back(char(0xC0 | (byte >> 6)));
            text.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

}  // namespace

GzipHeader::GzipHeader() : m_bufferedReader(std::make_shared<BufferedReader>(true)) {
    m_bufferedReader->setChecksum(CRC<uint32_t>::crc32());
}

ArchiveResult<void> GzipHeader::parse(UnsafeReadingBuffer& buffer) {
    while (m_checkpoint < kDone) {
        ArchiveResult<void> step = parseStep(m_checkpoint, buffer);
        if (!step.ok()) {
            if (step.error() == BufferedReaderError::notEnoughData)
                return {};  // resume at this step with the next chunk
            return step;
        }
        // Reached for an optional field that is absent too, since its step succeeds without
        // reading.
        ++m_checkpoint;
    }
    m_isComplete = true;
    return {};
}

ArchiveResult<void> GzipHeader::parseStep(int step, UnsafeReadingBuffer& buffer) {
    auto flagged = [&](uint8_t flag) { return m_flags && m_flags->contains(flag); };
    switch (step) {
    case kSignature: {
        ArchiveResult<uint16_t> signature = buffer.readInteger<uint16_t>();
        if (!signature.ok())
            return signature.error();
        if (signature.value() != kGzipSignature)
            return GzipError::wrongSignature;
        return {};
    }
    case kMethod: {
        ArchiveResult<uint8_t> method = buffer.readInteger<uint8_t>();
        if (!method.ok())
            return method.error();
        if (method.value() != uint8_t(GzipCompressionMethod::deflate)) {
            m_compressionMethod.reset();
            return GzipError::invalidCompressionMethod;
        }
        m_compressionMethod = GzipCompressionMethod::deflate;
        return {};
    }
    case kFlags: {
        ArchiveResult<uint8_t> flags = buffer.readInteger<uint8_t>();
        if (!flags.ok())
            return flags.error();
        m_flags = GzipFlag(flags.value());
        return {};
    }
    case kModificationTime: {
        ArchiveResult<uint32_t> seconds = buffer.readInteger<uint32_t>();
        if (!seconds.ok())
            return seconds.error();
        // The 32-bit count is unsigned, and 0 is stored as the start of 1970, not as an absent
        // time.
        m_lastModificationTime = std::chrono::sys_seconds(std::chrono::seconds(seconds.value()));
        return {};
    }
    case kExtraFlags: {
        ArchiveResult<uint8_t> extraFlags = buffer.readInteger<uint8_t>();
        if (!extraFlags.ok())
            return extraFlags.error();
        m_compressionFlags = extraFlags.value();
        return {};
    }
    case kOperatingSystem: {
        ArchiveResult<uint8_t> system = buffer.readInteger<uint8_t>();
        if (!system.ok())
            return system.error();
        std::optional<GzipOperatingSystem> known = gzipOperatingSystemFromRawValue(system.value());
        // 14 to 254 end the parse here, while 255 passes as unknown.
        if (!known)
            return GzipError::invalidOperatingSystem;
        m_operatingSystem = *known;
        return {};
    }
    case kExtraLength: {
        if (!flagged(GzipFlag::kExtra))
            return {};
        ArchiveResult<uint16_t> length = buffer.readInteger<uint16_t>();
        if (!length.ok())
            return length.error();
        m_extraFieldsLength = length.value();
        return {};
    }
    case kExtraData: {
        // Tests that a length was read, not how large it is: the optional is empty only when
        // FEXTRA is clear, and a length of 0 still goes on to the read.
        if (!m_extraFieldsLength)
            return {};
        ArchiveResult<std::vector<uint8_t>> extra = buffer.readData(int64_t(*m_extraFieldsLength));
        if (!extra.ok())
            return extra.error();
        m_extraFields = std::move(extra.value());
        return {};
    }
    case kName: {
        if (!flagged(GzipFlag::kName))
            return {};
        // The uint8_t argument picks the read up to a terminating byte, where the int64_t above
        // gives a length.
        ArchiveResult<std::vector<uint8_t>> name = buffer.readData(uint8_t(0));
        if (!name.ok())
            return name.error();
        m_originalFileName = latin1ToUtf8(name.value());
        return {};
    }
    case kComment: {
        if (!flagged(GzipFlag::kComment))
            return {};
        ArchiveResult<std::vector<uint8_t>> comment = buffer.readData(uint8_t(0));
        if (!comment.ok())
            return comment.error();
        m_fileComment = latin1ToUtf8(comment.value());
        return {};
    }
    case kHeaderChecksum: {
        if (!flagged(GzipFlag::kHeaderCRC))
            return {};
        BufferedReader& reader = buffer.reader();
        // The CRC must leave the reader before the stored CRC16 is read, or those two bytes would
        // count into it. When this step resumes after a short read, the reader has no checksum
        // left and m_headerCRC keeps its value.
        if (reader.checksum()) {
            m_headerCRC = std::move(reader.checksum());
            reader.setChecksum(std::nullopt);
        }
        ArchiveResult<uint16_t> stored = buffer.readInteger<uint16_t>();
        if (!stored.ok())
            return stored.error();
        m_headerChecksum = stored.value();
        // Only the low 16 bits take part: a CRC-32 of 0x1234ABCD must match a stored 0xABCD.
        const uint16_t expected = m_headerCRC ? uint16_t(m_headerCRC->value() & 0xFFFF) : 0;
        if (stored.value() != expected) {
            m_isHederChecksumValid = false;
            return GzipError::invalidHeaderChecksum;
        }
        return {};
    }
    default:
        return {};
    }
}

}  // namespace lumo
