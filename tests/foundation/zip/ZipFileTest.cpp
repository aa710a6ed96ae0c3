// The ZIP reader over archives made at test time by Python's zipfile and by
// Info-ZIP (stored, deflated, Zip64, split, comments, UTF-8 names,
// __MACOSX/ entries) and over hostile ones: truncated, damaged, lying about
// sizes, overlapping, compressed out of all proportion.

#include "foundation/zip/ArchiveFixtures.h"
#include "zip/EndOfCentralDirectoryRecord.h"
#include "support/TemporaryDirectory.h"
#include "zip/ZipFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace lumo;
using namespace lumo::test;

namespace {

// Builds archives with this Python script and the zip tool, then checks what ZipFile makes of
// them. Set-up runs once, and the tests open the results by file name or load their bytes and
// damage them in memory. Reading has two stages: opening parses the directory and can already
// refuse an archive, while data() extracts one entry and reports errors of its own, so the stage
// at which an error appears is part of what is tested. The script takes the output folder as its
// first argument and also writes the loose files that serve as expected contents.
const char* const kMakeZipFixtures = R"PY(
import random, struct, sys, zipfile, zlib
d = sys.argv[1]
random.seed(11)
text = b"stored text, kept as it is\n" * 50
binary = b"".join(struct.pack("<I", (i * 2654435761) & 0xFFFFFFFF) for i in range(20000))
noise = bytes(random.getrandbits(8) for _ in range(150000))
for name, data in (("text.txt", text), ("binary.bin", binary), ("noise.bin", noise)):
    open(f"{d}/{name}", "wb").write(data)

def deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()

with zipfile.ZipFile(f"{d}/python-mixed.zip", "w") as z:
    z.writestr(zipfile.ZipInfo("stored.txt", (2025, 1, 28, 13, 27, 26)), text, compress_type=zipfile.ZIP_STORED)
    z.writestr("deflated.bin", binary, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("名前/ファイル.txt", "日本語のテキスト".encode(), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("__MACOSX/._stored.txt", b"resource fork", compress_type=zipfile.ZIP_STORED)
    z.comment = "archive comment \u2713".encode()

with zipfile.ZipFile(f"{d}/empty.zip", "w") as z:
    pass

with zipfile.ZipFile(f"{d}/long-comment.zip", "w") as z:
    z.writestr("a.txt", b"a")
    z.comment = b"c" * 65535

# A comment that carries the end signature, and one that ends with a whole
# forged end record of its own.
with zipfile.ZipFile(f"{d}/signature-in-comment.zip", "w") as z:
    z.writestr("a.txt", b"real entry")
    z.comment = b"see PK\x05\x06 in here"
forged = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 0)
with zipfile.ZipFile(f"{d}/forged-record-in-comment.zip", "w") as z:
    z.writestr("a.txt", b"real entry")
    z.comment = b"note: " + forged

with zipfile.ZipFile(f"{d}/bzip2.zip", "w") as z:
    z.writestr("b.txt", text, compress_type=zipfile.ZIP_BZIP2)

import warnings
warnings.simplefilter("ignore")
with zipfile.ZipFile(f"{d}/duplicate.zip", "w") as z:
    z.writestr("same.txt", b"one")
    z.writestr("same.txt", b"two")
with zipfile.ZipFile(f"{d}/duplicate-macosx.zip", "w") as z:
    z.writestr("__MACOSX/._x", b"one")
    z.writestr("__MACOSX/._x", b"two")
    z.writestr("x", b"x")

with zipfile.ZipFile(f"{d}/bomb.zip", "w") as z:
    z.writestr("zeros.bin", bytes(30 * 1024 * 1024), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)

# Zip64 as Python writes it past its limits, with the limits lowered so
# that small files need it: 64-bit sizes, offsets and end records.
saved = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 64, 1
with zipfile.ZipFile(f"{d}/python-zip64.zip", "w") as z:
    z.writestr("text.txt", text, compress_type=zipfile.ZIP_STORED)
    z.writestr("binary.bin", binary, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("tiny.txt", b"tiny", compress_type=zipfile.ZIP_STORED)
zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved

# Archives written record by record.
def local(name, body, method, crc, csize, usize, flags=0, extra=b""):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0, crc, csize, usize,
                       len(name), len(extra)) + name + extra + body

def central(name, method, crc, csize, usize, offset, flags=0, extra=b"", disk=0):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0, crc, csize, usize,
                       len(name), len(extra), 0, disk, 0, 0, offset) + name + extra

def archive(path, items, disk=0):
    # items: (name, body, method, crc, csize, usize, central overrides...)
    data = b""
    directory = b""
    for item in items:
        name, body, method, crc, csize, usize = item[:6]
        extra = item[6] if len(item) > 6 else {}
        offset = extra.get("offset", len(data))
        if "offset" not in extra:
            data += local(name, body, method, crc, csize, usize)
        directory += central(name, extra.get("method", method), extra.get("crc", crc), extra.get("csize", csize),
                             extra.get("usize", usize), extra.get("central_offset", offset),
                             extra=extra.get("extra", b""), disk=extra.get("disk", 0))
    end = struct.pack("<IHHHHIIH", 0x06054B50, disk, disk, len(items), len(items), len(directory), len(data), 0)
    open(f"{d}/{path}", "wb").write(data + directory + end)

body = deflate(binary)
crc = zlib.crc32(binary)
n = len(binary)
archive("good-raw.zip", [(b"b.bin", body, 8, crc, len(body), n)])
archive("wrong-crc.zip", [(b"b.bin", body, 8, crc ^ 1, len(body), n)])
archive("stored-wrong-crc.zip", [(b"t.txt", text, 0, zlib.crc32(text) ^ 0x100, len(text), len(text))])
archive("size-too-small.zip", [(b"b.bin", body, 8, crc, len(body), n - 1)])
archive("size-too-large.zip", [(b"b.bin", body, 8, crc, len(body), n + 1)])
archive("stream-cut.zip", [(b"b.bin", body[: len(body) // 2], 8, crc, len(body) // 2, n)])
archive("garbage-stream.zip", [(b"b.bin", b"\x07" + body[1:], 8, crc, len(body), n)])
archive("huge-declared.zip", [(b"b.bin", body, 8, crc, len(body), 0xFFFFFFF0)])
archive("stored-sizes-differ.zip", [(b"t.txt", text, 0, zlib.crc32(text), len(text), len(text) + 5)])
archive("stored-beyond-end.zip", [(b"t.txt", text, 0, zlib.crc32(text), len(text), len(text),
                                   {"csize": 0x7FFFFFF0, "usize": 0x7FFFFFF0})])
archive("method-7.zip", [(b"m.bin", text, 7, 0, len(text), len(text))])
archive("invalid-utf8-name.zip", [(b"\xff\xfe.txt", text, 0, zlib.crc32(text), len(text), len(text))])
archive("two-invalid-utf8-names.zip", [(b"\xff.txt", text, 0, zlib.crc32(text), len(text), len(text)),
                                       (b"\xfe.txt", text, 0, zlib.crc32(text), len(text), len(text))])
archive("says-disk-1.zip", [(b"t.txt", text, 0, zlib.crc32(text), len(text), len(text))], disk=1)
# Two names for one local header, and an entry whose data covers the next
# entry's header: the shapes of overlapping "zip bombs".
archive("shared-local-header.zip", [(b"a.bin", body, 8, crc, len(body), n),
                                    (b"b.bin", body, 8, crc, len(body), n, {"offset": 0})])
first = local(b"a.bin", body, 8, crc, len(body), n)
archive("data-over-next-header.zip", [(b"a.bin", body, 8, crc, len(body), n, {"csize": len(body) + 40}),
                                      (b"b.bin", body, 8, crc, len(body), n)])
# Zip64 fields holding only the saturated values, in the format's order:
# compressed size and offset saturated, uncompressed size not.
offset_and_size = struct.pack("<HHQQ", 1, 16, len(body), 0)
archive("zip64-only-saturated.zip", [(b"b.bin", body, 8, crc, len(body), n,
                                      {"csize": 0xFFFFFFFF, "central_offset": 0xFFFFFFFF,
                                       "extra": offset_and_size})])
)PY";

// Shares one folder of fixtures among the tests of the suite, since making them means running
// several outside programs. Tests must therefore leave the files as they are; those that need
// damaged data change a copy in memory.
class ZipFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_directory = new TemporaryDirectory();
        const std::string directory = s_directory->path().string();
        // Python has to run before the zip commands, which pack the text.txt, binary.bin and
        // noise.bin it writes. Each ASSERT_TRUE ends the set-up at the first tool that fails.
        ASSERT_TRUE(runPython(directory, kMakeZipFixtures));
        const QString folder = QString::fromStdString(directory);
        // Info-ZIP: a plain archive, a split one in 64 KiB segments, an
        // encrypted one and one with forced Zip64 records.
        ASSERT_TRUE(runTool("zip", {"-q", "-X", "info.zip", "text.txt", "binary.bin"}, folder));
        // With -0 the noise is stored uncompressed, so its 150000 bytes need two full segments of
        // 65536 and a third for the remaining 18928 plus the directory. The split test counts on
        // exactly three, so changing either size means changing that test.
        ASSERT_TRUE(runTool("zip", {"-q", "-X", "-0", "-s", "64k", "split.zip", "noise.bin"}, folder));
        ASSERT_TRUE(runTool("zip", {"-q", "-X", "-P", "secret", "encrypted.zip", "text.txt"}, folder));
        ASSERT_TRUE(runTool("zip", {"-q", "-X", "-fz", "info-zip64.zip", "text.txt", "binary.bin"}, folder));
    }
    static void TearDownTestSuite() {
        delete s_directory;
        s_directory = nullptr;
    }
    // Valid only between set-up and tear-down, as the folder pointer is null outside them.
    // fileBytes and open go through here too.
    static std::string path(const std::string& name) { return s_directory->file(name); }
    static std::vector<uint8_t> fileBytes(const std::string& name) { return readBytes(path(name)); }
    static ArchiveResult<ZipFile> open(const std::string& name) { return ZipFile::openUrl(path(name)); }

    static TemporaryDirectory* s_directory;
};

TemporaryDirectory* ZipFileTest::s_directory = nullptr;

// Keeps the order in which allEntries gives the entries, and the tests compare whole lists, so
// they depend on it. The expected order is by name and not by position: "stored.txt" is written
// first in python-mixed.zip, yet "deflated.bin" is expected before it.
std::vector<std::string> namesOf(const ZipFile& archive) {
    std::vector<std::string> names;
    for (const FileEntry* entry : archive.allEntries())
        names.push_back(entry->filename());
    return names;
}

}  // namespace

TEST_F(ZipFileTest, ReadsWhatPythonWrote) {
    ArchiveResult<ZipFile> archive = open("python-mixed.zip");
    ASSERT_TRUE(archive.ok()) << archive.error();
    EXPECT_EQ(namesOf(archive.value()),
              (std::vector<std::string>{"deflated.bin", "stored.txt", "名前/ファイル.txt"}));
    EXPECT_EQ(archive.value().comment(), "archive comment \u2713");
    // The loose text.txt was written from the same Python variable as this entry, so it serves as
    // an independent copy of the expected bytes.
    EXPECT_EQ(archive.value().data("stored.txt").value(), fileBytes("text.txt"));
    EXPECT_EQ(archive.value().data("deflated.bin").value(), fileBytes("binary.bin"));
    EXPECT_EQ(archive.value().data("名前/ファイル.txt").value(), bytesOf("日本語のテキスト"));
    // The resource fork is counted but not kept.
    EXPECT_EQ(archive.value().data("__MACOSX/._stored.txt").error(), FileError::doesNotExist);
    // Looking up a missing name with the index operator gives a false value, where data() reports
    // an error.
    EXPECT_FALSE(archive.value()["__MACOSX/._stored.txt"]);

    const FileEntry& stored = archive.value().entries().at("stored.txt");
    EXPECT_EQ(stored.compressionMethod(), CompressionMethod::noCompression);
    EXPECT_EQ(archive.value().entries().at("deflated.bin").compressionMethod(), CompressionMethod::deflated);
    using namespace std::chrono;
    // ZIP's basic time field counts in steps of two seconds. The fixture's even 26 comes back
    // exactly; an odd value would not.
    EXPECT_EQ(stored.lastModification(), sys_days(2025y / January / 28) + hours(13) + minutes(27) + seconds(26));
}

TEST_F(ZipFileTest, ReadsWhatInfoZipWrote) {
    // The same expectations hold for both files: forced Zip64 records must make no difference to
    // what a caller sees.
    for (const char* name : {"info.zip", "info-zip64.zip"}) {
        SCOPED_TRACE(name);
        ArchiveResult<ZipFile> archive = open(name);
        ASSERT_TRUE(archive.ok()) << archive.error();
        EXPECT_EQ(namesOf(archive.value()), (std::vector<std::string>{"binary.bin", "text.txt"}));
        EXPECT_EQ(archive.value().data("text.txt").value(), fileBytes("text.txt"));
        EXPECT_EQ(archive.value().data("binary.bin").value(), fileBytes("binary.bin"));
        EXPECT_FALSE(archive.value().comment());
    }
}

TEST_F(ZipFileTest, ReadsZip64RecordsAndFields) {
    ArchiveResult<ZipFile> archive = open("python-zip64.zip");
    ASSERT_TRUE(archive.ok()) << archive.error();
    // The script lowers Python's limits to 64 bytes and one entry, so a text of 1350 bytes (27
    // times 50) and an archive of three entries already call for Zip64 records. This covers the
    // 64-bit paths without files of several gigabytes.
    EXPECT_EQ(archive.value().data("text.txt").value(), fileBytes("text.txt"));
    EXPECT_EQ(archive.value().data("binary.bin").value(), fileBytes("binary.bin"));
    EXPECT_EQ(archive.value().data("tiny.txt").value(), bytesOf("tiny"));

    // Only the saturated values are in the field, in the format's order.
    ArchiveResult<ZipFile> ordered = open("zip64-only-saturated.zip");
    ASSERT_TRUE(ordered.ok()) << ordered.error();
    const FileEntry& entry = ordered.value().entries().at("b.bin");
    // The extra field holds two numbers, compressed size and then offset, because the uncompressed
    // size fitted in its normal place. Reading the field as if it began with the uncompressed size
    // would give the compressed length here and shift the offset as well.
    EXPECT_EQ(entry.uncompressedSize(), int64_t(fileBytes("binary.bin").size()));
    EXPECT_EQ(entry.localHeaderOffset(), 0);
    EXPECT_EQ(ordered.value().data("b.bin").value(), fileBytes("binary.bin"));
}

TEST_F(ZipFileTest, SplitArchiveOpensFromItsSegmentsInAnyOrder) {
    for (const char* segment : {"split.z01", "split.z02", "split.zip"})
        ASSERT_TRUE(std::filesystem::exists(path(segment))) << segment;
    // Confirms that the fixture has exactly three segments, so that a change in the zip tool's
    // output shows up here and not as a puzzling reader error.
    ASSERT_FALSE(std::filesystem::exists(path("split.z03")));
    // The paths are shuffled on purpose: the reader has to order them by extension, z01, z02 and
    // then zip, which is the last segment although its extension has no number.
    ArchiveResult<ZipFile> archive = ZipFile::openUrls({path("split.z02"), path("split.zip"), path("split.z01")});
    ASSERT_TRUE(archive.ok()) << archive.error();
    EXPECT_EQ(archive.value().fileData().segmentCount(), 3);
    EXPECT_EQ(archive.value().data("noise.bin").value(), fileBytes("noise.bin"));

    // A number beyond the segments given, and upper-case extensions, are refused.
    EXPECT_EQ(ZipFile::openUrls({path("split.z03"), path("split.zip"), path("split.z01")}).error(),
              FileError::invalidSegmentFileExtension);
    // split.z03 in the check above doesn't exist on disk, yet the expected error is about the
    // extension. Names therefore have to be judged before the files are opened, or readFailed
    // would come first.
    EXPECT_EQ(ZipFile::openUrls({path("split.Z01"), path("split.zip")}).error(),
              FileError::invalidSegmentFileExtension);
    // Too few segments for the archive's disks.
    EXPECT_EQ(ZipFile::openUrls({path("split.z01"), path("split.zip")}).error(), FileError::segmentMissing);
    // The last segment holds the end record, so it can be found, but the record tells of disks
    // that were not given.
    EXPECT_EQ(ZipFile::openUrl(path("split.zip")).error(), FileError::segmentMissing);
    // More segments than the archive has disks.
    ArchiveResult<SplitData> extra = SplitData::openFiles({path("text.txt"), path("python-mixed.zip")});
    ASSERT_TRUE(extra.ok());
    EXPECT_EQ(ZipFile::openFileWrappers(std::move(extra.value())).error(), FileError::tooManySegments);
}

TEST_F(ZipFileTest, CommentsAndEmptyArchives) {
    ArchiveResult<ZipFile> empty = open("empty.zip");
    ASSERT_TRUE(empty.ok()) << empty.error();
    // An archive without entries opens successfully and must not be taken for a damaged one.
    EXPECT_TRUE(empty.value().entries().empty());

    ArchiveResult<ZipFile> longComment = open("long-comment.zip");
    ASSERT_TRUE(longComment.ok()) << longComment.error();
    // 65535 is the most that the 16-bit comment length can state. It puts the 22-byte end record
    // 65557 bytes before the end of the file, the furthest back that the search for it has to
    // reach.
    EXPECT_EQ(longComment.value().comment()->size(), 65535u);
    EXPECT_EQ(longComment.value().data("a.txt").value(), bytesOf("a"));

    // A comment carrying the end signature, even a whole forged record, does
    // not hide the archive.
    for (const char* name : {"signature-in-comment.zip", "forged-record-in-comment.zip"}) {
        SCOPED_TRACE(name);
        ArchiveResult<ZipFile> archive = open(name);
        ASSERT_TRUE(archive.ok()) << archive.error();
        // The forged record states zero entries and ends exactly at the end of the file, so a
        // search that took the last signature would open an empty archive. Reading the entry shows
        // that the real record was chosen.
        EXPECT_EQ(archive.value().data("a.txt").value(), bytesOf("real entry"));
    }
}

TEST_F(ZipFileTest, NamesMustBeUnique) {
    // The clash is reported on opening, because entries are addressed by name and a lookup could
    // not tell the two apart.
    EXPECT_EQ(open("duplicate.zip").error(), ZipError::duplicateFileName);
    ArchiveResult<ZipFile> macosx = open("duplicate-macosx.zip");
    ASSERT_TRUE(macosx.ok()) << macosx.error();
    // Two entries under __MACOSX/ share a name here without an error: such entries are left out
    // and must not count towards the uniqueness check.
    EXPECT_EQ(namesOf(macosx.value()), std::vector<std::string>{"x"});

    // A name that is not UTF-8 becomes the empty name; two such clash.
    ArchiveResult<ZipFile> invalid = open("invalid-utf8-name.zip");
    ASSERT_TRUE(invalid.ok()) << invalid.error();
    EXPECT_EQ(namesOf(invalid.value()), std::vector<std::string>{""});
    // The entry stays readable under its empty name.
    EXPECT_EQ(invalid.value().data("").value(), fileBytes("text.txt"));
    EXPECT_EQ(open("two-invalid-utf8-names.zip").error(), ZipError::duplicateFileName);
}

TEST_F(ZipFileTest, UnsupportedEntriesAreRefusedOnExtraction) {
    ArchiveResult<ZipFile> encrypted = open("encrypted.zip");
    // Opening succeeds for encrypted and bzip2 entries alike, and the refusal waits until data()
    // is called. An archive with such entries can still be listed.
    ASSERT_TRUE(encrypted.ok()) << encrypted.error();
    EXPECT_EQ(encrypted.value().data("text.txt").error(), RorivError::unsupportedEncryption);
    ArchiveResult<ZipFile> bzip2 = open("bzip2.zip");
    ASSERT_TRUE(bzip2.ok()) << bzip2.error();
    EXPECT_EQ(bzip2.value().data("b.txt").error(), RorivError::unsupportedCompression);
    // Bzip2 is a method the reader knows but doesn't extract, whereas number 7 is unknown to it,
    // so here the open itself fails. The error carries the number.
    EXPECT_EQ(open("method-7.zip").error(), ArchiveError::unknownCompressionMethod(7));
    // The end record places itself on disk 1 while a single file, disk 0, was given.
    EXPECT_EQ(open("says-disk-1.zip").error(), FileError::segmentMissing);
    EXPECT_EQ(ZipFile::openUrl(path("no-such.zip")).error(), FileError::readFailed);
    EXPECT_EQ(ZipFile::openUrl(s_directory->path()).error(), FileError::readFailed);  // a folder
}

// Extraction never returns damaged data as if it were the entry.
TEST_F(ZipFileTest, DamagedEntriesAreErrors) {
    // The intact archive comes from the same script helper as most of the cases below. Reading it
    // first shows that their errors stem from the one altered value and not from the hand-written
    // records.
    ArchiveResult<ZipFile> good = open("good-raw.zip");
    ASSERT_TRUE(good.ok()) << good.error();
    ASSERT_EQ(good.value().data("b.bin").value(), fileBytes("binary.bin"));

    // In wrong-crc.zip the stream and its length are right, so the mismatch shows only once the
    // data is complete. The two size cases are off by one: the stream yields 80000 bytes where the
    // directory says 79999 or 80001. huge-declared.zip claims 4294967280 bytes from a stream of
    // roughly 80 KB at most, which at DEFLATE's ceiling of about 1032 to 1 could give no more than
    // some 83 million.
    const std::pair<const char*, ArchiveError> cases[] = {
        {"wrong-crc.zip", ZipError::checksumMismatch},
        {"stored-wrong-crc.zip", ZipError::checksumMismatch},
        {"size-too-small.zip", ZipError::damagedEntry},
        {"size-too-large.zip", ZipError::damagedEntry},
        {"stream-cut.zip", ZipError::damagedEntry},
        {"garbage-stream.zip", ZipError::damagedEntry},
        {"stored-sizes-differ.zip", ZipError::damagedEntry},
        // Far more than DEFLATE can make of the stored bytes.
        {"huge-declared.zip", ZipError::entryTooLarge},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        ArchiveResult<ZipFile> archive = open(name);
        ASSERT_TRUE(archive.ok()) << archive.error();
        // Damage to the contents must not show on opening, and the count guards the index into
        // allEntries() below.
        ASSERT_EQ(archive.value().entries().size(), 1u);
        ArchiveResult<std::vector<uint8_t>> data = archive.value().data(archive.value().allEntries()[0]->filename());
        ASSERT_FALSE(data.ok());
        EXPECT_EQ(data.error(), expected);
    }
}

TEST_F(ZipFileTest, FlippedBytesAreCaught) {
    // Flip bytes all over the archive (a sample of them): the open may fail
    // or the extraction, but what comes out is always one of the entries
    // as written (a flipped name only renames it).
    const std::vector<uint8_t> original = fileBytes("python-mixed.zip");
    ArchiveResult<ZipFile> reference = open("python-mixed.zip");
    ASSERT_TRUE(reference.ok());
    // Holds the contents without their names, because a flipped byte in a name renames the entry
    // but leaves its data intact.
    std::vector<std::vector<uint8_t>> expected;
    for (const FileEntry* entry : reference.value().allEntries())
        expected.push_back(reference.value().data(entry->filename()).value());
    int extractionFailures = 0;
    // The step sets both the running time and the number of samples. A much larger one could leave
    // too few failures for the count at the end.
    for (size_t at = 0; at < original.size(); at += 97) {
        std::vector<uint8_t> damaged = original;
        // XOR with a value other than zero changes the byte whatever it was, so each round does
        // test a damaged archive.
        damaged[at] ^= 0x5A;
        ArchiveResult<ZipFile> archive = ZipFile::openFileWrappers(SplitData::fromBuffers({damaged}));
        if (!archive.ok())
            continue;
        for (const FileEntry* entry : archive.value().allEntries()) {
            ArchiveResult<std::vector<uint8_t>> data = archive.value().data(entry->filename());
            if (!data.ok()) {
                ++extractionFailures;
                continue;
            }
            SCOPED_TRACE("flipped byte " + std::to_string(at) + " in " + entry->filename());
            // Matching any of the original contents is enough; which one can't be asked, as the
            // name may be damaged.
            EXPECT_NE(std::find(expected.begin(), expected.end(), data.value()), expected.end());
        }
    }
    // Keeps the test from passing on nothing: if each damaged archive failed to open, the
    // comparison above would not run at all.
    EXPECT_GT(extractionFailures, 10);
}

TEST_F(ZipFileTest, TruncatedArchivesFail) {
    const std::vector<uint8_t> original = fileBytes("python-mixed.zip");
    // The full length is left out, so each round really lacks bytes. The last 19 bytes of the file
    // are the archive comment, and a step of 13 is sure to land among them: there the end record
    // is whole but its stated comment is cut short, which has to fail as well.
    for (size_t length = 0; length < original.size(); length += 13) {
        SCOPED_TRACE(length);
        ArchiveResult<ZipFile> archive = ZipFile::openFileWrappers(
            SplitData::fromBuffers({std::vector<uint8_t>(original.begin(), original.begin() + std::ptrdiff_t(length))}));
        EXPECT_FALSE(archive.ok());
    }
    // The central directory cut short inside a header.
    std::vector<uint8_t> cut = fileBytes("good-raw.zip");
    // The end record has no comment here and takes 22 bytes. The ten bytes just before it are the
    // tail of the one directory header, which shrinks from 51 bytes to 41 while the end record
    // still states the old length.
    cut.erase(cut.end() - 22 - 10, cut.end() - 22);
    EXPECT_FALSE(ZipFile::openFileWrappers(SplitData::fromBuffers({cut})).ok());
}

TEST_F(ZipFileTest, OverlappingEntriesAreRefused) {
    // Both directory entries point at offset 0, so a single stream would be extracted twice under
    // two names.
    EXPECT_EQ(open("shared-local-header.zip").error(), ZipError::overlappingEntries);
    // The first entry claims 40 bytes more than its stream has. The next local header begins right
    // after that stream, so the claim runs over it.
    EXPECT_EQ(open("data-over-next-header.zip").error(), ZipError::overlappingEntries);
    // Stored data said to run far past the central directory.
    EXPECT_EQ(open("stored-beyond-end.zip").error(), ZipError::overlappingEntries);
}

TEST_F(ZipFileTest, LimitsStopBombsBeforeTheyGrow) {
    ArchiveResult<ZipFile> bomb = open("bomb.zip");
    ASSERT_TRUE(bomb.ok()) << bomb.error();
    const FileEntry& zeros = bomb.value().entries().at("zeros.bin");
    // Checks the fixture itself: with a smaller ratio the limit of 100 used below might not be
    // what stops the extraction.
    EXPECT_GT(zeros.uncompressedSize() / zeros.compressedSize(), 500);

    // Within the default limits the entry is what was written.
    ArchiveResult<std::vector<uint8_t>> data = bomb.value().data("zeros.bin");
    ASSERT_TRUE(data.ok()) << data.error();
    EXPECT_EQ(data.value().size(), 30u * 1024 * 1024);
    EXPECT_TRUE(std::all_of(data.value().begin(), data.value().end(), [](uint8_t byte) { return byte == 0; }));

    // Each pair trips one limit alone. The first allows 1 MiB, less than the entry's 30 MiB, with
    // a ratio of 1032 that DEFLATE stays within; the second allows 1 GiB but a ratio of 100, which
    // an entry above 500 exceeds.
    for (ZipLimits limits : {ZipLimits{1 << 20, 1032}, ZipLimits{int64_t(1) << 30, 100}}) {
        // New limits apply to an archive that is already open, from the next data() call on, even
        // though the same entry was extracted before.
        bomb.value().setLimits(limits);
        EXPECT_EQ(bomb.value().data("zeros.bin").error(), ZipError::entryTooLarge);
    }
}
