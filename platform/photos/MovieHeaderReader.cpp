#include "photos/MovieHeaderReader.h"

#include "media/RegularFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace lumo {
namespace {

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

Error invalid(const std::string& what) { return Error{ErrorKind::InvalidInput, "PhotoLibrary", 0, what}; }

// Reads `out` whole from `offset`; false when the file ends first or fails.
bool readAt(int fd, uint64_t offset, std::span<uint8_t> out) {
    return readFileAt(fd, out.data(), out.size(), offset) == out.size();
}

// One box inside a buffer: its type and payload.
struct Box {
    char type[5] = {};
    std::span<const uint8_t> payload;
};

// The boxes directly inside `bytes`; stops at the first malformed one.
std::vector<Box> children(std::span<const uint8_t> bytes) {
    std::vector<Box> boxes;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        uint64_t size = be32(bytes.data() + at);
        size_t header = 8;
        if (size == 1) {
            if (at + 16 > bytes.size())
                break;
            size = be64(bytes.data() + at + 8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < header || size > bytes.size() - at)
            break;
        Box box;
        std::memcpy(box.type, bytes.data() + at + 4, 4);
        box.payload = bytes.subspan(at + header, size_t(size) - header);
        boxes.push_back(box);
        at += size_t(size);
    }
    return boxes;
}

const Box* find(const std::vector<Box>& boxes, const char* type) {
    for (const Box& box : boxes)
        if (std::memcmp(box.type, type, 4) == 0)
            return &box;
    return nullptr;
}

// The number of layers a video parameter set announces (its
// vps_max_layers_minus1 + 1), from an hvcC configuration's arrays.
int hevcLayerCount(std::span<const uint8_t> hvcC) {
    if (hvcC.size() < 23)
        return 0;
    const uint8_t arrays = hvcC[22];
    size_t at = 23;
    for (uint8_t array = 0; array < arrays; ++array) {
        if (at + 3 > hvcC.size())
            return 0;
        const uint8_t nalType = hvcC[at] & 0x3F;
        const uint32_t count = be16(hvcC.data() + at + 1);
        at += 3;
        for (uint32_t n = 0; n < count; ++n) {
            if (at + 2 > hvcC.size())
                return 0;
            const uint32_t length = be16(hvcC.data() + at);
            at += 2;
            if (at + length > hvcC.size())
                return 0;
            // NAL header (2 bytes), then id (4 bits), two flags, max_layers_minus1 (6 bits).
            if (nalType == 32 && length >= 4) {
                const uint8_t* vps = hvcC.data() + at + 2;
                return ((vps[0] & 0x03) << 4 | vps[1] >> 4) + 1;
            }
            at += length;
        }
    }
    return 0;
}

void readTrack(std::span<const uint8_t> trak, MovieHeader& header) {
    const auto boxes = children(trak);
    const Box* mdia = find(boxes, "mdia");
    if (!mdia)
        return;
    const auto media = children(mdia->payload);
    const Box* hdlr = find(media, "hdlr");
    if (!hdlr || hdlr->payload.size() < 12 || std::memcmp(hdlr->payload.data() + 8, "vide", 4) != 0)
        return;
    bool first = !header.hasVideo;
    header.hasVideo = true;
    if (first) {
        if (const Box* tkhd = find(boxes, "tkhd"); tkhd && tkhd->payload.size() >= 84) {
            const size_t sizeAt = tkhd->payload[0] == 1 ? 88 : 76;
            if (tkhd->payload.size() >= sizeAt + 8) {
                header.width = int(be32(tkhd->payload.data() + sizeAt) >> 16);
                header.height = int(be32(tkhd->payload.data() + sizeAt + 4) >> 16);
            }
        }
    }
    const Box* minf = find(media, "minf");
    const auto information = minf ? children(minf->payload) : std::vector<Box>{};
    const Box* stbl = find(information, "stbl");
    const auto table = stbl ? children(stbl->payload) : std::vector<Box>{};
    const Box* stsd = find(table, "stsd");
    if (!stsd || stsd->payload.size() < 8)
        return;
    // Full box header and entry count, then the sample entries; a visual
    // entry's fixed fields take 78 bytes before its own boxes.
    for (const Box& entry : children(stsd->payload.subspan(8))) {
        if (entry.payload.size() < 78)
            continue;
        const auto inside = children(entry.payload.subspan(78));
        if (find(inside, "lhvC"))
            header.twoView = true;
        if (const Box* hvcC = find(inside, "hvcC"); hvcC && hevcLayerCount(hvcC->payload) >= 2)
            header.twoView = true;
    }
}

}  // namespace

Result<MovieHeader> MovieHeaderReader::read(const std::string& path) {
    // Never blocks on a special file (a FIFO under a movie's name).
    struct stat info {};
    Result<RegularFile> file = RegularFile::open(path, &info);
    if (!file.ok())
        return file.error().kind == ErrorKind::InvalidInput
                   ? invalid(path + " is not a regular file")
                   : Error{ErrorKind::Io, "PhotoLibrary", file.error().code, "cannot read " + path};
    return read(file.value().descriptor(), uint64_t(std::max<off_t>(info.st_size, 0)), path);
}

Result<MovieHeader> MovieHeaderReader::read(int fd, uint64_t fileSize, const std::string& path) {
    std::vector<uint8_t> movie;
    // Every box is walked over by its size, which must take the walk forward
    // and keep it inside the file: a size that wraps the offset or runs past
    // the end ends the walk.
    uint64_t offset = 0;
    while (fileSize - offset >= 8) {
        uint8_t head[16];
        if (!readAt(fd, offset, std::span(head, 8)))
            break;
        uint64_t size = be32(head);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (fileSize - offset < 16 || !readAt(fd, offset + 8, std::span(head + 8, 8)))
                break;
            size = be64(head + 8);
            headerSize = 16;
        }
        if (size == 0 || size < headerSize)
            break;  // runs to the end, or malformed: nothing more to find
        const bool isMovie = std::memcmp(head + 4, "moov", 4) == 0;
        if (size > fileSize - offset) {
            if (isMovie)
                return invalid("the movie box of " + path + " is cut short");
            break;
        }
        if (isMovie) {
            if (size - headerSize > kMaxMovieBoxBytes)
                return invalid("the movie box of " + path + " is too large");
            movie.resize(size_t(size - headerSize));
            if (!readAt(fd, offset + headerSize, movie))
                return invalid("the movie box of " + path + " is cut short");
            break;
        }
        offset += size;
    }
    if (movie.empty())
        return invalid(path + " has no movie box");

    MovieHeader header;
    const auto boxes = children(movie);
    if (const Box* mvhd = find(boxes, "mvhd"); mvhd && mvhd->payload.size() >= 20) {
        const uint8_t* p = mvhd->payload.data();
        const bool wide = p[0] == 1 && mvhd->payload.size() >= 32;
        const uint64_t timescale = wide ? be32(p + 20) : be32(p + 12);
        const uint64_t duration = wide ? be64(p + 24) : be32(p + 16);
        if (timescale > 0)
            header.durationMs = int64_t(duration * 1000 / timescale);
    }
    for (const Box& box : boxes)
        if (std::memcmp(box.type, "trak", 4) == 0)
            readTrack(box.payload, header);
    return header;
}

}  // namespace lumo
