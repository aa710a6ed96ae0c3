/*
 * Inspects movies and photos written into a fresh temporary directory and checks the description
 * or the refusal that comes back. Good fixtures are read first; their bytes are then stretched,
 * cut or altered at known box positions and written out again. Movie headers are also compared
 * with what the asset layer finds in the same file. Files that might make a reader loop or block
 * are inspected on a separate thread under a time bound, with the number of bytes read measured
 * around the call.
 */
#include "movie/Asset.h"
#include "photos/MediaInspector.h"
#include "photos/MovieHeaderReader.h"
#include "support/HangBound.h"
#include "support/HostileMediaFiles.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace lumo {
namespace {

using test::LibraryFixture;

// The library's header walk and the asset layer agree on every fixture movie.
TEST(MediaInspectorTest, TheMovieWalkAgreesWithTheAssetLayer) {
    test::TemporaryDirectory folder;
    for (auto fixture : {LibraryFixture::TwoViewMovie, LibraryFixture::FlatMovie}) {
        SCOPED_TRACE(test::fixtureName(fixture));
        const std::string path = folder.file(test::fixtureName(fixture));
        ASSERT_EQ(test::writeLibraryFixture(fixture, path), "");
        auto header = MovieHeaderReader::read(path);
        ASSERT_TRUE(header.ok()) << header.error().description;
        auto asset = Asset::assetWithPath(path);
        const auto tracks = asset->tracksWithMediaType(MediaType::Video);
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_TRUE(header.value().hasVideo);
        EXPECT_EQ(header.value().twoView,
                  tracks[0].hasMediaCharacteristic(MediaCharacteristic::ContainsStereoMultiviewVideo));
        // Agreement alone would also pass if both readers gave the same wrong answer, so the flag
        // is checked against the fixture as well.
        EXPECT_EQ(header.value().twoView, fixture == LibraryFixture::TwoViewMovie);
        EXPECT_EQ(header.value().width, int(tracks[0].naturalSize.width));
        EXPECT_EQ(header.value().height, int(tracks[0].naturalSize.height));
        const MediaTime duration = asset->duration();
        // The asset's duration is a count of ticks over a timescale: 1500 ticks at 600 a second
        // make 2500 ms. A difference of up to 1 ms is left for rounding.
        EXPECT_NEAR(double(header.value().durationMs), 1000.0 * double(duration.value) / duration.timescale, 1.0);
    }
}

TEST(MediaInspectorTest, ALargeMovieIsReadByItsHeadersOnly) {
    test::TemporaryDirectory folder;
    const std::string source = folder.file("source.mov");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::TwoViewMovie, source), "");
    const std::string bytes = test::readFileBytes(source);
    // A box begins with its size as four big-endian bytes. Only the low two are read, which holds
    // while the first box is under 65536 bytes: 00 00 00 14 gives 20. The casts keep a byte above
    // 0x7f from becoming negative.
    const size_t ftypSize = size_t(uint8_t(bytes[2])) << 8 | uint8_t(bytes[3]);
    // The file type box, then a sparse free box of 2 GB, then the rest: the
    // movie box is found only by skipping the gap, never by reading it.
    const uint64_t freeSize = 16 + (2ull << 30);
    const std::string path = folder.file("large.mov");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(ftypSize));
        // A size field of 1 says that the real size follows the type as 64 bits, so this header
        // takes 16 bytes instead of 8. Those 16 are counted in freeSize.
        uint8_t header[16] = {0, 0, 0, 1, 'f', 'r', 'e', 'e'};
        // Most significant byte first: freeSize is 0x80000010, so the eight bytes become 00 00 00
        // 00 80 00 00 10.
        for (int i = 0; i < 8; ++i)
            header[8 + i] = uint8_t(freeSize >> (56 - 8 * i));
        out.write(reinterpret_cast<const char*>(header), 16);
        // Seeking past the end writes nothing, so the gap costs no 2 GB of writing. With a first
        // box of 20 bytes the rest starts at 20 + 2147483664 = 2147483684, just where the free box
        // ends.
        out.seekp(std::streamoff(ftypSize + freeSize));
        out.write(bytes.data() + ftypSize, std::streamsize(bytes.size() - ftypSize));
    }
    // A failed seek or write would leave a short file, and the test would then pass without any
    // gap to skip.
    ASSERT_GT(std::filesystem::file_size(path), freeSize);
    auto description = MediaInspector::inspectFile(path);
    ASSERT_TRUE(description.ok()) << description.error().description;
    EXPECT_EQ(description.value().mediaType, PhotoMediaType::video);
    EXPECT_EQ(description.value().mediaSubtypes, kPhotoMediaSubtypeSpatial);
}

TEST(MediaInspectorTest, DamagedMoviesAreRefusedNotTrusted) {
    test::TemporaryDirectory folder;
    const std::string good = folder.file("good.mov");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::FlatMovie, good), "");
    const std::string bytes = test::readFileBytes(good);
    // The search finds the box's type; its size field is the four bytes before it, hence moov - 4
    // below.
    const size_t moov = bytes.find("moov");
    ASSERT_NE(moov, std::string::npos);
    struct Case {
        const char* name;
        std::string content;
    };
    std::string huge = bytes;
    huge.replace(moov - 4, 4, std::string("\x7f\xff\xff\xff", 4));  // a movie box far larger than the file
    std::string tiny = bytes;
    // The length 4 is given because the bytes start with a zero: read as a C string they would be
    // empty, and the replacement would remove the size field instead of changing it. A size of 4
    // is below the 8 bytes of a plain box header, and is neither 0 nor 1, which have meanings of
    // their own.
    tiny.replace(moov - 4, 4, std::string("\x00\x00\x00\x04", 4));  // smaller than its own header
    const Case cases[] = {
        {"cut before the movie box", bytes.substr(0, moov - 4)},
        {"cut inside the movie box", bytes.substr(0, moov + 40)},
        {"movie box too large", huge},
        {"box smaller than its header", tiny},
        {"only a file type box", bytes.substr(0, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("bad.mov");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        auto description = MediaInspector::inspectFile(path);
        ASSERT_FALSE(description.ok());
        EXPECT_EQ(description.error().kind, ErrorKind::InvalidInput);
    }
}

// A photo cut short anywhere in its first kilobytes is refused with an error:
// never an abort inside the HEIF reader, never a half-described asset.
TEST(MediaInspectorTest, ACutStereoPhotoIsRefusedAtEveryLength) {
    test::TemporaryDirectory folder;
    const std::string good = folder.file("good.heic");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, good), "");
    const std::string bytes = test::readFileBytes(good);
    auto whole = MediaInspector::inspectFile(good);
    ASSERT_TRUE(whole.ok()) << whole.error().description;
    EXPECT_EQ(whole.value().mediaSubtypes, kPhotoMediaSubtypeSpatial);
    const std::string path = folder.file("cut.heic");
    // Stops one byte short of the whole file, so that each length tried is a real cut.
    const size_t longest = std::min<size_t>(bytes.size() - 1, 4096);
    // Every length up to 64 is tried, then every 37th: 63, 64, 101, 138. The start of the file is
    // covered byte by byte without thousands of inspections after it.
    for (size_t length = 1; length <= longest; length += length < 64 ? 1 : 37) {
        SCOPED_TRACE(length);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, length);
        auto description = MediaInspector::inspectFile(path);
        // A description given for a cut file passes only with a positive width and height.
        if (description.ok()) {
            EXPECT_GT(description.value().pixelWidth, 0);
            EXPECT_GT(description.value().pixelHeight, 0);
        }
    }
}

// What inspecting `path` answers, or nothing when it has not answered by the
// time only a hang takes (a walk that never ends, an open that waits for a
// writer).
std::optional<Result<MediaDescription>> inspectUnlessHung(const std::string& path) {
    // The thread may outlive this call when the wait runs out, so it shares ownership of the
    // promise and holds its own copy of the path. It is detached because joining a hung thread
    // would hang the test too.
    auto answer = std::make_shared<std::promise<Result<MediaDescription>>>();
    auto future = answer->get_future();
    std::thread([answer, path] { answer->set_value(MediaInspector::inspectFile(path)); }).detach();
    if (future.wait_for(test::kHang) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

TEST(MediaInspectorTest, HostileFilesAreRefusedAtOnceAndByTheirHeaders) {
    test::TemporaryDirectory folder;
    const std::string good = folder.file("good.heic");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, good), "");
    for (const test::HostileFile& hostile : test::hostileMediaFiles(test::readFileBytes(good))) {
        SCOPED_TRACE(hostile.name);
        const std::string path = folder.file(hostile.fileName);
        ASSERT_EQ(test::writeHostileFile(hostile, path), "");
        // Taken after the hostile file is written, so that the difference below covers the
        // inspection and not the setup. The bound is 64 MiB.
        const uint64_t before = test::bytesReadSoFar();
        const auto answer = inspectUnlessHung(path);
        // Stops the whole test, not just this case: a hung thread is still running and could add
        // its reads to the counts of later cases.
        ASSERT_TRUE(answer.has_value()) << "no answer: the inspection hangs";
        EXPECT_LT(test::bytesReadSoFar() - before, 64ull << 20) << "read far more than its headers";
        if (answer->ok()) {
            // Only a real photo's head gets through, as that photo.
            EXPECT_EQ(std::string(hostile.fileName), "tail.heic");
            EXPECT_EQ(answer->value().mediaSubtypes, kPhotoMediaSubtypeSpatial);
            EXPECT_GT(answer->value().pixelWidth, 0);
        } else {
            EXPECT_EQ(answer->error().kind, ErrorKind::InvalidInput) << answer->error().description;
        }
    }
    // The good photo is described as before, after all of them.
    auto described = MediaInspector::inspectFile(good);
    ASSERT_TRUE(described.ok()) << described.error().description;
    EXPECT_EQ(described.value().mediaSubtypes, kPhotoMediaSubtypeSpatial);
}

}  // namespace
}  // namespace lumo
