#pragma once

#include "boxes/MovieAtom.h"
#include "media/Error.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumo {

// The top-level boxes of a finished QuickTime/MP4 movie open as a file
// descriptor, and the one way our editors replace its movie box.
//
// Opening walks the top-level boxes: they must follow each other to the end of
// the file (the last one may say "to the end of the file", and fewer than 8
// stray bytes may follow the last whole box), and exactly one must be the
// movie box. Anything else is refused before a byte is written.
//
// replaceMovieBox writes the new movie box without moving a sample: in place
// when the movie box is the last box, otherwise the old one becomes a 'free'
// box and the new one follows the last box. A last box sized "to the end of the
// file" gets its real size first and stray bytes after the last box give way,
// so every box stays reachable. The file is then read back; unless it walks to
// its exact end with the new movie box as its one movie box, it is put back
// as it was and the edit fails.
class MovieFile {
public:
    static constexpr uint64_t kMaxMovieBoxBytes = 256ull << 20;

    struct Box {
        uint32_t type = 0;
        uint64_t offset = 0;
        uint64_t size = 0;
        uint32_t headerSize = 8;
        bool toEndOfFile = false;  // written with size 0
        uint64_t end() const { return offset + size; }
    };

    // Walks the file open as `fd` (read-only is enough to read; writable to
    // replace); `name` is for messages. Io when it cannot be read,
    // InvalidInput when its boxes do not walk or there is not one movie box.
    static Result<MovieFile> open(int fd, std::string name);

    const std::vector<Box>& boxes() const { return m_boxes; }
    const Box& movieBox() const { return m_boxes[m_movieIndex]; }
    uint64_t fileSize() const { return m_fileSize; }

    // The movie box as a tree ('moov' and what `rules` descend into).
    Result<MovieAtom> readMovieBox(const MovieAtom::ParseRules& rules) const;

    // Writes `moov` as the file's movie box (see the class comment). Io or
    // NoSpace when writing fails, InvalidInput when the result would not walk
    // (a last box too large to get its size in place); the file is as it was
    // unless the edit succeeded.
    Status replaceMovieBox(const MovieAtom& moov);

    // Whole reads and writes at an offset, retried on EINTR.
    static Status readAt(int fd, uint64_t offset, std::span<uint8_t> out, const std::string& name);
    static Status writeAt(int fd, uint64_t offset, std::span<const uint8_t> bytes, const std::string& name);
    // An errno as our error: NoSpace for a full disk or quota, Io otherwise.
    static Error systemError(int error, const std::string& what);

private:
    MovieFile(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}
    // Bytes an edit overwrote, to put back when it fails.
    struct Saved {
        uint64_t offset = 0;
        std::vector<uint8_t> bytes;
    };
    Status patch(uint64_t offset, std::span<const uint8_t> bytes, std::vector<Saved>& saved);
    Status checkReadBack(std::span<const uint8_t> newMovie, uint64_t movieOffset) const;
    void restore(const std::vector<Saved>& saved);

    int m_fd = -1;
    std::string m_name;
    uint64_t m_fileSize = 0;
    uint64_t m_walkEnd = 0;  // the end of the last whole box
    std::vector<Box> m_boxes;
    size_t m_movieIndex = 0;
};

}  // namespace lumo
