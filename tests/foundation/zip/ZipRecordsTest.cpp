// The ZIP reader's lower layer over bytes built in the test: reads across
// segments, the end-record search, the fixed records and their extra fields.

#include "zip/CentralDirectoryFileHeader.h"
#include "archive/CompressionMethod.h"
#include "zip/EndOfCentralDirectoryRecord.h"
#include "archive/ExtensibleDataReader.h"
#include "files/FileEntry.h"
#include "archive/SplitData.h"
#include "zip/ZipLog.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumo;

namespace {

// Little-endian bytes for records written by hand.
class Bytes {
public:
    // The appenders return the same object, so a record reads as one chain in the order its fields
    // lie on disk.
    Bytes& u16(uint16_t value) { return put(value, 2); }
    Bytes& u32(uint32_t value) { return put(value, 4); }
    Bytes& u64(uint64_t value) { return put(value, 8); }
    Bytes& text(const std::string& text) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    Bytes& append(const std::vector<uint8_t>& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Returns a reference into the builder. The helpers and tests below return or store it as a
    // vector by value, which copies the bytes before a temporary builder dies.
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    // Appends the low count bytes of value, lowest first: put(0x06054b50, 4) adds 50 4B 05 06, the
    // "PK\x05\x06" that a test below hides in a comment.
    Bytes& put(uint64_t value, int count) {
        for (int i = 0; i < count; ++i)
            m_bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

// The fixed part is 22 bytes (4 + 4*2 + 2*4 + 2). The length field is passed apart from the
// comment so that a test can make the two disagree, as endRecord(10, "abc") does.
std::vector<uint8_t> endRecord(uint16_t commentLength, const std::string& comment) {
    return Bytes().u32(0x06054b50).u16(0).u16(0).u16(0).u16(0).u32(0).u32(0).u16(commentLength).text(comment).bytes();
}

// A central directory header with the given fields and extra area.
std::vector<uint8_t> centralHeader(uint16_t method, uint32_t compressedSize, uint32_t uncompressedSize,
                                   uint16_t disk, uint32_t offset, const std::vector<uint8_t>& extra,
                                   const std::string& name = "a.txt") {
    // The fixed part is 46 bytes, followed by name and extra area. Their lengths are taken from
    // the arguments, so they agree with the bytes as long as each fits in 16 bits. The time, date
    // and checksum are constants that ReadsFieldsAndBuildsTheEntry checks after decoding.
    return Bytes()
        .u32(0x02014b50).u16(20).u16(20).u16(0).u16(method).u16(0x6B6D).u16(0x5A3C).u32(0xDEADBEEF)
        .u32(compressedSize).u32(uncompressedSize).u16(uint16_t(name.size())).u16(uint16_t(extra.size()))
        .u16(0).u16(disk).u16(0).u32(0).u32(offset).text(name).append(extra).bytes();
}

// Collects log lines for the lifetime of one scope. The sink is shared by the whole process, so
// two captures must not overlap: the inner one would take the lines and then leave no sink for the
// outer.
struct LogCapture {
    LogCapture() {
        // The sink holds this object's address, so a capture must stay where it was built and not
        // be copied or moved.
        ZipLog::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    // Drops the sink before lines is destroyed; otherwise the next log call would write into a
    // dead vector.
    ~LogCapture() { ZipLog::setSink({}); }
    std::vector<std::string> lines;
};

}  // namespace

TEST(SplitData, ReadsRunAcrossSegmentsAndStopAtTheirEnds) {
    // Four segments of 4, 3, 0 and 1 bytes; the empty one checks that a read steps over it.
    SplitData data = SplitData::fromBuffers({{'A', 'B', 'C', 'D'}, {'E', 'F', 'G'}, {}, {'H'}});
    SplitDataPosition position{0, 2};
    ArchiveResult<std::vector<uint8_t>> across = data.read(position, 4);
    ASSERT_TRUE(across.ok());
    EXPECT_EQ(across.value(), (std::vector<uint8_t>{'C', 'D', 'E', 'F'}));
    // Two bytes come from segment 0 and two from segment 1, so the position ends at offset 2 of
    // segment 1.
    EXPECT_EQ(position, (SplitDataPosition{1, 2}));

    // Ending exactly at a segment's end leaves the position there ...
    position = {0, 0};
    ASSERT_TRUE(data.read(position, 4).ok());
    EXPECT_EQ(position, (SplitDataPosition{0, 4}));
    // ... and the next read goes on in the next segment, over empty ones.
    position = {1, 0};
    ArchiveResult<std::vector<uint8_t>> overEmpty = data.read(position, 4);
    ASSERT_TRUE(overEmpty.ok());
    EXPECT_EQ(overEmpty.value(), (std::vector<uint8_t>{'E', 'F', 'G', 'H'}));
    EXPECT_EQ(position, (SplitDataPosition{3, 1}));
    // Segments before the position count in full: 4 + 3 + 0, plus offset 1 in the last, makes 8.
    EXPECT_EQ(data.linearOffset(position), 8);

    const std::pair<SplitDataPosition, int64_t> failing[] = {
        {{0, 5}, 0},               // starts beyond its segment
        {{1, 1}, 4},               // needs bytes beyond the last segment
        {{0, 0}, int64_t(1) << 62},  // a size no archive has: refused before allocating
    };
    for (const auto& [start, count] : failing) {
        SCOPED_TRACE(count);
        // read() moves the position it is given, so each case works on a copy that can be compared
        // with the start afterwards.
        SplitDataPosition at = start;
        ArchiveResult<std::vector<uint8_t>> read = data.read(at, count);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), FileError::endOfFileReached);
        // A failed read must leave the position alone, even when part of the range was available,
        // as in the second case.
        EXPECT_EQ(at, start);
    }
    SplitDataPosition missing{7, 0};
    // An index with no segment behind it is a different error from an offset beyond an existing
    // segment, which gave endOfFileReached above.
    EXPECT_EQ(data.read(missing, 1).error(), FileError::segmentMissing);
}

TEST(EndOfCentralDirectoryRecord, SearchFindsTheRecordWhateverItsComment) {
    std::vector<uint8_t> plain = Bytes().text("leading bytes").append(endRecord(0, "")).bytes();
    SplitData noComment = SplitData::fromBuffers({plain});
    // The text is 13 bytes and the record 22, so the expected offset is 35 - 22 = 13.
    EXPECT_EQ(findEndOfCentralDirectoryRecord(noComment).value(), int64_t(plain.size()) - 22);

    // 65535 is the most a 16-bit comment length can hold, so this record lies as far from the end
    // as one can: 22 + 65535 = 65557 bytes, starting at offset 3. A search that looks back any
    // less would miss it.
    const std::string longest(65535, 'c');
    std::vector<uint8_t> withComment = Bytes().text("xyz").append(endRecord(65535, longest)).bytes();
    SplitData longComment = SplitData::fromBuffers({withComment});
    EXPECT_EQ(findEndOfCentralDirectoryRecord(longComment).value(), int64_t(withComment.size()) - 65557);
    SplitDataPosition position{0, int64_t(withComment.size()) - 65557};
    ArchiveResult<EndOfCentralDirectoryRecord> record = EndOfCentralDirectoryRecord::read(longComment, position);
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record.value().comment.size(), 65535u);

    // One byte fewer than the fixed part, so no record can fit at any offset.
    SplitData tooShort = SplitData::fromBuffers({std::vector<uint8_t>(21, 0)});
    EXPECT_EQ(findEndOfCentralDirectoryRecord(tooShort).error(), ZipError::endOfCentralDirectoryRecordMissing);
    // Every byte matches the first byte of the signature, but the whole signature never appears.
    SplitData noSignature = SplitData::fromBuffers({std::vector<uint8_t>(100, 'P')});
    EXPECT_EQ(findEndOfCentralDirectoryRecord(noSignature).error(), ZipError::endOfCentralDirectoryRecordMissing);
}

TEST(EndOfCentralDirectoryRecord, SignatureInsideTheCommentDoesNotHideTheRecord) {
    // The comment holds the signature with a length that does not end the
    // segment: the real record (lower down) is the one that fits.
    const std::string comment = std::string("see PK\x05\x06", 8) + "and more text after it";
    // The record is 22 + 30 = 52 bytes, and the signature in the comment sits at 22 + 4 = 26. Read
    // as a record there, its length field would be the letters "te" at offset 46, or 25972, while
    // only 4 bytes follow.
    std::vector<uint8_t> bytes = endRecord(uint16_t(comment.size()), comment);
    SplitData data = SplitData::fromBuffers({bytes});
    ArchiveResult<std::vector<int64_t>> candidates = endOfCentralDirectoryRecordCandidates(data);
    ASSERT_TRUE(candidates.ok());
    // Both places are reported, the false one too, because 26 + 22 fixed bytes still fit within
    // 52.
    EXPECT_EQ(candidates.value(), (std::vector<int64_t>{0, 26}));

    // A record whose length runs short of the end is refused as such.
    std::vector<uint8_t> trailing = endRecord(0, "");
    trailing.push_back('!');
    SplitData withTrailing = SplitData::fromBuffers({trailing});
    // The search still gives an offset here although one byte follows the record; it is read()
    // that compares the comment length with the end of the data.
    SplitDataPosition position{0, findEndOfCentralDirectoryRecord(withTrailing).value()};
    EXPECT_EQ(EndOfCentralDirectoryRecord::read(withTrailing, position).error(), ZipError::unexpectedBytes);
    // One whose comment runs past the end is incomplete.
    SplitData overrun = SplitData::fromBuffers({endRecord(10, "abc")});
    position = {0, 0};
    EXPECT_EQ(EndOfCentralDirectoryRecord::read(overrun, position).error(), ZipError::incomplete);
}

TEST(ExtensibleDataReader, AreasAndFieldSizes) {
    // One area and what reading it should give: either an error, or the number of Zip64 fields
    // returned. Unknown fields are not counted there but show up as log lines.
    struct Case {
        const char* name;
        std::vector<uint8_t> area;
        int64_t declaredLength;
        std::optional<ArchiveError> error;
        size_t fields;
        size_t logLines;
    };
    // A field is a 4-byte header plus its data, so "unknown then zip64" declares (4 + 1) + (4 + 8)
    // = 17 bytes. A Zip64 field holds at most 28 bytes (three 8-byte values and a 4-byte one),
    // which is why 32 is refused. The last case declares 4 of its 6 bytes: the header fits, its
    // data does not.
    const std::vector<Case> cases = {
        {"empty", {}, 0, std::nullopt, 0, 0},
        {"three bytes", {1, 0, 0}, 3, ZipError::invalidExtraField, 0, 0},
        {"unknown field of 5", Bytes().u16(0x5455).u16(5).text("abcde").bytes(), 9, std::nullopt, 0, 1},
        {"zip64 of 8", Bytes().u16(1).u16(8).u64(7).bytes(), 12, std::nullopt, 1, 0},
        {"zip64 of 28", Bytes().u16(1).u16(28).u64(1).u64(2).u64(3).u32(4).bytes(), 32, std::nullopt, 1, 0},
        {"zip64 of 32", Bytes().u16(1).u16(32).u64(1).u64(2).u64(3).u64(4).bytes(), 36, ZipError::invalidExtraField, 0,
         0},
        {"unknown then zip64", Bytes().u16(0x7875).u16(1).text("x").u16(1).u16(8).u64(9).bytes(), 17, std::nullopt, 1,
         1},
        {"field runs past the area", Bytes().u16(0x7875).u16(2).text("xy").bytes(), 4, ZipError::invalidExtraField, 0,
         1},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Made anew for each case, so the count below holds only that case's lines.
        LogCapture log;
        std::vector<uint8_t> bytes = testCase.area;
        // With data present after the area, a field that overruns can be caught only by the
        // declared length and not by running out of bytes.
        bytes.resize(bytes.size() + 16, 0);  // bytes that follow the area
        SplitData data = SplitData::fromBuffers({bytes});
        SplitDataPosition position;
        ArchiveResult<std::vector<Zip64ExtendedInformationExtraField>> fields =
            ExtensibleDataReader::readExtensibleData(data, position, testCase.declaredLength);
        if (testCase.error) {
            ASSERT_FALSE(fields.ok());
            EXPECT_EQ(fields.error(), *testCase.error);
        } else {
            ASSERT_TRUE(fields.ok()) << fields.error();
            EXPECT_EQ(fields.value().size(), testCase.fields);
            // Success must use up exactly the declared length, without touching the padding.
            EXPECT_EQ(position.offset, testCase.declaredLength);
        }
        // Checked for failing cases too: the field that runs past its area is logged as unknown
        // before the error is returned.
        EXPECT_EQ(log.lines.size(), testCase.logLines);
        // Converted to std::string because comparing two char pointers would compare addresses.
        if (testCase.logLines == 1 && std::string(testCase.name) == "unknown field of 5") {
            EXPECT_EQ(log.lines[0], "Unknown extensible data field with header ID 0x5455 and size of 5 bytes");
        }
    }
}

TEST(Zip64ExtendedInformationExtraField, HoldsOnlyTheSaturatedValuesInOrder) {
    // Twenty bytes: two 8-byte values and one 4-byte value.
    const Zip64ExtendedInformationExtraField field(Bytes().u64(111).u64(222).u32(3).bytes());
    // Compressed size and offset saturated: the first value is the
    // compressed size, the second the offset (not the uncompressed size).
    Zip64ExtendedInformationExtraField::Saturation saturation;
    saturation.compressedSize = true;
    saturation.localHeaderOffset = true;
    const auto values = field.values(saturation);
    EXPECT_FALSE(values.uncompressedSize);
    EXPECT_EQ(values.compressedSize, 111u);
    EXPECT_EQ(values.localHeaderOffset, 222u);
    EXPECT_FALSE(values.diskStartNumber);

    Zip64ExtendedInformationExtraField::Saturation all{true, true, true, true};
    // With everything saturated the same bytes mean something else: 111 and 222 become the two
    // sizes, and the 4 bytes left are too few for an 8-byte offset.
    const auto partial = field.values(all);
    EXPECT_EQ(partial.uncompressedSize, 111u);
    EXPECT_EQ(partial.compressedSize, 222u);
    EXPECT_FALSE(partial.localHeaderOffset);  // the data ends first
}

TEST(CentralDirectoryFileHeader, ReadsFieldsAndBuildsTheEntry) {
    // The uncompressed size comes first. 4'000'000'000 would fit in 32 bits; it is the 0xFFFFFFFF
    // in the header, not the size of the value, that makes the reader take it from here.
    const std::vector<uint8_t> zip64 = Bytes().u16(1).u16(16).u64(5'000'000'000).u64(4'000'000'000).bytes();
    SplitData data = SplitData::fromBuffers({centralHeader(8, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1234, zip64)});
    SplitDataPosition position;
    ArchiveResult<CentralDirectoryFileHeader> header = CentralDirectoryFileHeader::read(data, position);
    ASSERT_TRUE(header.ok()) << header.error();
    // 46 fixed bytes, 5 for the name, and an extra area of 4 + 16.
    EXPECT_EQ(header.value().size(), 46 + 5 + 20);
    EXPECT_EQ(position.offset, header.value().size());
    ArchiveResult<FileEntry> entry = FileEntry::make(header.value());
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(entry.value().filename(), "a.txt");
    EXPECT_EQ(entry.value().uncompressedSize(), 5'000'000'000);
    EXPECT_EQ(entry.value().compressedSize(), 4'000'000'000);
    // Not saturated, so it comes straight from the header even though a Zip64 field is present.
    EXPECT_EQ(entry.value().localHeaderOffset(), 1234);
    EXPECT_EQ(entry.value().checksum(), 0xDEADBEEFu);
    EXPECT_EQ(entry.value().compressionMethod(), CompressionMethod::deflated);
    using namespace std::chrono;
    // Time 0x6B6D splits into 13, 27 and 13 two-second units, giving 13:27:26. Date 0x5A3C splits
    // into 45 years after 1980, month 1 and day 28.
    EXPECT_EQ(entry.value().lastModification(),
              sys_days(2025y / January / 28) + hours(13) + minutes(27) + seconds(26));

    // The same header with room for one size only.
    SplitData short8 = SplitData::fromBuffers(
        {centralHeader(8, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, Bytes().u16(1).u16(8).u64(5).bytes())});
    position = {};
    ArchiveResult<CentralDirectoryFileHeader> shortHeader = CentralDirectoryFileHeader::read(short8, position);
    ASSERT_TRUE(shortHeader.ok());
    // The header reads well; the error comes when the entry is built. The only value goes to the
    // uncompressed size, leaving none for the compressed size.
    EXPECT_EQ(FileEntry::make(shortHeader.value()).error(), ZipError::missingZip64ExtendedInformation);

    // Saturated values with no Zip64 field at all.
    SplitData none = SplitData::fromBuffers({centralHeader(0, 10, 10, 0xFFFF, 0, {})});
    position = {};
    // Only the disk number is saturated here (0xFFFF, as it is a 16-bit field), and that alone
    // calls for the Zip64 field.
    EXPECT_EQ(FileEntry::make(CentralDirectoryFileHeader::read(none, position).value()).error(),
              ZipError::missingZip64ExtendedInformation);

    // A 64-bit value beyond the signed range is refused.
    SplitData huge = SplitData::fromBuffers(
        {centralHeader(0, 10, 0xFFFFFFFF, 0, 0, Bytes().u16(1).u16(8).u64(uint64_t(1) << 63).bytes())});
    position = {};
    // 2^63 is one more than an int64_t can hold, and FileEntry compares its sizes as signed
    // values.
    EXPECT_EQ(FileEntry::make(CentralDirectoryFileHeader::read(huge, position).value()).error(),
              ZipError::valueOutOfRange);
}

TEST(CentralDirectoryFileHeader, RefusesUnknownMethodsAndLogsOversizedHeaders) {
    SplitData method7 = SplitData::fromBuffers({centralHeader(7, 1, 1, 0, 0, {})});
    SplitDataPosition position;
    // An unknown method is refused while the header is read, before any entry is built.
    EXPECT_EQ(CentralDirectoryFileHeader::read(method7, position).error(), ArchiveError::unknownCompressionMethod(7));
    EXPECT_EQ(ArchiveError::unknownCompressionMethod(7).description(), "ZipError.unknownCompressionMethod(7)");

    LogCapture log;
    // 46 + 65490 = 65536, one byte over the recommended maximum.
    SplitData oversized = SplitData::fromBuffers({centralHeader(0, 1, 1, 0, 0, {}, std::string(65490, 'n'))});
    position = {};
    // Too long is only worth a log line; the header must still be accepted.
    ASSERT_TRUE(CentralDirectoryFileHeader::read(oversized, position).ok());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
              "File header in central directory is 65536 bytes long and exceeds recommended max. size of 65535 bytes.");

    // Cut short inside the header: incomplete.
    std::vector<uint8_t> cut = centralHeader(0, 1, 1, 0, 0, {});
    // Cuts into the 46 fixed bytes, before the local header offset at byte 42.
    cut.resize(40);
    SplitData truncated = SplitData::fromBuffers({cut});
    position = {};
    EXPECT_EQ(CentralDirectoryFileHeader::read(truncated, position).error(), ZipError::incomplete);
}

TEST(CompressionMethod, RawValuesRoundTrip) {
    int known = 0;
    for (int raw = 0; raw < 256; ++raw) {
        const std::optional<CompressionMethod> method = compressionMethodFromRawValue(uint16_t(raw));
        if (method) {
            ++known;
            EXPECT_EQ(int(*method), raw);
        }
    }
    // Pins the number of known methods below 256, so adding or removing one in the enum means
    // changing this count as well.
    EXPECT_EQ(known, 16);
    // Gaps between or just after known values, which must not map to a neighbour.
    for (uint16_t raw : {7, 11, 99})
        EXPECT_FALSE(compressionMethodFromRawValue(raw));
    EXPECT_EQ(compressionMethodFromRawValue(98), CompressionMethod::ppmdVersionIRev1);
}

TEST(FileEntry, DatesAndNames) {
    // Each refused sequence breaks a different rule: C0 80 spends two bytes on U+0000, ED A0 80
    // would decode to U+D800, and F4 90 80 80 to U+110000, one past the last code point.
    const std::pair<std::vector<uint8_t>, bool> names[] = {
        {{'a', 'b'}, true},
        {{0xE5, 0x90, 0x8D}, true},          // 名
        {{0xFF, 0xFE}, false},               // never valid
        {{0xC0, 0x80}, false},               // overlong NUL
        {{0xED, 0xA0, 0x80}, false},         // a surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false},   // above U+10FFFF
        {{0xE5, 0x90}, false},               // cut short
    };
    for (const auto& [bytes, valid] : names)
        EXPECT_EQ(FileEntry::isValidUtf8(bytes), valid);
}
