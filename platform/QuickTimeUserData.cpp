/*
 * Adds tagged characteristics to the user data of one track in an existing movie file, without
 * touching the media data. Characteristics are collected first; writeInto then finds the top-level
 * movie box, loads it whole and parses it into a tree of Atoms. It adds the boxes the track lacks,
 * serializes the tree and writes it over the old box or at the end of the file. Only container
 * boxes are taken apart; the rest travel through as raw bytes. Failures come back as Status or
 * Result values, and the checks and parsing are finished before the first write.
 */
#include "QuickTimeUserData.h"

#include "TagcBox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

namespace lumo {

namespace {

// Packs four letters big-endian, as they stand in the file: "moov" becomes 0x6d6f6f76. The array
// reference accepts only four-letter literals, and the uint8_t casts stop a negative char from
// spreading sign bits over its neighbours.
constexpr uint32_t fourcc(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

constexpr uint32_t kMoov = fourcc("moov");
constexpr uint32_t kTrak = fourcc("trak");
constexpr uint32_t kMdia = fourcc("mdia");
constexpr uint32_t kHdlr = fourcc("hdlr");
constexpr uint32_t kUdta = fourcc("udta");
constexpr uint32_t kFree = fourcc("free");
// Bounds the recursion between parseAtom and parseChildren, so a crafted or damaged nesting cannot
// exhaust the stack. The movie box itself is depth 0.
constexpr int kMaxDepth = 8;

// Type codes come from the file and end up in error messages, so bytes outside printable ASCII are
// shown as '?'.
std::string typeName(uint32_t type) {
    std::string name(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = char(type >> (24 - 8 * i));
        name[size_t(i)] = (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return name;
}

// A full disk, an exhausted quota and the file size limit all become NoSpace, which lets callers
// tell them from other I/O errors. The original errno is kept as the code.
Error systemError(int error, const std::string& what) {
    const ErrorKind kind = (error == ENOSPC || error == EDQUOT || error == EFBIG) ? ErrorKind::NoSpace : ErrorKind::Io;
    return Error{kind, "posix", error, what + ": " + std::strerror(error)};
}

// Reads big-endian fields straight through; the first overrun sticks and
// every later read returns zero, so callers check ok() once.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    uint32_t u32() { return uint32_t(read(4)); }
    uint64_t u64() { return read(8); }
    std::span<const uint8_t> bytes(uint64_t count) {
        // Comparing count with what is left, rather than adding it to the position, cannot
        // overflow even for a huge 64-bit count.
        if (!m_ok || count > remaining()) {
            m_ok = false;
            return {};
        }
        auto part = m_bytes.subspan(m_position, size_t(count));
        m_position += size_t(count);
        return part;
    }
    uint64_t remaining() const { return m_bytes.size() - m_position; }
    size_t position() const { return m_position; }
    bool ok() const { return m_ok; }

private:
    uint64_t read(int count) {
        // On an overrun the part is empty, so the loop does not run and the result is zero.
        // Otherwise the bytes 00 00 01 02 give 258.
        const auto part = bytes(uint64_t(count));
        uint64_t value = 0;
        for (uint8_t byte : part)
            value = value << 8 | byte;
        return value;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_position = 0;
    bool m_ok = true;
};

// A box of the movie tree: the containers we descend into keep children,
// every other box keeps its payload untouched.
struct Atom {
    uint32_t type = 0;
    std::vector<uint8_t> payload;
    std::vector<Atom> children;
    bool isContainer = false;

    // Computed from the contents on each call, so adding a child deep in the tree corrects the
    // sizes of all its ancestors. The header takes 8 bytes, or 16 once the total no longer fits in
    // 32 bits: a 4-byte payload gives 12.
    uint64_t size() const {
        uint64_t bodySize = payload.size();
        for (const Atom& child : children)
            bodySize += child.size();
        return bodySize + 8 > 0xffffffffull ? bodySize + 16 : bodySize + 8;
    }
};

// Decides which boxes parseAtom opens. These four cover the paths that are searched or changed:
// moov/trak/mdia for the handler and moov/trak/udta for the tags.
bool isContainer(uint32_t type) {
    return type == kMoov || type == kTrak || type == kMdia || type == kUdta;
}

void putU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// Appends the box and its children depth first. The header form is chosen afresh from the size, so
// a small box that was read with a 64-bit size is written with the short header.
void writeAtom(const Atom& atom, std::vector<uint8_t>& out) {
    const uint64_t size = atom.size();
    if (size > 0xffffffffull) {
        // A 32-bit size of 1 announces that the real size follows the type as 64 bits.
        putU32(out, 1);
        putU32(out, atom.type);
        putU32(out, uint32_t(size >> 32));
        putU32(out, uint32_t(size));
    } else {
        putU32(out, uint32_t(size));
        putU32(out, atom.type);
    }
    out.insert(out.end(), atom.payload.begin(), atom.payload.end());
    for (const Atom& child : atom.children)
        writeAtom(child, out);
}

Result<std::vector<Atom>> parseChildren(std::span<const uint8_t> body, int depth, uint32_t parentType);

// One box at the cursor; `body` of a container is parsed into children.
Result<Atom> parseAtom(Cursor& cursor, int depth) {
    const size_t start = cursor.position();
    uint64_t size = cursor.u32();
    Atom atom;
    atom.type = cursor.u32();
    uint64_t headerSize = 8;
    if (size == 1) {
        size = cursor.u64();
        headerSize = 16;
    } else if (size == 0) {
        // Size 0 means the box reaches to the end of its parent.
        size = headerSize + cursor.remaining();
    }
    // The test against headerSize must come before the subtraction, which would otherwise wrap
    // around to a huge number. ok() also catches a header that was itself cut short.
    if (!cursor.ok() || size < headerSize || size - headerSize > cursor.remaining())
        return Error::make(ErrorKind::InvalidInput, "box '" + typeName(atom.type) + "' at byte " + std::to_string(start) +
                                                        " of the movie box runs past its parent");
    const auto body = cursor.bytes(size - headerSize);
    if (isContainer(atom.type)) {
        if (depth >= kMaxDepth)
            return Error::make(ErrorKind::InvalidInput, "movie box nests deeper than " + std::to_string(kMaxDepth));
        auto children = parseChildren(body, depth + 1, atom.type);
        if (!children.ok())
            return children.error();
        atom.children = std::move(children.value());
        atom.isContainer = true;
    } else {
        atom.payload.assign(body.begin(), body.end());
    }
    return atom;
}

// Reads boxes until the body is used up. The first bad child fails the whole list, so a partly
// understood movie box is never written back.
Result<std::vector<Atom>> parseChildren(std::span<const uint8_t> body, int depth, uint32_t parentType) {
    std::vector<Atom> children;
    Cursor cursor(body);
    while (cursor.remaining() > 0) {
        // User data lists may end with a 32-bit zero; we write them without it.
        if (parentType == kUdta && cursor.remaining() < 8) {
            const auto tail = cursor.bytes(cursor.remaining());
            if (std::all_of(tail.begin(), tail.end(), [](uint8_t byte) { return byte == 0; }))
                break;
            return Error::make(ErrorKind::InvalidInput, "udta box ends with " + std::to_string(tail.size()) +
                                                            " stray bytes");
        }
        auto atom = parseAtom(cursor, depth);
        if (!atom.ok())
            return atom.error();
        children.push_back(std::move(atom.value()));
    }
    return children;
}

// Returns the first match as a pointer into parent.children, which is valid only until that vector
// grows.
Atom* findChild(Atom& parent, uint32_t type) {
    for (Atom& child : parent.children)
        if (child.type == type)
            return &child;
    return nullptr;
}

// Reads the handler type from mdia/hdlr, for example 'vide' for a video track. A track without
// these boxes, or with fewer than the 12 payload bytes needed, yields nullopt and so matches no
// handler.
std::optional<uint32_t> handlerType(Atom& trak) {
    Atom* mdia = findChild(trak, kMdia);
    if (!mdia)
        return std::nullopt;
    Atom* hdlr = findChild(*mdia, kHdlr);
    if (!hdlr || hdlr->payload.size() < 12)
        return std::nullopt;
    Cursor cursor(hdlr->payload);
    cursor.u32();  // version and flags
    cursor.u32();  // component type ('mhlr' in QuickTime, zero in MP4)
    return cursor.u32();
}

Status readAt(int fd, uint64_t offset, std::span<uint8_t> out, const std::string& fileName) {
    size_t done = 0;
    while (done < out.size()) {
        // pread may deliver less than was asked for, so the loop continues from done until the
        // span is full. It takes an explicit offset and leaves the descriptor's file position
        // alone.
        const ssize_t count = pread(fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return systemError(errno, "Cannot read " + fileName);
        // End of file before the span is full means that a box claims more bytes than the file
        // has.
        if (count == 0)
            return Error::make(ErrorKind::InvalidInput, fileName + " ends inside a box at byte " +
                                                            std::to_string(offset + done));
        done += size_t(count);
    }
    return {};
}

Status writeAt(int fd, uint64_t offset, std::span<const uint8_t> bytes, const std::string& fileName) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return systemError(errno, "Cannot write " + fileName);
        done += size_t(count);
    }
    return {};
}

struct TopLevelBox {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Walks the top-level boxes for 'moov'.
Result<TopLevelBox> findMovieBox(int fd, uint64_t fileSize, const std::string& fileName) {
    uint64_t offset = 0;
    // Fewer than 8 bytes cannot hold a header, so a shorter tail ends the search.
    while (offset + 8 <= fileSize) {
        uint8_t header[16] = {};
        if (Status read = readAt(fd, offset, std::span(header, 8), fileName); !read.ok())
            return read.error();
        // The cursor looks at header itself, so the 8 bytes read in later for a 64-bit size are
        // visible to u64().
        Cursor cursor(header);
        uint64_t size = cursor.u32();
        const uint32_t type = cursor.u32();
        if (size == 1) {
            if (offset + 16 > fileSize)
                break;
            if (Status read = readAt(fd, offset + 8, std::span(header + 8, 8), fileName); !read.ok())
                return read.error();
            size = cursor.u64();
        } else if (size == 0) {
            size = fileSize - offset;
        }
        // The lower bound also guarantees progress: a size below 8 could leave the loop stuck or
        // stepping into the middle of a header.
        if (size < 8 || size > fileSize - offset)
            return Error::make(ErrorKind::InvalidInput, "box '" + typeName(type) + "' at byte " + std::to_string(offset) +
                                                            " of " + fileName + " runs past the end of the file");
        if (type == kMoov)
            return TopLevelBox{offset, size};
        offset += size;
    }
    return Error::make(ErrorKind::InvalidInput, fileName + " has no movie box");
}

}  // namespace

// Keeps the order of insertion and ignores repeats. Length is not checked until writeInto.
void QuickTimeUserData::addTaggedCharacteristic(std::string characteristic) {
    if (std::find(m_taggedCharacteristics.begin(), m_taggedCharacteristics.end(), characteristic) ==
        m_taggedCharacteristics.end())
        m_taggedCharacteristics.push_back(std::move(characteristic));
}

Status QuickTimeUserData::writeInto(int fd, const std::string& fileName) const {
    if (empty())
        return {};
    // All texts are checked before the file is examined, so one bad entry leaves the file as it
    // was.
    for (const std::string& characteristic : m_taggedCharacteristics)
        if (characteristic.empty() || characteristic.size() > TagcBox::kMaxCharacteristicBytes)
            return Error::make(ErrorKind::InvalidInput, "Tagged characteristic \"" + characteristic +
                                                            "\" is empty or too long");

    struct stat info {};
    if (fstat(fd, &info) != 0)
        return systemError(errno, "Cannot read " + fileName);
    const uint64_t fileSize = uint64_t(info.st_size);
    auto location = findMovieBox(fd, fileSize, fileName);
    if (!location.ok())
        return location.error();
    const TopLevelBox moovBox = location.value();
    // Checked before the allocation below, because the size comes from the file and the whole box
    // is held in memory.
    if (moovBox.size > kMaxMovieBoxBytes)
        return Error::make(ErrorKind::InvalidInput, "movie box of " + fileName + " is " +
                                                        std::to_string(moovBox.size) + " bytes, more than we edit");

    std::vector<uint8_t> bytes(size_t(moovBox.size));
    if (Status read = readAt(fd, moovBox.offset, bytes, fileName); !read.ok())
        return read;
    Cursor cursor(bytes);
    auto parsed = parseAtom(cursor, 0);
    if (!parsed.ok())
        return Error::make(ErrorKind::InvalidInput, fileName + ": " + parsed.error().description);
    Atom moov = std::move(parsed.value());

    Atom* track = nullptr;
    for (Atom& child : moov.children) {
        // The first track with the wanted handler is taken and later ones are left alone. An empty
        // optional never equals m_handlerType.
        if (child.type == kTrak && handlerType(child) == m_handlerType) {
            track = &child;
            break;
        }
    }
    if (!track)
        return Error::make(ErrorKind::InvalidInput, fileName + " has no '" + typeName(m_handlerType) + "' track");

    Atom* userData = findChild(*track, kUdta);
    if (!userData) {
        track->children.push_back(Atom{kUdta, {}, {}, true});
        // The pointer is taken after push_back, since growing the vector may move its elements.
        userData = &track->children.back();
    }
    for (const std::string& characteristic : m_taggedCharacteristics) {
        // Looks for a box that already carries this text, so running the edit twice does not add
        // duplicates. A box that TagcBox cannot parse counts as different and is kept.
        const bool present = std::any_of(userData->children.begin(), userData->children.end(), [&](const Atom& atom) {
            if (atom.type != TagcBox::kType)
                return false;
            auto existing = TagcBox::parse(atom.payload);
            return existing.ok() && existing.value().characteristic() == characteristic;
        });
        if (present)
            continue;
        std::vector<uint8_t> box;
        TagcBox(characteristic).write(box);
        // writeAtom produces the header itself, so the 8 header bytes from TagcBox are dropped and
        // only the payload is stored.
        userData->children.push_back(Atom{TagcBox::kType, std::vector<uint8_t>(box.begin() + 8, box.end()), {}, false});
    }

    std::vector<uint8_t> rewritten;
    rewritten.reserve(size_t(moov.size()));
    writeAtom(moov, rewritten);

    const bool movieBoxIsLast = moovBox.offset + moovBox.size == fileSize;
    // With nothing behind it, the box can grow where it stands. Media data keeps its position, so
    // the chunk offsets stored in the movie box still hold.
    if (movieBoxIsLast)
        return writeAt(fd, moovBox.offset, rewritten, fileName);

    // Something follows the movie box: append the new one, then retire the old
    // one so the file never holds two movie boxes at once.
    if (Status appended = writeAt(fd, fileSize, rewritten, fileName); !appended.ok())
        return appended;
    uint8_t freeType[4];
    for (int i = 0; i < 4; ++i)
        freeType[i] = uint8_t(kFree >> (24 - 8 * i));
    // The type sits 4 bytes into the box with either size form. Changing only that turns the old
    // box into free space of the same length, so the boxes after it do not move.
    return writeAt(fd, moovBox.offset + 4, freeType, fileName);
}

}  // namespace lumo
