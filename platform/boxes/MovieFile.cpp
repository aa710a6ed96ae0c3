/*
 * Walks the top-level boxes of a movie file and swaps its movie box for a new one, keeping the
 * overwritten bytes so a failed edit can be undone. open builds the box list that the other steps
 * rely on, readMovieBox loads the movie box as a tree, and replaceMovieBox serializes an edited
 * tree and writes it. During an edit m_fileSize and m_boxes go on describing the original file,
 * which restore needs. The descriptor is borrowed and not closed here, and pread and pwrite leave
 * its file position alone.
 */
#include "boxes/MovieFile.h"

#include "media/FourCC.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumo {

namespace {

constexpr uint32_t kMoov = fourcc("moov");
constexpr uint32_t kFree = fourcc("free");

uint64_t bigEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

void putBigEndian(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (24 - 8 * i));
}

}  // namespace

Error MovieFile::systemError(int error, const std::string& what) {
    // EFBIG, a file grown past its size limit, counts as lack of space too.
    const ErrorKind kind = (error == ENOSPC || error == EDQUOT || error == EFBIG) ? ErrorKind::NoSpace : ErrorKind::Io;
    return Error{kind, "posix", error, what + ": " + std::strerror(error)};
}

Status MovieFile::readAt(int fd, uint64_t offset, std::span<uint8_t> out, const std::string& name) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t count = pread(fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return systemError(errno, "Cannot read " + name);
        // End of file before the span is full. Without this test the loop would spin, since `done`
        // would stop growing.
        if (count == 0)
            return Error::make(ErrorKind::InvalidInput,
                               name + " ends inside a box at byte " + std::to_string(offset + done));
        done += size_t(count);
    }
    return {};
}

Status MovieFile::writeAt(int fd, uint64_t offset, std::span<const uint8_t> bytes, const std::string& name) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return systemError(errno, "Cannot write " + name);
        done += size_t(count);
    }
    return {};
}

Result<MovieFile> MovieFile::open(int fd, std::string name) {
    MovieFile file(fd, std::move(name));
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return systemError(errno, "Cannot read " + file.m_name);
    if (!S_ISREG(info.st_mode))
        return Error::make(ErrorKind::InvalidInput, file.m_name + " is not a file");
    file.m_fileSize = uint64_t(info.st_size);

    uint64_t offset = 0;
    // Fewer than 8 bytes after the last whole box are padding, not a box.
    while (file.m_fileSize - offset >= 8) {
        const uint64_t left = file.m_fileSize - offset;
        uint8_t header[16] = {};
        if (Status read = readAt(fd, offset, std::span(header, 8), file.m_name); !read.ok())
            return read.error();
        Box box;
        box.offset = offset;
        box.size = bigEndian(header, 4);
        box.type = uint32_t(bigEndian(header + 4, 4));
        if (box.size == 1) {
            if (left < 16)
                return Error::make(ErrorKind::InvalidInput, file.m_name + " ends inside the header of box '" +
                                                                fourccText(box.type) + "'");
            if (Status read = readAt(fd, offset + 8, std::span(header + 8, 8), file.m_name); !read.ok())
                return read.error();
            box.size = bigEndian(header + 8, 8);
            box.headerSize = 16;
        } else if (box.size == 0) {
            box.size = left;
            box.toEndOfFile = true;
        }
        // These bounds keep `offset` at or below the file size, so the unsigned `m_fileSize -
        // offset` cannot wrap, and move it on by at least 8 each round.
        if (box.size < box.headerSize || box.size > left)
            return Error::make(ErrorKind::InvalidInput, "box '" + fourccText(box.type) + "' at byte " +
                                                            std::to_string(offset) + " of " + file.m_name +
                                                            " runs past the end of the file");
        file.m_boxes.push_back(box);
        offset += box.size;
    }
    // In a file of 1003 bytes whose boxes end at 1000, the loop stops with 3 bytes left and this
    // becomes 1000.
    file.m_walkEnd = offset;

    const auto movieCount = std::count_if(file.m_boxes.begin(), file.m_boxes.end(),
                                          [](const Box& box) { return box.type == kMoov; });
    // Exactly one match means the search below must hit, so movieBox() can index m_boxes without a
    // check.
    if (movieCount != 1)
        return Error::make(ErrorKind::InvalidInput,
                           file.m_name + (movieCount == 0 ? " has no movie box" : " has several movie boxes"));
    file.m_movieIndex = size_t(std::find_if(file.m_boxes.begin(), file.m_boxes.end(),
                                            [](const Box& box) { return box.type == kMoov; }) -
                               file.m_boxes.begin());
    return file;
}

Result<MovieAtom> MovieFile::readMovieBox(const MovieAtom::ParseRules& rules) const {
    const Box& movie = movieBox();
    // Tested before the buffer is allocated, because the size comes from the file. The limit is
    // 268435456 bytes.
    if (movie.size > kMaxMovieBoxBytes)
        return Error::make(ErrorKind::InvalidInput, "movie box of " + m_name + " is " + std::to_string(movie.size) +
                                                        " bytes, more than we edit");
    std::vector<uint8_t> bytes(size_t(movie.size));
    if (Status read = readAt(m_fd, movie.offset, bytes, m_name); !read.ok())
        return read.error();
    // The buffer starts at the movie box's own header, so the parsed list holds that one box and
    // its front is the result. A stored size of 0 resolves to the buffer's length, the same size
    // open worked out.
    auto parsed = MovieAtom::parseList(bytes, rules, 0, "the movie box");
    if (!parsed.ok())
        return Error::make(ErrorKind::InvalidInput, m_name + ": " + parsed.error().description);
    return std::move(parsed.value().front());
}

Status MovieFile::patch(uint64_t offset, std::span<const uint8_t> bytes, std::vector<Saved>& saved) {
    Saved old{offset, {}};
    // Only bytes that exist can be saved: 50 bytes written at 990 in a file of 1000 save 10, and
    // restore's truncation removes the other 40. At or past the end, the entry stays empty.
    if (offset < m_fileSize) {
        old.bytes.resize(size_t(std::min<uint64_t>(bytes.size(), m_fileSize - offset)));
        if (Status read = readAt(m_fd, offset, old.bytes, m_name); !read.ok())
            return read;
    }
    // Recorded before the write, so that a write failing halfway is undone too.
    saved.push_back(std::move(old));
    return writeAt(m_fd, offset, bytes, m_name);
}

// Sets the old length first, which cuts appended bytes or regrows a file the edit shortened, then
// puts saved bytes back, latest first, so overlapping patches would end with the oldest bytes.
// m_fileSize must still hold the length from before the edit.
void MovieFile::restore(const std::vector<Saved>& saved) {
    // Best effort: the edit already failed, and its error is what the caller learns.
    if (ftruncate(m_fd, off_t(m_fileSize)) != 0)
        return;
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        if (!writeAt(m_fd, it->offset, it->bytes, m_name).ok())
            return;
}

Status MovieFile::checkReadBack(std::span<const uint8_t> newMovie, uint64_t movieOffset) const {
    // Repeats the full walk on the file as it now is, which also proves that it has exactly one
    // movie box.
    auto reread = open(m_fd, m_name);
    if (!reread.ok())
        return Error::make(ErrorKind::Internal, "the edited " + m_name + " does not read back: " +
                                                    reread.error().description);
    const MovieFile& file = reread.value();
    const Box& movie = file.movieBox();
    // Stray bytes at the end, which open accepts, are refused here: the edited file must stop
    // where its last box stops.
    if (file.m_walkEnd != file.m_fileSize || movie.offset != movieOffset || movie.size != newMovie.size())
        return Error::make(ErrorKind::Internal, "the edited " + m_name + " does not walk to its end");
    std::vector<uint8_t> written(newMovie.size());
    if (Status read = readAt(m_fd, movieOffset, written, m_name); !read.ok())
        return read;
    if (!std::equal(written.begin(), written.end(), newMovie.begin()))
        return Error::make(ErrorKind::Internal, "the movie box of " + m_name + " does not read back as written");
    return {};
}

Status MovieFile::replaceMovieBox(const MovieAtom& moov) {
    std::vector<uint8_t> newMovie;
    moov.write(newMovie);
    const Box movie = movieBox();
    const Box last = m_boxes.back();
    // Compared with the end of the walk, not of the file, so padding after the movie box does not
    // force an append.
    const bool movieIsLast = movie.end() == m_walkEnd;
    // A box written with size 0 has just a 32-bit field to fill in; a 64-bit size would take 8
    // more header bytes and move its data. This is tested before the first write, so nothing needs
    // undoing.
    if (!movieIsLast && last.toEndOfFile && last.size > 0xffffffffull)
        return Error::make(ErrorKind::InvalidInput, "the last box of " + m_name +
                                                        " runs to the end of the file and is too large to size in place");

    std::vector<Saved> saved;
    uint64_t movieOffset = movie.offset;
    Status edited;
    if (movieIsLast) {
        // What follows the movie box is padding at most: the new one takes its place.
        Saved old{movie.offset, std::vector<uint8_t>(size_t(m_fileSize - movie.offset))};
        edited = readAt(m_fd, old.offset, old.bytes, m_name);
        saved.push_back(std::move(old));
        if (edited.ok())
            edited = writeAt(m_fd, movie.offset, newMovie, m_name);
    } else {
        // The new movie box goes after the last box, which must say where it
        // ends; then the old one is retired, so there is one movie box.
        movieOffset = m_walkEnd;
        // With its size still 0, this box would swallow the appended movie box in the next walk.
        if (last.toEndOfFile) {
            uint8_t size[4];
            putBigEndian(size, uint32_t(last.size));
            edited = patch(last.offset, size, saved);
        }
        if (edited.ok())
            edited = patch(movieOffset, newMovie, saved);
        // The old movie box is retired only once the new one is fully written. Its type sits 4
        // bytes in, with either header length, and its size stays, so a walk steps over it.
        if (edited.ok()) {
            uint8_t freeType[4];
            putBigEndian(freeType, kFree);
            edited = patch(movie.offset + 4, freeType, saved);
        }
    }
    // A shorter movie box leaves old bytes behind it: 500 bytes written at 9000 in a file of 9800
    // mean a cut to 9500.
    const uint64_t newSize = movieOffset + newMovie.size();
    if (edited.ok() && newSize != m_fileSize && ftruncate(m_fd, off_t(newSize)) != 0)
        edited = systemError(errno, "Cannot write " + m_name);
    if (edited.ok())
        edited = checkReadBack(newMovie, movieOffset);
    if (!edited.ok()) {
        restore(saved);
        return edited;
    }
    // The box list, file size and movie index still describe the old layout, so they are rebuilt
    // from the file for any later call.
    auto reread = open(m_fd, m_name);
    if (!reread.ok())
        return reread.error();
    *this = std::move(reread.value());
    return {};
}

}  // namespace lumo
