/*
 * Reads a spool file's record framing and appends records whose claims do not fit their contents
 * or the file. After the first 8 bytes, each record is a little-endian tag, length and head size,
 * then the head, then the body. appendHostileRecord() takes a head already in a spool through
 * headOf() and spoolRecords(), patches big-endian fields in it, and has appendRecord() write it at
 * the file's end. Failures go to gtest, so the calls belong inside a running test.
 */
#include "capture/support/HostileSpool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/resource.h>

namespace lumo::test {
namespace {

constexpr uint32_t kViewTag = 0x57454956;   // "VIEW"
constexpr uint32_t kSoundTag = 0x20444e53;  // "SND "
constexpr uint64_t kMagicSize = 8;

uint32_t littleEndian32(const char* at) {
    // Read as unsigned bytes: a plain char of 0xff may be negative and would fill the upper bits
    // when widened.
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void putLittleEndian32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(value >> (8 * i)));
}

// Heads are written by a QDataStream: big-endian.
void putBigEndian(std::string& head, size_t at, uint64_t value, int bytes) {
    // The highest byte goes first: 16384 (0x4000) in 4 bytes is written as 00 00 40 00.
    for (int i = 0; i < bytes; ++i)
        head[at + size_t(i)] = char(value >> (8 * (bytes - 1 - i)));
}

uint64_t bigEndian(const std::string& head, size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | uint8_t(head[at + size_t(i)]);
    return value;
}

// Where the fields sit in a view's head: its frame's sequence, its view,
// the frame's view count, ... the picture's width and height.
constexpr size_t kViewSequence = 0;
constexpr size_t kViewIndex = 8;
constexpr size_t kViewCount = 12;
constexpr size_t kViewWidth = 116;
constexpr size_t kViewHeight = 120;
// And in a sound buffer's head: its sample format, channels, sample count.
constexpr size_t kSoundFormat = 72;
constexpr size_t kSoundChannels = 76;
constexpr size_t kSoundFrameCount = 88;

// Appends a record claiming `length` bytes after its tag and length, of
// which the head is written and the body left a hole (or, when `holdBody`
// is false, not in the file at all).
void appendRecord(const std::string& path, uint32_t tag, uint64_t length, const std::string& head,
                  bool holdBody = true) {
    // The length field has 32 bits, and it counts the 4-byte head size as well as the head, so
    // these bounds keep the record's own framing readable.
    ASSERT_LE(length, 0xffffffffu);
    ASSERT_GE(length, 4 + head.size());
    const uint64_t offset = std::filesystem::file_size(path);
    std::string start;
    putLittleEndian32(start, tag);
    putLittleEndian32(start, uint32_t(length));
    putLittleEndian32(start, uint32_t(head.size()));
    start += head;
    {
        // Opening for both reading and writing keeps the existing contents; an output stream alone
        // would empty the file.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(offset));
        file.write(start.data(), std::streamsize(start.size()));
    }
    // The 8 bytes are the tag and the length field, which the length leaves out. Growing the file
    // this way makes the body read as zeros without writing it.
    if (holdBody)
        std::filesystem::resize_file(path, offset + 8 + length);
}

std::string headOf(const std::string& path, uint32_t tag) {
    for (const SpoolRecord& record : spoolRecords(path))
        if (record.tag == tag)
            return record.head;
    // ASSERT macros return nothing and so cannot stand in a function with a result; the caller
    // gets an empty head and has to check its size.
    ADD_FAILURE() << "the spool holds no record of that kind";
    return {};
}

// A view's head for another frame than any in the spool.
std::string viewHead(const std::string& headsFrom, uint64_t sequence, uint32_t view, uint32_t views) {
    std::string head = headOf(headsFrom, kViewTag);
    // The height is the last field patched, so a usable head has at least 124 bytes. A shorter one
    // is returned unpatched.
    if (head.size() < kViewHeight + 4)
        return head;
    putBigEndian(head, kViewSequence, sequence, 8);
    putBigEndian(head, kViewIndex, view, 4);
    putBigEndian(head, kViewCount, views, 4);
    return head;
}

}  // namespace

const char* hostileRecordName(HostileRecord kind) {
    switch (kind) {
    case HostileRecord::OverTheLimit: return "a record claiming more than any spool writes";
    case HostileRecord::PastTheFileEnd: return "a record reaching past the file's end";
    case HostileRecord::ThreeSoundsOf4GiB: return "three sparse sound buffers of 4 GiB";
    case HostileRecord::FrameOf4GiB: return "a frame whose views claim 4 GiB";
    case HostileRecord::ViewFarLargerThanItsPicture: return "a view far larger than its picture";
    case HostileRecord::PictureLargerThanACamera: return "a picture larger than a camera films";
    case HostileRecord::SoundClaimingMoreSamples: return "a sound buffer claiming more samples than it holds";
    }
    return "?";
}

std::vector<HostileRecord> allHostileRecords() {
    // Kept by hand: a new kind has to be added here as well as to the switches.
    return {HostileRecord::OverTheLimit,
            HostileRecord::PastTheFileEnd,
            HostileRecord::ThreeSoundsOf4GiB,
            HostileRecord::FrameOf4GiB,
            HostileRecord::ViewFarLargerThanItsPicture,
            HostileRecord::PictureLargerThanACamera,
            HostileRecord::SoundClaimingMoreSamples};
}

std::vector<SpoolRecord> spoolRecords(const std::string& path) {
    std::vector<SpoolRecord> records;
    std::ifstream file(path, std::ios::binary);
    const uint64_t size = std::filesystem::file_size(path);
    uint64_t offset = kMagicSize;
    // 12 bytes are the tag, the length and the head size, the least a record can have.
    while (offset + 12 <= size) {
        char start[12];
        file.seekg(std::streamoff(offset));
        if (!file.read(start, sizeof start))
            break;
        SpoolRecord record;
        record.tag = littleEndian32(start);
        record.offset = offset;
        record.length = littleEndian32(start + 4);
        const uint32_t headSize = littleEndian32(start + 8);
        // The check for a length under 4 comes first, since the subtraction after it is unsigned
        // and would wrap. A record running past the file's end stops the reading, and the records
        // before it are still returned.
        if (record.length < 4 || headSize > record.length - 4 || offset + 8 + record.length > size)
            break;
        record.head.resize(headSize);
        if (!file.read(record.head.data(), headSize))
            break;
        records.push_back(std::move(record));
        // Steps over the body without reading it, so a sparse body of 4 GiB costs nothing here.
        // `record` has been moved from, hence back().
        offset += 8 + records.back().length;
    }
    return records;
}

void appendHostileRecord(const std::string& path, HostileRecord kind, const std::string& headsFrom) {
    // Another spool's heads are needed when this one has no view or sound left, as after
    // keepDescriptionOnly().
    const std::string& heads = headsFrom.empty() ? path : headsFrom;
    constexpr uint64_t kSequence = 1u << 20;  // after every frame filmed
    switch (kind) {
    case HostileRecord::OverTheLimit: {
        const std::string head = viewHead(heads, kSequence, 0, 1);
        appendRecord(path, kViewTag, 300u << 20, head);
        break;
    }
    case HostileRecord::PastTheFileEnd: {
        const std::string head = viewHead(heads, kSequence, 0, 1);
        // The length promises 5000 bytes of body, but the file ends right after the head.
        appendRecord(path, kViewTag, 4 + head.size() + 5000, head, false);
        break;
    }
    case HostileRecord::ThreeSoundsOf4GiB: {
        std::string head = headOf(heads, kSoundTag);
        ASSERT_GE(head.size(), kSoundFrameCount + 8);
        const uint64_t bytesPerSample = bigEndian(head, kSoundFormat, 4) == 2 ? 4 : 2;  // Float32, else Int16
        const uint64_t bytesPerFrame = bytesPerSample * bigEndian(head, kSoundChannels, 4);
        ASSERT_GT(bytesPerFrame, 0u);
        // The largest body of whole sample frames that the 32-bit length can still hold. With a
        // 96-byte head and 4 bytes a frame, 4294967195 rounds down to 4294967192, which makes
        // 1073741798 frames.
        const uint64_t body = (0xffffffffu - 4 - head.size()) / bytesPerFrame * bytesPerFrame;
        putBigEndian(head, kSoundFrameCount, body / bytesPerFrame, 8);
        for (int i = 0; i < 3; ++i)
            appendRecord(path, kSoundTag, 4 + head.size() + body, head);
        break;
    }
    case HostileRecord::FrameOf4GiB:
        for (uint32_t view = 0; view < 2; ++view) {
            const std::string head = viewHead(heads, kSequence, view, 2);
            // 256 bytes short of 4 GiB, for each of the two views of one frame.
            appendRecord(path, kViewTag, 0xffffff00u, head);
        }
        break;
    case HostileRecord::ViewFarLargerThanItsPicture: {
        const std::string head = viewHead(heads, kSequence, 0, 1);
        // The head keeps the width and height it was copied with, so only the record's length is
        // out of proportion.
        appendRecord(path, kViewTag, 200u << 20, head);
        break;
    }
    case HostileRecord::PictureLargerThanACamera:
        for (uint32_t view = 0; view < 2; ++view) {
            std::string head = viewHead(heads, kSequence, view, 2);
            putBigEndian(head, kViewWidth, 16384, 4);
            putBigEndian(head, kViewHeight, 16384, 4);
            // Only 4096 bytes of body stand behind a head that names 268435456 pixels.
            appendRecord(path, kViewTag, 4 + head.size() + 4096, head);
        }
        break;
    case HostileRecord::SoundClaimingMoreSamples: {
        std::string head = headOf(heads, kSoundTag);
        ASSERT_GE(head.size(), kSoundFrameCount + 8);
        // Times any whole number of bytes a frame, 2^62 frames come to 0 bytes in 64 bits.
        putBigEndian(head, kSoundFrameCount, uint64_t(1) << 62, 8);
        // The length covers the head alone, so the record has no sample bytes at all.
        appendRecord(path, kSoundTag, 4 + head.size(), head);
        break;
    }
    }
}

void keepDescriptionOnly(const std::string& path) {
    const std::vector<SpoolRecord> records = spoolRecords(path);
    ASSERT_GE(records.size(), 2u);
    // Cutting where the second record starts leaves the opening bytes and the first record
    // untouched.
    std::filesystem::resize_file(path, records[1].offset);
}

long peakMemoryKilobytes() {
    // A high-water mark for the whole process: it does not fall when memory is freed, so earlier
    // tests count in it too.
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace lumo::test
