// The chunked byte reader and the CRC under the GZIP decoder: reads that stop
// at a chunk's end and resume with the next, and the checksum they feed.

#include "archive/BufferedReader.h"
#include "archive/CRC.h"
#include "archive/UnsafeReadingBuffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumo;

namespace {

// Exercises the checksum alone first, then the reader that feeds it. A BufferedReader outlives the
// chunks and holds the byte order, the checksum and the bytes of an unfinished field, while an
// UnsafeReadingBuffer wraps one chunk and draws on that reader. When a chunk ends inside a field,
// the read fails with notEnoughData and the same read has to be repeated on a buffer over the next
// chunk. This helper gives the CRC-32 of a whole byte vector in one go, as the reference for
// checksums built up piecemeal.
uint32_t crc32Of(const std::vector<uint8_t>& bytes) {
    CRC<uint32_t> crc = CRC<uint32_t>::crc32();
    crc.update(bytes.data(), bytes.size());
    return crc.value();
}

}  // namespace

TEST(CRC, Crc32MatchesTheCheckValue) {
    const std::string digits = "123456789";
    EXPECT_EQ(crc32Of({digits.begin(), digits.end()}), 0xCBF43926u);
    EXPECT_EQ(crc32Of({}), 0u);
    // Fed in pieces, the register ends the same as fed at once.
    CRC<uint32_t> pieces = CRC<uint32_t>::crc32();
    pieces.update(reinterpret_cast<const uint8_t*>(digits.data()), 4);
    CRC<uint32_t> copy = pieces;  // copies share the table and go on independently
    pieces.update(reinterpret_cast<const uint8_t*>(digits.data()) + 4, 5);
    EXPECT_EQ(pieces.value(), 0xCBF43926u);
    // The copy was taken after "1234" and must not have seen the later five digits.
    EXPECT_NE(copy.value(), pieces.value());
}

TEST(CRC, TableFollowsThePolynomial) {
    CRC<uint32_t> crc = CRC<uint32_t>::crc32();
    EXPECT_EQ(crc.lookupTable()[0], 0u);
    EXPECT_EQ(crc.lookupTable()[1], 0x77073096u);
    EXPECT_EQ(crc.lookupTable()[255], 0x2D02EF8Du);
    // CRC-16/ARC (reversed 0xA001, seed 0) over the same digits is 0xBB3D.
    CRC<uint16_t> arc(0xA001, 0);
    // The length of 9 leaves out the literal's closing zero byte. After the update seed() gives
    // the running register, not the 0 it was constructed with.
    arc.update(reinterpret_cast<const uint8_t*>("123456789"), 9);
    EXPECT_EQ(arc.seed(), 0xBB3D);
}

TEST(UnsafeReadingBuffer, IntegersFollowTheByteOrder) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04};
    for (bool littleEndian : {true, false}) {
        SCOPED_TRACE(littleEndian);
        BufferedReader reader(littleEndian);
        UnsafeReadingBuffer buffer(bytes, 4, reader);
        ArchiveResult<uint32_t> value = buffer.readInteger<uint32_t>();
        ASSERT_TRUE(value.ok());
        EXPECT_EQ(value.value(), littleEndian ? 0x04030201u : 0x01020304u);
        EXPECT_EQ(buffer.count(), 0);
    }
    // Successive reads move on through the chunk: the 16-bit read takes 01 02, so the 8-bit read
    // finds 03.
    BufferedReader reader(true);
    UnsafeReadingBuffer buffer(bytes, 4, reader);
    EXPECT_EQ(buffer.readInteger<uint16_t>().value(), 0x0201);
    EXPECT_EQ(buffer.readInteger<uint8_t>().value(), 0x03);
}

TEST(UnsafeReadingBuffer, FieldSplitOverChunksResumesWithTheNextChunk) {
    BufferedReader reader(true);
    const uint8_t first[] = {0x01, 0x02, 0x03};
    UnsafeReadingBuffer firstBuffer(first, 3, reader);
    // Four bytes are wanted and three are there. The failed read still uses up the chunk: its
    // bytes move into the reader, which is why the buffer's count drops to 0.
    ArchiveResult<uint32_t> missing = firstBuffer.readInteger<uint32_t>();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), BufferedReaderError::notEnoughData);
    EXPECT_EQ(reader.bufferedData(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(firstBuffer.count(), 0);

    const uint8_t second[] = {0x04, 0x05};
    UnsafeReadingBuffer secondBuffer(second, 2, reader);
    // Asking for the same type again joins the three held bytes with 04 from the new chunk. The
    // reader's store must be empty afterwards, or those bytes would turn up again in the next
    // field.
    ArchiveResult<uint32_t> value = secondBuffer.readInteger<uint32_t>();
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value.value(), 0x04030201u);
    EXPECT_EQ(secondBuffer.count(), 1);  // exactly one byte of the new chunk used
    EXPECT_TRUE(reader.bufferedData().empty());
    EXPECT_EQ(secondBuffer.readInteger<uint8_t>().value(), 0x05);
}

TEST(UnsafeReadingBuffer, ChecksumSeesTheSameBytesWhereverTheChunksEnd) {
    const std::vector<uint8_t> stream = {'a', 'b', 'c', 0, 0x10, 0x20, 0x30, 0x40, 'x', 'y', 0, 0x7F};
    // Plays a decoder that reads four fields from chunks of a given size. The reader and `step`
    // live outside the chunk loop: the first keeps the bytes of a split field, the second
    // remembers which field to ask for again.
    auto readAll = [&](size_t chunkSize) {
        BufferedReader reader(true);
        reader.setChecksum(CRC<uint32_t>::crc32());
        std::vector<std::string> fields;
        int step = 0;
        for (size_t at = 0; at < stream.size(); at += chunkSize) {
            // The last chunk may be short: 12 bytes in chunks of 5 come as 5, 5 and 2.
            UnsafeReadingBuffer buffer(stream.data() + at, int64_t(std::min(chunkSize, stream.size() - at)), reader);
            for (;;) {
                std::string field;
                bool ok = true;
                if (step == 0 || step == 2) {
                    // The argument's type picks the overload: a uint8_t is a delimiter to read up
                    // to, an int64_t is a number of bytes. Dropping the cast would change or blur
                    // the choice.
                    ArchiveResult<std::vector<uint8_t>> text = buffer.readData(uint8_t(0));
                    ok = text.ok();
                    if (ok)
                        field.assign(text.value().begin(), text.value().end());
                } else if (step == 1) {
                    ArchiveResult<uint32_t> value = buffer.readInteger<uint32_t>();
                    ok = value.ok();
                    if (ok)
                        field = std::to_string(value.value());
                } else if (step == 3) {
                    ArchiveResult<std::vector<uint8_t>> rest = buffer.readData(int64_t(1));
                    ok = rest.ok();
                    if (ok)
                        field = std::to_string(rest.value()[0]);
                } else {
                    break;
                }
                // The chunk ran out, so `step` stays put and the next chunk retries this field.
                if (!ok)
                    break;
                fields.push_back(field);
                ++step;
            }
        }
        return std::make_pair(fields, reader.checksum()->value());
    };
    const auto whole = readAll(stream.size());
    // The bytes 10 20 30 40 read in little-endian order give 0x40302010. Two delimited texts, the
    // integer and one last byte use up all 12 bytes of the stream.
    EXPECT_EQ(whole.first, (std::vector<std::string>{"abc", std::to_string(0x40302010u), "xy", "127"}));
    // The checksum covers the zero delimiters too, although they are left out of the returned
    // fields.
    EXPECT_EQ(whole.second, crc32Of(stream));
    // Size 1 splits at each byte, while 5 leaves the integer with just its first byte in the first
    // chunk. Fields and checksum must come out the same each time.
    for (size_t chunk : {1, 2, 3, 5, 7}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(readAll(chunk), whole);
    }
}

TEST(UnsafeReadingBuffer, DelimitedAndEmptyReads) {
    BufferedReader reader(true);
    const uint8_t bytes[] = {'a', 'b', 'c', 0, 'd'};
    UnsafeReadingBuffer buffer(bytes, 5, reader);
    // A count of zero succeeds and uses up nothing, so the count below is still 5.
    ArchiveResult<std::vector<uint8_t>> empty = buffer.readData(int64_t(0));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().empty());
    EXPECT_EQ(buffer.count(), 5);
    ArchiveResult<std::vector<uint8_t>> text = buffer.readData(uint8_t(0));
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(buffer.count(), 1);  // four bytes consumed, the zero among them

    // No delimiter in the chunk: the whole rest is carried over.
    ArchiveResult<std::vector<uint8_t>> unfinished = buffer.readData(uint8_t(0));
    EXPECT_EQ(unfinished.error(), BufferedReaderError::notEnoughData);
    EXPECT_EQ(reader.bufferedData(), (std::vector<uint8_t>{'d'}));
    const uint8_t next[] = {0};
    UnsafeReadingBuffer nextBuffer(next, 1, reader);
    // The held "d" is put in front of the new chunk, whose one byte is the delimiter, and that
    // delimiter is dropped from the result.
    EXPECT_EQ(nextBuffer.readData(uint8_t(0)).value(), (std::vector<uint8_t>{'d'}));

    // A delimiter at the very first place gives an empty field.
    BufferedReader other(true);
    UnsafeReadingBuffer leading(next, 1, other);
    EXPECT_TRUE(leading.readData(uint8_t(0)).value().empty());
}

TEST(UnsafeReadingBuffer, HugeCountIsRefusedWithoutAllocating) {
    BufferedReader reader(true);
    const uint8_t bytes[] = {1, 2};
    UnsafeReadingBuffer buffer(bytes, 2, reader);
    // 2^60 bytes can't be had from memory, so reserving the requested count up front would fail
    // here. The request has to be measured against what the chunk holds, and the two bytes there
    // are still carried over.
    EXPECT_EQ(buffer.readData(int64_t(1) << 60).error(), BufferedReaderError::notEnoughData);
    EXPECT_EQ(reader.bufferedData().size(), 2u);
}
