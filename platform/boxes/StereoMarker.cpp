/*
 * Rewrites a movie so that the first sample entry of its first video track carries an 'st3d' box.
 * inject reads the movie box into a tree, finds the track's 'stsd' there and lets
 * stampSampleDescription edit that payload in place. It then copies the movie to a temporary file
 * in the same folder, replaces the movie box in the copy, syncs it and renames it over the
 * original. A failure that returns before the rename leaves the movie as it was, and the two owner
 * classes close the descriptors and remove the temporary file.
 */
#include "boxes/StereoMarker.h"

#include "media/FourCC.h"
#include "media/Log.h"
#include "boxes/MovieAtom.h"
#include "boxes/MovieFile.h"
#include "boxes/St3dBox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace lumo {

namespace {

constexpr uint32_t kMoov = fourcc("moov");
constexpr uint32_t kTrak = fourcc("trak");
constexpr uint32_t kMdia = fourcc("mdia");
constexpr uint32_t kMinf = fourcc("minf");
constexpr uint32_t kStbl = fourcc("stbl");
// Not among the containers of kParseRules, so its payload arrives as raw bytes, which
// stampSampleDescription takes apart by hand.
constexpr uint32_t kStsd = fourcc("stsd");
constexpr uint32_t kVideoHandler = fourcc("vide");
constexpr int kMaxDepth = 8;
// A visual sample entry's fixed fields before its child boxes (ISO/IEC 14496-12, 12.1.3).
constexpr size_t kVisualSampleEntryFieldBytes = 78;
constexpr size_t kCopyChunkBytes = 1 << 20;

uint32_t u32At(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// What a stamp reads of a movie: the containers down to the sample
// descriptions keep their children, every other box its payload untouched.
const MovieAtom::ParseRules kParseRules{{kMoov, kTrak, kMdia, kMinf, kStbl}, true, {}, kMaxDepth};

// Puts `st3d` into the first sample entry of a video track's 'stsd'
// payload, replacing any it has.
Status stampSampleDescription(std::vector<uint8_t>& stsd, const St3dBox& st3d) {
    // The payload opens with 4 bytes of version and flags and a 4-byte entry count. The other 8
    // bytes asked for are the first entry's size and type, which u32At reads below without a
    // bounds check of its own.
    if (stsd.size() < 8 + 8 || u32At(stsd, 4) == 0)
        return Error::make(ErrorKind::InvalidInput, "the video track has no sample description");
    const std::span<const uint8_t> entries(stsd.data() + 8, stsd.size() - 8);
    uint64_t entrySize = u32At(entries, 0);
    const uint32_t entryType = u32At(entries, 4);
    // The lower bound is 86 bytes, an 8-byte header and 78 bytes of fixed fields, and keeps both
    // subspan calls below in range. It also refuses the box format's special sizes 0 and 1.
    if (entrySize < 8 + kVisualSampleEntryFieldBytes || entrySize > entries.size())
        return Error::make(ErrorKind::InvalidInput, "sample entry '" + fourccText(entryType) + "' is damaged");
    const auto body = entries.subspan(8, size_t(entrySize) - 8);
    auto children = MovieAtom::parseList(body.subspan(kVisualSampleEntryFieldBytes), kParseRules, entryType,
                                         "sample entry '" + fourccText(entryType) + "'");
    if (!children.ok())
        return children.error();

    MovieAtom entry;
    entry.type = entryType;
    entry.payload.assign(body.begin(), body.begin() + ptrdiff_t(kVisualSampleEntryFieldBytes));
    // Leaving out an 'st3d' found here and adding the new one last means that stamping a movie
    // twice leaves one box, with the later mode.
    for (MovieAtom& child : children.value())
        if (child.type != St3dBox::kType)
            entry.children.push_back(std::move(child));
    std::vector<uint8_t> box;
    st3d.write(box);
    // write produced 13 bytes, header included; a MovieAtom holds type and payload apart, so the
    // first 8 are cut off and 5 remain.
    entry.children.push_back(MovieAtom{St3dBox::kType, std::vector<uint8_t>(box.begin() + 8, box.end()), {}});

    // The entry count in these 8 bytes stays right because one entry is exchanged for one. The
    // result grows in a vector of its own, since entries still views stsd's memory until the
    // assignment below.
    std::vector<uint8_t> rewritten(stsd.begin(), stsd.begin() + 8);
    entry.write(rewritten);
    rewritten.insert(rewritten.end(), entries.begin() + ptrdiff_t(entrySize), entries.end());
    stsd = std::move(rewritten);
    return {};
}

// Copies the first `length` bytes of one file into another.
Status copyFile(int from, int to, uint64_t length, const std::string& source, const std::string& destination) {
    // A length of 2.5 MiB is copied as 1, 1 and 0.5 MiB; a length of 0 gives an empty buffer and
    // skips the loop.
    std::vector<uint8_t> chunk(size_t(std::min<uint64_t>(length, kCopyChunkBytes)));
    for (uint64_t offset = 0; offset < length;) {
        const auto bytes = std::span(chunk.data(), size_t(std::min<uint64_t>(length - offset, chunk.size())));
        if (Status read = MovieFile::readAt(from, offset, bytes, source); !read.ok())
            return read;
        if (Status written = MovieFile::writeAt(to, offset, bytes, destination); !written.ok())
            return written;
        offset += bytes.size();
    }
    return {};
}

std::string randomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string suffix(8, 'x');
    // sizeof counts the terminating NUL, so subtracting 1 leaves the 36 usable characters.
    for (char& c : suffix)
        c = kLetters[device() % (sizeof kLetters - 1)];
    return suffix;
}

// A file descriptor closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    // Closes now, reporting what close says (a delayed write error among others).
    int close() {
        // Forgetting the descriptor before closing it keeps the destructor from closing the same
        // number again, whatever close returns.
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int m_fd;
};

// The new file beside the movie; removed unless it was moved over the movie.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
    ~TemporaryFile() {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return m_path; }
    void keep() { m_path.clear(); }

private:
    std::string m_path;
};

}  // namespace

bool StereoMarker::injectMetadata(const StereoMarker& marker) {
    const Status stamped = marker.inject();
    if (!stamped.ok())
        logLine("StereoMarker: %s", stamped.error().description.c_str());
    return stamped.ok();
}

Status StereoMarker::inject() const {
    namespace fs = std::filesystem;
    const std::string& path = m_inPath;
    if (m_stereoMode != kStereoModeOverUnder && m_stereoMode != kStereoModeSideBySide)
        return Error::make(ErrorKind::InvalidInput, "stereo mode " + std::to_string(m_stereoMode) +
                                                        " is neither side by side (2) nor over-under (1)");
    if (path.empty())
        return Error::make(ErrorKind::InvalidInput, "No movie to stamp");

    FileDescriptor source(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        return MovieFile::systemError(errno, "Cannot open " + path);
    auto original = MovieFile::open(source.get(), path);
    if (!original.ok())
        return original.error();
    auto parsed = original.value().readMovieBox(kParseRules);
    if (!parsed.ok())
        return parsed.error();
    MovieAtom& moov = parsed.value();

    MovieAtom* stsd = nullptr;
    // The search ends at the first video track, even if a container on the way to its 'stsd' is
    // absent; stsd is then null and the movie is refused below. The pointer leads into moov's
    // tree, so editing the payload changes what replaceMovieBox is given later.
    for (MovieAtom& trak : moov.children) {
        if (trak.type != kTrak || trak.handlerType() != kVideoHandler)
            continue;
        MovieAtom* mdia = trak.findChild(kMdia);
        MovieAtom* minf = mdia ? mdia->findChild(kMinf) : nullptr;
        MovieAtom* stbl = minf ? minf->findChild(kStbl) : nullptr;
        stsd = stbl ? stbl->findChild(kStsd) : nullptr;
        break;
    }
    if (!stsd)
        return Error::make(ErrorKind::InvalidInput, path + " has no video track to stamp");
    const St3dBox st3d(m_stereoMode == kStereoModeSideBySide ? St3dBox::StereoMode::LeftRight
                                                             : St3dBox::StereoMode::TopBottom);
    if (Status stamped = stampSampleDescription(stsd->payload, st3d); !stamped.ok())
        return Error::make(stamped.error().kind, path + ": " + stamped.error().description);

    // The new file: a copy of the movie with the movie box replaced, which
    // then takes the movie's place.
    fs::path folder = fs::path(path).parent_path();
    // For a bare name such as movie.mp4 parent_path is empty, and the open that syncs the folder
    // at the end needs a real name.
    if (folder.empty())
        folder = ".";
    FileDescriptor destination;
    std::optional<TemporaryFile> temporary;
    // O_EXCL makes open fail on an existing name, so no other file is overwritten. Such a clash
    // draws a new suffix, for up to 16 attempts, while a different error returns at once. Staying
    // in the movie's folder lets the later rename work as a single step within one file system.
    for (int attempt = 0; attempt < 16 && destination.get() < 0; ++attempt) {
        const std::string candidate =
            (folder / ("." + fs::path(path).filename().string() + "." + randomSuffix() + ".part")).string();
        const int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            destination.reset(fd);
            temporary.emplace(candidate);
        } else if (errno != EEXIST) {
            return MovieFile::systemError(errno, "Cannot write beside " + path);
        }
    }
    if (destination.get() < 0)
        return MovieFile::systemError(EEXIST, "Cannot write beside " + path);
    const std::string& newPath = temporary->path();
    struct stat info {};
    // The file was created with mode 0600. It takes on the movie's permission bits here because
    // rename carries the new file's mode along.
    if (fstat(source.get(), &info) == 0)
        fchmod(destination.get(), info.st_mode & 07777);
    if (Status copied = copyFile(source.get(), destination.get(), original.value().fileSize(), path, newPath);
        !copied.ok())
        return copied;
    auto copy = MovieFile::open(destination.get(), newPath);
    if (!copy.ok())
        return copy.error();
    if (Status replaced = copy.value().replaceMovieBox(moov); !replaced.ok())
        return replaced;
    // The contents must be on disk before the rename; otherwise a crash could leave the movie's
    // name on a file whose data was not yet stored.
    if (fsync(destination.get()) != 0)
        return MovieFile::systemError(errno, "Cannot save " + newPath);
    if (destination.close() != 0)
        return MovieFile::systemError(errno, "Cannot save " + newPath);
    if (rename(newPath.c_str(), path.c_str()) != 0)
        return MovieFile::systemError(errno, "Cannot replace " + path);
    // newPath refers to the string cleared here, so it no longer holds the name after this call.
    temporary->keep();
    // Syncing the folder stores the rename itself. The stamped movie is already in place, so a
    // failure here is not reported.
    if (const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
        fsync(folderFd);
        ::close(folderFd);
    }
    return {};
}

}  // namespace lumo
