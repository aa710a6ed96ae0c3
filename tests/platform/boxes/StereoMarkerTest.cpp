// The stereo stamp of packed movies: the 'st3d' box on its own, and
// StereoMarker putting it into real movies (QuickTime and MPEG-4, index
// first or last) without disturbing anything else, or leaving the file as
// it was when it cannot.

#include "support/MovieProbe.h"
#include "boxes/St3dBox.h"
#include "boxes/StereoMarker.h"
#include "support/StereoSourceMovies.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>

namespace {

using namespace lumo;
using test::StereoLayout;

// Stream buffer iterators copy raw bytes with no whitespace skipped, and binary mode keeps line
// ends as they are, so two results can be compared for byte equality. A path that cannot be opened
// gives an empty vector, not an error.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(St3dBox, RoundTripsEveryStereoMode) {
    const St3dBox::StereoMode modes[] = {St3dBox::StereoMode::Monoscopic, St3dBox::StereoMode::TopBottom,
                                         St3dBox::StereoMode::LeftRight, St3dBox::StereoMode::Custom,
                                         St3dBox::StereoMode::RightLeft};
    for (St3dBox::StereoMode mode : modes) {
        std::vector<uint8_t> bytes;
        St3dBox(mode).write(bytes);
        ASSERT_EQ(bytes.size(), 13u);
        // Four bytes of big-endian size, four of type, four of version and flags and one of mode:
        // 4 + 4 + 4 + 1 = 13.
        EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 13, 's', 't', '3', 'd', 0, 0, 0, 0, uint8_t(mode)}));
        // parse takes the payload without the 8-byte size and type header, so 5 of the 13 bytes go
        // in.
        auto parsed = St3dBox::parse(std::span(bytes).subspan(8));
        ASSERT_TRUE(parsed.ok()) << parsed.error().description;
        EXPECT_EQ(parsed.value().stereoMode(), mode);
        std::vector<uint8_t> again;
        parsed.value().write(again);
        EXPECT_EQ(again, bytes);
    }
    EXPECT_EQ(St3dBox(St3dBox::StereoMode::LeftRight).dump(1), "  st3d size=13 stereo_mode=2 (left-right)\n");
}

TEST(St3dBox, RefusesDamagedPayloads) {
    // Each payload fails for its own reason: nothing at all, no mode byte after the version and
    // flags, a version of 1 before a valid mode, and a mode of 9 that the enum values above do not
    // include.
    const std::vector<std::vector<uint8_t>> payloads = {{}, {0, 0, 0, 0}, {1, 0, 0, 0, 2}, {0, 0, 0, 0, 9}};
    for (const auto& payload : payloads)
        EXPECT_FALSE(St3dBox::parse(payload).ok()) << payload.size() << " bytes";
}

class StereoMarkerTest : public ::testing::Test {
protected:
    // A packed movie from the x265 and ffmpeg tools.
    std::string packedMovie(const std::string& name, bool faststart) {
        const std::string path = m_directory.file(name);
        test::SourceMovieOptions options;
        options.frameCount = 10;
        options.faststart = faststart;
        // A failure here is recorded but does not end the test, and the path is returned either
        // way. Callers that need a good movie must check it themselves, as the probe before
        // stamping does.
        EXPECT_EQ(test::makeSourceMovie(path, StereoLayout::HalfSideBySide, options), "");
        return path;
    }
    std::string file(const std::string& name) const { return m_directory.file(name); }
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared with a fixed list.
        for (const auto& entry : std::filesystem::directory_iterator(m_directory.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    // GoogleTest builds a new fixture for each test, so the folder listings at the end of one test
    // cannot contain files of another.
    test::TemporaryDirectory m_directory;
};

TEST_F(StereoMarkerTest, StampsTheVideoTrackAndKeepsEverythingElse) {
    struct Case {
        const char* name;
        bool faststart;
    };
    // With the index first, any growth of it moves the media data behind it, and the chunk
    // offsets, which count from the start of the file, must move too. With the index last the
    // media data can stay put. The frame comparison below would show offsets left behind.
    for (const Case c : {Case{"index-last.mov", false}, Case{"index-first.MP4", true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = packedMovie(c.name, c.faststart);
        // The stamp is written to the same path, so the probe and the decoded frames must be taken
        // before it.
        const test::MovieProbe before = test::probeMovie(path);
        ASSERT_TRUE(before.ok());
        const auto framesBefore = test::decodeAllViews(path);

        StereoMarker marker;
        marker.setInPath(path);
        marker.setStereoMode(StereoMarker::kStereoModeSideBySide);
        ASSERT_TRUE(StereoMarker::injectMetadata(marker));
        auto st3d = test::readBox(path, "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/st3d");
        ASSERT_TRUE(st3d);
        // readBox gives the payload only: four bytes of version and flags, then mode 2, the value
        // the dump above calls left-right.
        EXPECT_EQ(*st3d, (std::vector<uint8_t>{0, 0, 0, 0, 2}));
        const test::MovieProbe after = test::probeMovie(path);
        ASSERT_TRUE(after.ok()) << after.error;
        ASSERT_TRUE(after.firstStream("video")->stereo);
        EXPECT_EQ(after.firstStream("video")->stereo->type, "side by side");
        EXPECT_EQ(after.firstStream("video")->frameCount, before.firstStream("video")->frameCount);
        EXPECT_EQ(after.firstStream("audio")->frameCount, before.firstStream("audio")->frameCount);
        const auto framesAfter = test::decodeAllViews(path);
        // The sizes are asserted first because the loop uses one index for both lists.
        ASSERT_EQ(framesAfter.size(), framesBefore.size());
        ASSERT_EQ(framesAfter.at(0).size(), framesBefore.at(0).size());
        for (size_t i = 0; i < framesAfter.at(0).size(); ++i)
            EXPECT_EQ(framesAfter.at(0)[i].bgra, framesBefore.at(0)[i].bgra) << "frame " << i << " is untouched";

        // A second stamp replaces the first.
        marker.setStereoMode(StereoMarker::kStereoModeOverUnder);
        ASSERT_TRUE(marker.inject().ok());
        // Counting the boxes matters here: a stamp that added a second st3d beside the old one
        // would give 2.
        EXPECT_EQ(test::readBoxes(path, "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/st3d").size(), 1u);
        EXPECT_EQ(test::probeMovie(path).firstStream("video")->stereo->type, "top and bottom");
    }
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"index-first.MP4", "index-last.mov"}))
        << "no work files are left";
}

TEST_F(StereoMarkerTest, AFailedStampLeavesTheFileAsItWas) {
    const std::string movie = packedMovie("movie.mov", false);
    std::ofstream(file("notes.mov")) << "not a movie";
    const std::string wav = file("tone.wav");
    test::writeToneWav(wav, 0.5, 0.1, 44100);
    const std::string soundOnly = file("sound-only.mov");
    ASSERT_EQ(std::system(("'" + test::defaultFfmpegPath() + "' -v error -y -i '" + wav + "' -c:a aac '" + soundOnly + "'").c_str()), 0);
    const std::string cut = file("cut.mov");
    std::filesystem::copy_file(movie, cut);
    // The movie was made with its index last, so losing the final 40 bytes damages the index and
    // leaves the media data in front of it whole.
    std::filesystem::resize_file(cut, std::filesystem::file_size(movie) - 40);  // the index ends short

    struct Case {
        const char* what;
        std::string path;
        int mode;
        ErrorKind kind;
    };
    // The bad mode is paired with a good movie, and the other rows use valid modes, so each row
    // has one thing wrong. Only the absent file is an Io error; a folder counts as invalid input.
    const Case cases[] = {
        {"a stereo mode other than 1 or 2", movie, 3, ErrorKind::InvalidInput},
        {"no file", file("absent.mov"), 2, ErrorKind::Io},
        {"not a movie", file("notes.mov"), 2, ErrorKind::InvalidInput},
        {"no video track", soundOnly, 2, ErrorKind::InvalidInput},
        {"a damaged movie", cut, 2, ErrorKind::InvalidInput},
        {"a folder", file(""), 1, ErrorKind::InvalidInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The absent file and the folder are not regular files, so they have no bytes to compare.
        // The other four cases are read before and after.
        const bool existed = std::filesystem::is_regular_file(c.path);
        const auto before = existed ? fileBytes(c.path) : std::vector<uint8_t>{};
        StereoMarker marker;
        marker.setInPath(c.path);
        marker.setStereoMode(c.mode);
        const Status stamped = marker.inject();
        ASSERT_FALSE(stamped.ok());
        EXPECT_EQ(stamped.error().kind, c.kind) << stamped.error().description;
        // The static call must refuse as well. The bytes are compared after both attempts, so
        // neither may have touched the file.
        EXPECT_FALSE(StereoMarker::injectMetadata(marker));
        if (existed)
            EXPECT_EQ(fileBytes(c.path), before) << "the file is unchanged";
    }
    // The list also shows that the refused stamp did not create absent.mov.
    EXPECT_EQ(filesInFolder(),
              (std::vector<std::string>{"cut.mov", "movie.mov", "notes.mov", "sound-only.mov", "tone.wav"}))
        << "no work files are left";
}

}  // namespace
