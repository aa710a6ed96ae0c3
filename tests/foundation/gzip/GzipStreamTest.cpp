// The GZIP stream decoder over files made by gzip(1) and by Python, fed in
// chunks of every size, and over damaged members.

#include "foundation/zip/ArchiveFixtures.h"
#include "gzip/GzipStream.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace lumo;
using namespace lumo::test;

namespace {

// The script writes its files into the directory given as its argument. The fixed seed makes the
// payload the same on each run: repeated text that compresses well, then 50000 random bytes that
// hardly do. member() builds a GZIP member field by field, and its arguments override single
// fields, so a damaged file differs from a good one in just the intended places. The window size
// -15 asks zlib for raw deflate data without its own header and checksum, which is what a GZIP
// member contains. The header checksum is the low 16 bits of a CRC-32 over the header so far.
const char* const kMakeGzipFixtures = R"PY(
import gzip, random, struct, sys, zlib
d = sys.argv[1]
random.seed(7)
payload = b"The quick brown fox jumps over the lazy dog. " * 2000 + bytes(random.getrandbits(8) for _ in range(50000))
second = b"second member " * 500
open(f"{d}/payload.bin", "wb").write(payload)
open(f"{d}/second.bin", "wb").write(second)

def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()

def member(data, flags=0, mtime=0, xfl=0, os_=3, extra=None, name=None, comment=None, hcrc=None, cm=8,
           body=None, crc=None, isize=None):
    h = struct.pack("<BBBBIBB", 0x1F, 0x8B, cm, flags, mtime, xfl, os_)
    if extra is not None: h += struct.pack("<H", len(extra)) + extra
    if name is not None: h += name + b"\0"
    if comment is not None: h += comment + b"\0"
    if flags & 2: h += struct.pack("<H", (zlib.crc32(h) & 0xFFFF) if hcrc is None else hcrc)
    body = deflate(data) if body is None else body
    crc = zlib.crc32(data) if crc is None else crc
    isize = (len(data) & 0xFFFFFFFF) if isize is None else isize
    return h + body + struct.pack("<II", crc, isize)

def write(name, data): open(f"{d}/{name}", "wb").write(data)

with open(f"{d}/python-named.gz", "wb") as f:
    with gzip.GzipFile(filename="café.txt", mode="wb", fileobj=f, mtime=1700000000) as g:
        g.write(payload)
write("minimal.gz", member(payload))
write("empty.gz", member(b""))
write("all-fields.gz", member(payload, flags=0x02 | 0x04 | 0x08 | 0x10, mtime=1234567890, os_=255,
                              extra=b"AB\x02\x00xy", name="résumé".encode("latin-1"), comment=b"made for the test"))
write("multi-member.gz", gzip.compress(payload, mtime=0) + gzip.compress(second, mtime=0))
write("wrong-header-crc.gz", member(payload, flags=0x02, hcrc=0x1234))
write("os-14.gz", member(payload, os_=14))
write("method-7.gz", member(payload, cm=7))
write("size-off-by-one.gz", member(payload, isize=len(payload) + 1))
write("crc-and-size-off.gz", member(payload, crc=zlib.crc32(payload) ^ 1, isize=len(payload) + 1))
write("damaged-body.gz", member(payload, body=b"\x07" + deflate(payload)[1:]))
write("short-footer.gz", member(b"", body=b"\x03\x00")[:-3])
write("trailing-garbage.gz", member(payload) + b"garbage")
)PY";

// What one run leaves behind. After an error the output holds the pieces decoded before it, and
// the header fields are filled in as well, so tests can look at a failed stream.
struct Decoded {
    std::vector<uint8_t> output;
    std::optional<ArchiveError> error;
    std::optional<std::string> fileName;
    std::optional<std::chrono::sys_seconds> modificationDate;
    GzipHeader header;
};

// Feeds `input` in chunks of `chunkSize` bytes (the whole at once for 0).
Decoded decode(const std::vector<uint8_t>& input, size_t chunkSize) {
    Decoded decoded;
    ArchiveResult<std::unique_ptr<GzipStream>> made = GzipStream::make();
    EXPECT_TRUE(made.ok());
    // The stream belongs to `made`, so this reference is good until the function returns.
    GzipStream& stream = *made.value();
    const size_t step = chunkSize == 0 ? std::max<size_t>(input.size(), 1) : chunkSize;
    size_t at = 0;
    // The body runs once even for an empty input. That call, with no bytes and the final flag set,
    // is what lets the decoder report an empty file as truncated.
    do {
        const size_t count = std::min(step, input.size() - at);
        // True for the piece that reaches the end: ten bytes in chunks of seven arrive as 7 and
        // then 3, and the second piece is final.
        const bool isFinal = at + count == input.size();
        ArchiveResult<std::vector<uint8_t>> piece = stream.process({input.data() + at, count}, isFinal);
        if (!piece.ok()) {
            decoded.error = piece.error();
            // Leaving the loop instead of returning lets the header fields below be read after a
            // failure too.
            break;
        }
        decoded.output.insert(decoded.output.end(), piece.value().begin(), piece.value().end());
        at += count;
    } while (at < input.size());
    decoded.fileName = stream.fileName();
    decoded.modificationDate = stream.modificationDate();
    decoded.header = stream.fileHeader();
    return decoded;
}

// The fixtures are made once for the whole suite, as they need Python and the gzip tool. The tests
// only read the files.
class GzipStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_directory = new TemporaryDirectory();
        // The script has to run first, because it writes the payload.bin that gzip compresses
        // next. A failed ASSERT leaves the function, so gzip is not started without its input.
        ASSERT_TRUE(runPython(s_directory->path().string(), kMakeGzipFixtures));
        // gzip(1) keeps the name and time of the file it compresses.
        ASSERT_TRUE(runTool("gzip", {"-k", "-9", "payload.bin"}, QString::fromStdString(s_directory->path())));
    }
    static void TearDownTestSuite() {
        delete s_directory;
        s_directory = nullptr;
    }
    static std::vector<uint8_t> fixture(const std::string& name) { return readBytes(s_directory->file(name)); }

    // Static because SetUpTestSuite runs before a test object exists. Each test gets its own
    // fixture object, but they share this directory.
    static TemporaryDirectory* s_directory;
};

TemporaryDirectory* GzipStreamTest::s_directory = nullptr;

}  // namespace

TEST_F(GzipStreamTest, ToolOutputDecodesTheSameInAnyChunking) {
    const std::vector<uint8_t> payload = fixture("payload.bin");
    // A file with two members decodes to their contents joined in file order, so the expected
    // bytes are built the same way.
    std::vector<uint8_t> both = payload;
    const std::vector<uint8_t> second = fixture("second.bin");
    both.insert(both.end(), second.begin(), second.end());
    const std::pair<const char*, const std::vector<uint8_t>*> cases[] = {
        {"payload.bin.gz", &payload}, {"python-named.gz", &payload}, {"minimal.gz", &payload},
        {"all-fields.gz", &payload},  {"multi-member.gz", &both},
    };
    for (const auto& [name, expected] : cases) {
        const std::vector<uint8_t> file = fixture(name);
        // The run over the whole file serves as the reference for the header fields, while the
        // output is compared with the known payload.
        const Decoded whole = decode(file, 0);
        // One byte per call splits each field wider than a byte across calls, and seven makes the
        // calls end at shifting places in the header, body and footer. Zero stands for the whole
        // file.
        for (size_t chunk : {size_t(0), size_t(1), size_t(7), size_t(4096)}) {
            SCOPED_TRACE(std::string(name) + " in chunks of " + std::to_string(chunk));
            const Decoded decoded = chunk == 0 ? whole : decode(file, chunk);
            // Checked first, since a failed run would make the comparisons below meaningless. The
            // message dereferences the optional just when it holds an error.
            ASSERT_FALSE(decoded.error) << *decoded.error;
            EXPECT_TRUE(decoded.output == *expected);
            EXPECT_EQ(decoded.fileName, whole.fileName);
            EXPECT_EQ(decoded.modificationDate, whole.modificationDate);
            EXPECT_EQ(decoded.header.extraFields(), whole.header.extraFields());
            EXPECT_EQ(decoded.header.fileComment(), whole.header.fileComment());
        }
    }
    // A member without data still has a header, a short deflate body and a footer, and here they
    // arrive byte by byte.
    const Decoded empty = decode(fixture("empty.gz"), 1);
    EXPECT_FALSE(empty.error);
    EXPECT_TRUE(empty.output.empty());
}

TEST_F(GzipStreamTest, HeaderFieldsAreRead) {
    const Decoded minimal = decode(fixture("minimal.gz"), 0);
    // A stored time of 0 comes out as the epoch itself, not as an empty optional, unlike the
    // missing name below.
    EXPECT_EQ(minimal.modificationDate, std::chrono::sys_seconds{});
    EXPECT_FALSE(minimal.fileName);
    EXPECT_EQ(minimal.header.operatingSystem(), GzipOperatingSystem::unix);
    EXPECT_EQ(minimal.header.compressionMethod(), GzipCompressionMethod::deflate);
    // Without the header checksum flag there is no stored checksum to return.
    EXPECT_FALSE(minimal.header.headerChecksum());

    const Decoded python = decode(fixture("python-named.gz"), 3);
    EXPECT_EQ(python.fileName, "café.txt");  // FNAME is Latin-1: é arrives as one byte
    EXPECT_EQ(python.modificationDate, std::chrono::sys_seconds(std::chrono::seconds(1700000000)));

    // This name was written by the gzip tool, so the reader is not checked against the script's
    // headers alone.
    EXPECT_EQ(decode(fixture("payload.bin.gz"), 0).fileName, "payload.bin");

    const Decoded all = decode(fixture("all-fields.gz"), 1);
    EXPECT_EQ(all.fileName, "résumé");
    EXPECT_EQ(all.header.fileComment(), "made for the test");
    // The script wrote these six bytes as one subfield: the two id characters, a little-endian
    // length of 2, and two bytes of data. They come back as they are, with the id and length
    // included.
    EXPECT_EQ(all.header.extraFields(), (std::vector<uint8_t>{'A', 'B', 2, 0, 'x', 'y'}));
    EXPECT_EQ(all.header.extraFieldsLength(), 6);
    // The script stored 255 here, which the format sets aside for an unknown system.
    EXPECT_EQ(all.header.operatingSystem(), GzipOperatingSystem::unknown);
    EXPECT_TRUE(all.header.headerChecksum());
    EXPECT_TRUE(all.header.isHederChecksumValid());
    EXPECT_TRUE(all.header.isComplete());
    // 0x02 | 0x04 | 0x08 | 0x10 is 0x1E: header checksum, extra field, name and comment.
    EXPECT_EQ(all.header.flags()->rawValue(), 0x1E);
}

TEST_F(GzipStreamTest, DamagedMembersFailWithTheirError) {
    // ArchiveError can hold an error from either enum. A body starting with 0x07 announces the
    // reserved deflate block type 3, so decompression itself fails and the error is a
    // CompressionError. size-off-by-one.gz has a correct CRC and therefore gets as far as the size
    // comparison. short-footer.gz ends after five of the eight footer bytes. Bytes after a
    // complete member are taken as the start of another, so the text garbage fails at the
    // signature.
    const std::pair<const char*, ArchiveError> cases[] = {
        {"wrong-header-crc.gz", GzipError::invalidHeaderChecksum},
        {"os-14.gz", GzipError::invalidOperatingSystem},
        {"method-7.gz", GzipError::invalidCompressionMethod},
        {"size-off-by-one.gz", GzipError::invalidUncompressedFileSize},
        // The CRC is compared before the size.
        {"crc-and-size-off.gz", GzipError::invalidDataChecksum},
        {"damaged-body.gz", CompressionError::processingError},
        {"short-footer.gz", GzipError::invalidFooter},
        {"trailing-garbage.gz", GzipError::wrongSignature},
    };
    for (const auto& [name, expected] : cases) {
        // The error must not depend on how the bytes are split, so the same one is expected for
        // each chunk size.
        for (size_t chunk : {size_t(0), size_t(1), size_t(5)}) {
            SCOPED_TRACE(std::string(name) + " in chunks of " + std::to_string(chunk));
            const Decoded decoded = decode(fixture(name), chunk);
            ASSERT_TRUE(decoded.error);
            EXPECT_EQ(*decoded.error, expected);
        }
    }
    // The header can still be examined after the failure and says which check it did not pass.
    const Decoded wrongCrc = decode(fixture("wrong-header-crc.gz"), 0);
    EXPECT_FALSE(wrongCrc.header.isHederChecksumValid());
}

TEST_F(GzipStreamTest, TruncatedFilesFailAtTheLastChunk) {
    const std::vector<uint8_t> file = fixture("minimal.gz");
    // The header of minimal.gz is exactly 10 bytes long, as it has no optional fields. The lengths
    // stop before the file starts, inside the signature, one byte short of the header, right after
    // it, early in the body, halfway, and one byte short of the footer. They share one error,
    // whichever part is cut off.
    for (size_t length : {size_t(0), size_t(1), size_t(9), size_t(10), size_t(12), file.size() / 2, file.size() - 1}) {
        SCOPED_TRACE(length);
        const Decoded decoded = decode({file.begin(), file.begin() + std::ptrdiff_t(length)}, 0);
        ASSERT_TRUE(decoded.error);
        EXPECT_EQ(*decoded.error, GzipError::invalidFooter);
    }
}

TEST_F(GzipStreamTest, SignatureIsJudgedOnceTwoBytesHaveArrived) {
    ArchiveResult<std::unique_ptr<GzipStream>> made = GzipStream::make();
    ASSERT_TRUE(made.ok());
    // 0x1E is already wrong, since a member starts with 0x1F, but a single byte gives an empty
    // result and no error. The verdict comes with the next call.
    const uint8_t first[] = {0x1E};
    ArchiveResult<std::vector<uint8_t>> firstResult = made.value()->process(first, false);
    ASSERT_TRUE(firstResult.ok());
    EXPECT_TRUE(firstResult.value().empty());
    const uint8_t second[] = {0x8B, 0x08};
    ArchiveResult<std::vector<uint8_t>> secondResult = made.value()->process(second, false);
    ASSERT_FALSE(secondResult.ok());
    EXPECT_EQ(secondResult.error(), GzipError::wrongSignature);
    // The stream stays failed.
    EXPECT_EQ(made.value()->process(second, true).error(), GzipError::wrongSignature);
}

TEST_F(GzipStreamTest, FooterIsCheckedWhereTheDeflateStreamEnds) {
    // The body ends before the last call: the footer arrives on its own and
    // a damaged one is reported as soon as it is complete.
    std::vector<uint8_t> file = fixture("size-off-by-one.gz");
    ArchiveResult<std::unique_ptr<GzipStream>> made = GzipStream::make();
    ASSERT_TRUE(made.ok());
    // The footer is eight bytes: the CRC-32 and the uncompressed size, four bytes each.
    const size_t bodyEnd = file.size() - 8;
    ASSERT_TRUE(made.value()->process({file.data(), bodyEnd}, false).ok());
    // This counts the bytes really produced, so it matches the payload although the footer claims
    // one more.
    EXPECT_EQ(made.value()->uncompressedDataSize(), int64_t(fixture("payload.bin").size()));
    // The body is fully decoded here, yet a member counts as completed only once its footer has
    // been checked.
    EXPECT_EQ(made.value()->completedMembers(), 0);
    // The final flag stays false, so the error has to come from the complete footer and not from
    // the end of the input.
    ArchiveResult<std::vector<uint8_t>> footer = made.value()->process({file.data() + bodyEnd, 8}, false);
    ASSERT_FALSE(footer.ok());
    EXPECT_EQ(footer.error(), GzipError::invalidUncompressedFileSize);
}
