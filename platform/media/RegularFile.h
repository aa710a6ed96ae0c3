#pragma once

#include "media/Error.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct stat;

namespace lumo {

// Media are read from regular files only: opening a FIFO waits for a writer
// that may never come, and a device never ends. Every reader of a picked or
// library file opens it here, or checks it here just before opening it by
// name.
//
// A regular file open for reading, closed when this goes. The file is opened
// without waiting (a FIFO opens at once that way) and kept only when the
// opened file itself is regular, so a name swapped for a FIFO meanwhile
// cannot make a reader wait. Links are followed.
class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // InvalidInput, naming the file, when `path` is not a regular file; Io,
    // with its errno as the code, when it cannot be opened (a missing file
    // among others). `status`, when given, gets what the opened file is,
    // also when it is refused for not being a regular file.
    static Result<RegularFile> open(const std::string& path, struct stat* status = nullptr);

    int descriptor() const { return m_descriptor; }
    // Hands the descriptor over; this no longer closes it.
    int release();
    // The file as a stdio stream ("rb"), which then owns the descriptor;
    // null when none can be made (the descriptor is closed then).
    std::FILE* releaseAsStream();

private:
    explicit RegularFile(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor = -1;
};

// Up to `count` bytes of an open file from `offset`; fewer at its end or on
// an error.
size_t readFileAt(int descriptor, void* data, size_t count, uint64_t offset);
// The errno of the last read of readFileAt on this thread that failed (not
// one that met the end), or 0; taking it clears it. A reader that finds
// nothing it knows in what it read tells a file it could not read from one
// that holds something else by it.
int takeReadFailure();

// For readers that open by name: InvalidInput, naming the file, when `path`
// exists and is not a regular file; nothing otherwise (a missing file is the
// opener's to report). Never waits.
Status requireRegularFile(const std::string& path);

}  // namespace lumo
