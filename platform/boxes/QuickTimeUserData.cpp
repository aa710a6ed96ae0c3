#include "boxes/QuickTimeUserData.h"

#include "media/FourCC.h"
#include "boxes/MovieAtom.h"
#include "boxes/TagcBox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

namespace lumo {

namespace {

constexpr uint32_t kMoov = fourcc("moov");
constexpr uint32_t kTrak = fourcc("trak");
constexpr uint32_t kMdia = fourcc("mdia");
constexpr uint32_t kUdta = fourcc("udta");
constexpr uint32_t kFree = fourcc("free");
constexpr int kMaxDepth = 8;

Error systemError(int error, const std::string& what) {
    const ErrorKind kind = (error == ENOSPC || error == EDQUOT || error == EFBIG) ? ErrorKind::NoSpace : ErrorKind::Io;
    return Error{kind, "posix", error, what + ": " + std::strerror(error)};
}

// Reads big-endian fields straight through; the first overrun sticks and
// every later read returns zero, so callers check ok() once.
// What the edit reads of a movie: the track's user data.
const MovieAtom::ParseRules kParseRules{{kMoov, kTrak, kMdia, kUdta}, false, {kUdta}, kMaxDepth};

Status readAt(int fd, uint64_t offset, std::span<uint8_t> out, const std::string& fileName) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t count = pread(fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return systemError(errno, "Cannot read " + fileName);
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
    while (offset + 8 <= fileSize) {
        uint8_t header[16] = {};
        if (Status read = readAt(fd, offset, std::span(header, 8), fileName); !read.ok())
            return read.error();
        auto bigEndian = [&](int from, int count) {
            uint64_t value = 0;
            for (int i = from; i < from + count; ++i)
                value = value << 8 | header[i];
            return value;
        };
        uint64_t size = bigEndian(0, 4);
        const auto type = uint32_t(bigEndian(4, 4));
        if (size == 1) {
            if (offset + 16 > fileSize)
                break;
            if (Status read = readAt(fd, offset + 8, std::span(header + 8, 8), fileName); !read.ok())
                return read.error();
            size = bigEndian(8, 8);
        } else if (size == 0) {
            size = fileSize - offset;
        }
        if (size < 8 || size > fileSize - offset)
            return Error::make(ErrorKind::InvalidInput, "box '" + fourccText(type) + "' at byte " + std::to_string(offset) +
                                                            " of " + fileName + " runs past the end of the file");
        if (type == kMoov)
            return TopLevelBox{offset, size};
        offset += size;
    }
    return Error::make(ErrorKind::InvalidInput, fileName + " has no movie box");
}

}  // namespace

void QuickTimeUserData::addTaggedCharacteristic(std::string characteristic) {
    if (std::find(m_taggedCharacteristics.begin(), m_taggedCharacteristics.end(), characteristic) ==
        m_taggedCharacteristics.end())
        m_taggedCharacteristics.push_back(std::move(characteristic));
}

Status QuickTimeUserData::writeInto(int fd, const std::string& fileName) const {
    if (empty())
        return {};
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
    if (moovBox.size > kMaxMovieBoxBytes)
        return Error::make(ErrorKind::InvalidInput, "movie box of " + fileName + " is " +
                                                        std::to_string(moovBox.size) + " bytes, more than we edit");

    std::vector<uint8_t> bytes(size_t(moovBox.size));
    if (Status read = readAt(fd, moovBox.offset, bytes, fileName); !read.ok())
        return read;
    auto parsed = MovieAtom::parseList(bytes, kParseRules, 0, "the movie box");
    if (!parsed.ok())
        return Error::make(ErrorKind::InvalidInput, fileName + ": " + parsed.error().description);
    MovieAtom moov = std::move(parsed.value().front());

    MovieAtom* track = nullptr;
    for (MovieAtom& child : moov.children) {
        if (child.type == kTrak && child.handlerType() == m_handlerType) {
            track = &child;
            break;
        }
    }
    if (!track)
        return Error::make(ErrorKind::InvalidInput, fileName + " has no '" + fourccText(m_handlerType) + "' track");

    MovieAtom* userData = track->findChild(kUdta);
    if (!userData) {
        track->children.push_back(MovieAtom{kUdta, {}, {}});
        userData = &track->children.back();
    }
    for (const std::string& characteristic : m_taggedCharacteristics) {
        const bool present = std::any_of(userData->children.begin(), userData->children.end(), [&](const MovieAtom& atom) {
            if (atom.type != TagcBox::kType)
                return false;
            auto existing = TagcBox::parse(atom.payload);
            return existing.ok() && existing.value().characteristic() == characteristic;
        });
        if (present)
            continue;
        std::vector<uint8_t> box;
        TagcBox(characteristic).write(box);
        userData->children.push_back(MovieAtom{TagcBox::kType, std::vector<uint8_t>(box.begin() + 8, box.end()), {}});
    }

    std::vector<uint8_t> rewritten;
    rewritten.reserve(size_t(moov.size()));
    moov.write(rewritten);

    const bool movieBoxIsLast = moovBox.offset + moovBox.size == fileSize;
    if (movieBoxIsLast)
        return writeAt(fd, moovBox.offset, rewritten, fileName);

    // Something follows the movie box: append the new one, then retire the old
    // one so the file never holds two movie boxes at once.
    if (Status appended = writeAt(fd, fileSize, rewritten, fileName); !appended.ok())
        return appended;
    uint8_t freeType[4];
    for (int i = 0; i < 4; ++i)
        freeType[i] = uint8_t(kFree >> (24 - 8 * i));
    return writeAt(fd, moovBox.offset + 4, freeType, fileName);
}

}  // namespace lumo
