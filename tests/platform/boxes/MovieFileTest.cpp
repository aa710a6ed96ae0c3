// Both movie box editors (the st3d stamper and the tagc user-data editor) on
// movies whose top level is legal but unusual: a last box sized "to the end
// of the file", padding after the last box, a movie box with a 64-bit size,
// user data closed by a 32-bit zero. An accepted edit leaves a file whose
// boxes walk to its exact end with one movie box carrying the edit; a refused
// one leaves the file byte for byte as it was.

#include "boxes/MovieAtom.h"
#include "boxes/QuickTimeUserData.h"
#include "boxes/StereoMarker.h"
#include "boxes/TagcBox.h"
#include "media/FourCC.h"
#include "support/MovieProbe.h"
#include "support/StereoSourceMovies.h"
#include "support/TemporaryDirectory.h"
#include "support/TopLevelBoxWalk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace {

using namespace lumo;
using test::TopLevelBox;
using test::walkTopLevelBoxes;

constexpr const char* kMultiview = "public.contains-stereo-multiview-video";

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncation matters because the tests write several contents to the same path. Without it, a
// shorter file would keep the tail of the longer one before it.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads up to eight bytes, most significant first: 0, 0, 1, 8 gives 264. The caller must make sure
// that the range lies inside bytes.
uint64_t bigEndian(const std::vector<uint8_t>& bytes, size_t at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[at + size_t(i)];
    return value;
}

// Returns a reference into the given list. Callers that pass a temporary list have to copy the box
// in the same statement, as those below do. The first match wins, and a missing type throws, which
// GoogleTest reports as a failure.
const TopLevelBox& boxOfType(const std::vector<TopLevelBox>& boxes, const std::string& type) {
    for (const TopLevelBox& box : boxes)
        if (box.type == type)
            return box;
    throw std::runtime_error("no " + type);
}

Status addTags(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    // Failing to open is reported as Io, which keeps it apart from the InvalidInput that the
    // refusal test expects from the editor itself.
    if (fd < 0)
        return Error::make(ErrorKind::Io, "cannot open " + path);
    QuickTimeUserData userData;
    userData.addTaggedCharacteristic(kMultiview);
    // The status is stored first so that the descriptor is closed whether or not the edit
    // succeeded. It is opened and closed here, and writeInto only borrows it.
    const Status written = userData.writeInto(fd, path);
    close(fd);
    return written;
}

Status stamp(const std::string& path) {
    StereoMarker marker;
    marker.setInPath(path);
    marker.setStereoMode(StereoMarker::kStereoModeSideBySide);
    return marker.inject();
}

// Rewrites the movie box (the last box) through `edit`, keeping its header size.
void editLastMovieBox(std::vector<uint8_t>& bytes, const std::function<void(MovieAtom&)>& edit) {
    // A failed ASSERT leaves only this helper, not the test that called it. The caller has to look
    // at HasFatalFailure afterwards.
    const auto boxes = walkTopLevelBoxes(bytes);
    ASSERT_TRUE(boxes);
    const TopLevelBox moovBox = boxOfType(*boxes, "moov");
    // With the movie box last, the media data lies in front of it. The edited box can grow without
    // moving that data, and the chunk offsets stay right.
    ASSERT_EQ(moovBox.offset + moovBox.size, bytes.size()) << "the movie box is last";
    const MovieAtom::ParseRules rules{{fourcc("moov"), fourcc("trak")}, false, {}, 8};
    auto parsed = MovieAtom::parseList(std::span(bytes).subspan(moovBox.offset), rules, 0, "moov");
    ASSERT_TRUE(parsed.ok()) << parsed.error().description;
    edit(parsed.value().front());
    // Cuts the old movie box off so that the edited one is written in its place at the end.
    bytes.resize(moovBox.offset);
    parsed.value().front().write(bytes);
}

class MovieFileTest : public ::testing::Test {
protected:
    // Makes a short, small half side-by-side movie. faststart decides whether the movie box comes
    // before the media data or after it, and the cases below depend on that. An empty string from
    // makeSourceMovie means success.
    std::string packedMovie(const std::string& name, bool faststart) {
        const std::string path = m_directory.file(name);
        test::SourceMovieOptions options;
        options.frameCount = 6;
        options.eyeWidth = 128;
        options.eyeHeight = 96;
        options.faststart = faststart;
        EXPECT_EQ(test::makeSourceMovie(path, test::StereoLayout::HalfSideBySide, options), "");
        return path;
    }
    std::string file(const std::string& name) const { return m_directory.file(name); }

private:
    test::TemporaryDirectory m_directory;
};

TEST_F(MovieFileTest, EditsLeaveAFileThatWalksToItsEndWithTheEdit) {
    struct Case {
        const char* what;
        bool faststart;
        // Changes the bytes of a sound movie into the unusual but legal form that the case
        // describes.
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"a last media box sized to the end of the file", true,
         [](std::vector<uint8_t>& bytes) {
             const auto boxes = walkTopLevelBoxes(bytes);
             const TopLevelBox& last = boxes->back();
             ASSERT_NE(last.type, "moov");
             // Confirms that the box has a plain 32-bit size. With a 64-bit one this field would
             // hold 1, and zeroing it would change more than the way the size is stated.
             ASSERT_EQ(bigEndian(bytes, last.offset, 4), last.size);
             // A size of 0 says that the box runs to the end of the file. That is legal only for
             // the last one, hence the check against moov above.
             std::fill_n(bytes.begin() + ptrdiff_t(last.offset), 4, 0);
         }},
        {"padding after the last box, the movie box first", true,
         [](std::vector<uint8_t>& bytes) { bytes.insert(bytes.end(), {0, 0, 0}); }},
        {"padding after a last movie box", false,
         [](std::vector<uint8_t>& bytes) { bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0}); }},
        {"a last movie box sized to the end of the file", false,
         [](std::vector<uint8_t>& bytes) {
             const TopLevelBox moov = boxOfType(*walkTopLevelBoxes(bytes), "moov");
             std::fill_n(bytes.begin() + ptrdiff_t(moov.offset), 4, 0);
         }},
        {"a movie box with a 64-bit size", false,
         [](std::vector<uint8_t>& bytes) {
             const TopLevelBox moov = boxOfType(*walkTopLevelBoxes(bytes), "moov");
             // The 64-bit form has a 16-byte header instead of 8, so the box grows by 8. A size
             // field of 1 announces it, followed by the type and an 8-byte length. A box of 4096
             // bytes becomes 4104, and its length ends in 0, 0, 0x10, 0x08.
             const uint64_t size = moov.size + 8;
             const std::vector<uint8_t> header = {0, 0, 0, 1, 'm', 'o', 'o', 'v', 0, 0, 0, 0,
                                                  uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                                                  uint8_t(size)};
             // The old header goes out and the longer one comes in. The box is last in this case,
             // so no media data shifts.
             bytes.erase(bytes.begin() + ptrdiff_t(moov.offset), bytes.begin() + ptrdiff_t(moov.offset + 8));
             bytes.insert(bytes.begin() + ptrdiff_t(moov.offset), header.begin(), header.end());
         }},
        {"user data already tagged and closed by a 32-bit zero", false,
         [](std::vector<uint8_t>& bytes) {
             editLastMovieBox(bytes, [](MovieAtom& moov) {
                 std::vector<uint8_t> tagc;
                 TagcBox(kMultiview).write(tagc);
                 // QuickTime user data may end with a 32-bit zero, which is not a box header. An
                 // editor has to step over it instead of reading it as a box of size 0.
                 tagc.insert(tagc.end(), {0, 0, 0, 0});
                 moov.findChild(fourcc("trak"))->children.push_back(MovieAtom{fourcc("udta"), tagc, {}});
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = packedMovie("movie.mov", c.faststart);
        // Decoded before the bytes are changed, as the reference for the comparison at the end.
        const auto framesBefore = test::decodeAllViews(path);
        auto bytes = fileBytes(path);
        c.damage(bytes);
        // An ASSERT inside damage returns only from the lambda, so the test itself has to stop
        // here rather than go on with half-changed bytes.
        if (HasFatalFailure())
            return;
        writeBytes(path, bytes);

        // The tags first, then the stamp: each editor accepts what the other leaves.
        const Status tagged = addTags(path);
        ASSERT_TRUE(tagged.ok()) << tagged.error().description;
        ASSERT_TRUE(walkTopLevelBoxes(fileBytes(path))) << "the tagged file walks to its end";
        const Status stamped = stamp(path);
        ASSERT_TRUE(stamped.ok()) << stamped.error().description;

        const auto boxes = walkTopLevelBoxes(fileBytes(path));
        ASSERT_TRUE(boxes) << "the stamped file walks to its end";
        // An edit that wrote a new movie box and left the old one in place would show up here as a
        // second one.
        EXPECT_EQ(std::count_if(boxes->begin(), boxes->end(), [](const TopLevelBox& box) { return box.type == "moov"; }),
                  1);
        const auto tags = test::readBoxes(path, "moov/trak[0]/udta/tagc");
        // One of the cases starts out with this tag already present, so this also shows that
        // adding it again makes no duplicate.
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_EQ(std::string(tags[0].begin(), tags[0].end()).find(kMultiview), 0u);
        // Four zero bytes of version and flags, then the stereo mode: 2 is side by side, left eye
        // on the left.
        EXPECT_EQ(test::readBox(path, "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/st3d"),
                  (std::vector<uint8_t>{0, 0, 0, 0, 2}));
        const test::MovieProbe probe = test::probeMovie(path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        ASSERT_TRUE(probe.firstStream("video")->stereo);
        EXPECT_EQ(probe.firstStream("video")->stereo->type, "side by side");
        const auto framesAfter = test::decodeAllViews(path);
        ASSERT_EQ(framesAfter.size(), framesBefore.size());
        ASSERT_EQ(framesAfter.at(0).size(), framesBefore.at(0).size());
        // Identical pixels show that the chunk offsets still point to the samples. When the movie
        // box comes first, its growth pushes the media data back, and the offsets have to move
        // along.
        for (size_t i = 0; i < framesAfter.at(0).size(); ++i)
            EXPECT_EQ(framesAfter.at(0)[i].bgra, framesBefore.at(0)[i].bgra) << "frame " << i;
    }
}

TEST_F(MovieFileTest, RefusedFilesStayByteForByteAsTheyWere) {
    const std::string movie = packedMovie("source.mov", true);
    const auto source = fileBytes(movie);
    const TopLevelBox moov = boxOfType(*walkTopLevelBoxes(source), "moov");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        auto bytes = source;
        // The header claims 64 bytes, but only 9 are there including the header itself. Unlike the
        // short runs of zeros accepted above, this can't pass for padding.
        bytes.insert(bytes.end(), {0, 0, 0, 64, 'j', 'u', 'n', 'k', 1});
        cases.push_back({"a box header after the last box that runs past the end", bytes});
    }
    {
        auto bytes = source;
        // The copy is taken from source and not from bytes, because inserting a vector's own range
        // into itself is undefined behaviour.
        bytes.insert(bytes.end(), source.begin() + ptrdiff_t(moov.offset),
                     source.begin() + ptrdiff_t(moov.offset + moov.size));
        cases.push_back({"two movie boxes", bytes});
    }
    {
        auto bytes = source;
        // The last box still states its old size, which now reaches 9 bytes past the end of the
        // file.
        bytes.resize(bytes.size() - 9);
        cases.push_back({"a last box cut short", bytes});
    }
    {
        auto bytes = source;
        // Byte 3 is the lowest byte of the big-endian size, so flipping its last bit turns an even
        // size into the next higher number and an odd one into the next lower.
        bytes[moov.offset + 3] ^= 0x01;  // the movie box claims one byte more or less than it has
        cases.push_back({"a movie box whose children do not add up", bytes});
    }
    // The size field of 1 promises an 8-byte length after the type, but only 2 of its bytes exist,
    // so reading the length would run past the end.
    cases.push_back({"a box header cut after its 64-bit marker", {0, 0, 0, 1, 'm', 'o', 'o', 'v', 0, 0}});

    const std::string path = file("damaged.mov");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [editor, edit] : {std::pair{"tags", &addTags}, std::pair{"stamp", &stamp}}) {
            SCOPED_TRACE(editor);
            // Written anew for each editor, so that the second one starts from the damaged bytes
            // whatever the first one did.
            writeBytes(path, c.bytes);
            const Status edited = edit(path);
            ASSERT_FALSE(edited.ok());
            // The kind has to be InvalidInput: an Io error would mean that the file could not be
            // opened or written, not that its structure was refused.
            EXPECT_EQ(edited.error().kind, ErrorKind::InvalidInput) << edited.error().description;
            EXPECT_EQ(fileBytes(path), c.bytes);
        }
    }
}

}  // namespace
