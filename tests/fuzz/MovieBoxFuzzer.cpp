// libFuzzer target for the movie box editors, on a real scratch file: each
// input is a movie that the tagc user-data editor and then the st3d stamper
// edit. An accepted edit must leave a file whose top-level boxes walk to its
// exact end, with one movie box that carries the edit; a refused one must
// leave the file byte for byte as it was, and no work file behind.

#include "boxes/MovieAtom.h"
#include "boxes/QuickTimeUserData.h"
#include "boxes/StereoMarker.h"
#include "boxes/TagcBox.h"
#include "media/FourCC.h"
#include "support/TopLevelBoxWalk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace lumo;

namespace {

// Both written by the fuzz target and looked for by carriesTag, so the two cannot drift apart.
constexpr const char* kCharacteristic = "public.contains-stereo-multiview-video";
// Set once in LLVMFuzzerInitialize and shared by all runs in this process.
std::filesystem::path g_folder;

// Aborting is what makes libFuzzer report the input as a crash. It also skips atexit handlers, so
// the scratch folder stays behind with the movie in it.
void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const uint8_t* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
}

// The caller must have checked that count bytes exist at this offset; count may be at most 8. The
// bytes 00 00 00 56 give 86.
uint64_t bigEndian(const std::vector<uint8_t>& bytes, size_t at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[at + size_t(i)];
    return value;
}

// The one movie box of a file whose top-level boxes walk to its exact end.
std::optional<MovieAtom> theMovieBox(const std::vector<uint8_t>& bytes, const MovieAtom::ParseRules& rules) {
    const auto boxes = test::walkTopLevelBoxes(bytes);
    if (!boxes)
        return std::nullopt;
    std::optional<std::pair<size_t, size_t>> movie;
    for (const test::TopLevelBox& box : *boxes) {
        if (box.type != "moov")
            continue;
        // A second movie box makes the answer ambiguous, so it counts as a failure just like none
        // at all.
        if (movie)
            return std::nullopt;
        movie = {box.offset, box.size};
    }
    if (!movie)
        return std::nullopt;
    // The span covers the whole box, so the parsed list holds the movie box itself as its first
    // element.
    auto parsed = MovieAtom::parseList(std::span(bytes).subspan(movie->first, movie->second), rules, 0, "moov");
    if (!parsed.ok())
        return std::nullopt;
    return std::move(parsed.value().front());
}

// Gives the first track whose handler is video, or null. The pointer leads into moov.children, so
// it is good only while moov lives and its children stay put.
MovieAtom* videoTrack(MovieAtom& moov) {
    for (MovieAtom& trak : moov.children)
        if (trak.type == fourcc("trak") && trak.handlerType() == fourcc("vide"))
            return &trak;
    return nullptr;
}

bool carriesTag(const std::vector<uint8_t>& bytes) {
    // udta is listed here, unlike in carriesStamp, because its children are searched below.
    const MovieAtom::ParseRules rules{{fourcc("moov"), fourcc("trak"), fourcc("mdia"), fourcc("udta")}, false,
                                      {fourcc("udta")}, 8};
    auto moov = theMovieBox(bytes, rules);
    MovieAtom* trak = moov ? videoTrack(*moov) : nullptr;
    MovieAtom* udta = trak ? trak->findChild(fourcc("udta")) : nullptr;
    if (!udta)
        return false;
    // The input may already hold other tags or broken ones, so those are passed over until one
    // matches.
    for (const MovieAtom& child : udta->children) {
        if (child.type != TagcBox::kType)
            continue;
        auto tag = TagcBox::parse(child.payload);
        if (tag.ok() && tag.value().characteristic() == kCharacteristic)
            return true;
    }
    return false;
}

bool carriesStamp(const std::vector<uint8_t>& bytes, uint8_t mode) {
    const MovieAtom::ParseRules rules{
        {fourcc("moov"), fourcc("trak"), fourcc("mdia"), fourcc("minf"), fourcc("stbl")}, true, {}, 8};
    auto moov = theMovieBox(bytes, rules);
    // Each step hands a null on to the next, so a missing box anywhere ends in a null stsd.
    MovieAtom* trak = moov ? videoTrack(*moov) : nullptr;
    MovieAtom* mdia = trak ? trak->findChild(fourcc("mdia")) : nullptr;
    MovieAtom* minf = mdia ? mdia->findChild(fourcc("minf")) : nullptr;
    MovieAtom* stbl = minf ? minf->findChild(fourcc("stbl")) : nullptr;
    MovieAtom* stsd = stbl ? stbl->findChild(fourcc("stsd")) : nullptr;
    // version and flags, entry count, the first entry's header and its 78 bytes of fields.
    if (!stsd || stsd->payload.size() < 8 + 8 + 78)
        return false;
    const std::vector<uint8_t>& payload = stsd->payload;
    const uint64_t entrySize = bigEndian(payload, 8, 4);
    // The entry starts at byte 8 of the payload and must end within it. The lower bound of 86 also
    // keeps the subtraction below from wrapping: an entry of 100 bytes leaves 14 for its child
    // boxes, from byte 94 to 108.
    if (entrySize < 8 + 78 || entrySize > payload.size() - 8)
        return false;
    auto children = MovieAtom::parseList(std::span(payload).subspan(8 + 8 + 78, size_t(entrySize) - 8 - 78), rules,
                                         uint32_t(bigEndian(payload, 12, 4)), "entry");
    if (!children.ok())
        return false;
    for (const MovieAtom& child : children.value())
        if (child.type == fourcc("st3d"))
            return child.payload == std::vector<uint8_t>{0, 0, 0, 0, mode};
    // The first st3d decides: four zero bytes of version and flags, then the mode.
    return false;
}

bool onlyTheMovieInTheFolder() {
    auto entries = std::filesystem::directory_iterator(g_folder);
    // The movie itself is the one entry allowed.
    return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)) == 1;
}

void removeFolder() {
    std::error_code ignored;
    // The error_code overload does not throw, which matters in an exit handler, where an exception
    // would end the process.
    std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer.
    if (!mkdtemp(pattern.data()))
        fail("no scratch folder");
    g_folder = pattern;
    // Registered after g_folder was constructed, so the handler runs before that global is
    // destroyed.
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string path = (g_folder / "movie.mov").string();
    // The same path is rewritten on every run, so nothing carries over from the previous input.
    writeAll(path, bytes, size);

    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open the scratch movie");
    QuickTimeUserData userData;
    userData.addTaggedCharacteristic(kCharacteristic);
    const Status tagged = userData.writeInto(fd, path);
    close(fd);
    // Read back by path rather than through the descriptor, so the check sees whatever now stands
    // under that name.
    const std::vector<uint8_t> afterTags = readAll(path);
    if (tagged.ok() && !carriesTag(afterTags))
        fail("the user-data editor reported success, but the file does not walk or lacks the tag");
    if (!tagged.ok() && afterTags != std::vector<uint8_t>(bytes, bytes + size))
        fail("the user-data editor refused the file but changed it");

    StereoMarker marker;
    marker.setInPath(path);
    // The parity of the input size picks the mode, so the fuzzer reaches both.
    const int mode = size % 2 == 0 ? StereoMarker::kStereoModeSideBySide : StereoMarker::kStereoModeOverUnder;
    marker.setStereoMode(mode);
    // Runs even when the first editor refused; it then works on the untouched input.
    const Status stamped = marker.inject();
    const std::vector<uint8_t> afterStamp = readAll(path);
    if (stamped.ok() && !carriesStamp(afterStamp, uint8_t(mode)))
        fail("the stamper reported success, but the file does not walk or lacks the stamp");
    // The tag can be expected only if the first edit was accepted.
    if (stamped.ok() && tagged.ok() && !carriesTag(afterStamp))
        fail("the stamper lost the tag");
    // Compared with the file as the first editor left it, not with the raw input.
    if (!stamped.ok() && afterStamp != afterTags)
        fail("the stamper refused the file but changed it");
    if (!onlyTheMovieInTheFolder())
        fail("a work file was left behind");
    return 0;
}
