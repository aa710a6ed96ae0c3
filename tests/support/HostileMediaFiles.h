#pragma once

// Files other programs or a hostile user may leave in the media folder, the
// pending folder or a picked folder: boxes whose sizes wrap the offset, are
// zero or run past the end, FIFOs under media names, and sparse files of a
// gigabyte behind a photo's head.

#include <cstdint>
#include <string>
#include <vector>

namespace lumo::test {

struct HostileFile {
    const char* name;
    const char* fileName;
    std::string bytes;        // written as they stand
    uint64_t sparseSize = 0;  // then the file is stretched to this size, without writing
    bool fifo = false;
};

// The table; `stereoHeic` is a real photo's bytes, the head of one case.
std::vector<HostileFile> hostileMediaFiles(const std::string& stereoHeic);
// Makes the file at `path`; an empty string on success, else what failed.
std::string writeHostileFile(const HostileFile& file, const std::string& path);
// The bytes this process has read from files so far (the kernel's count).
uint64_t bytesReadSoFar();

}  // namespace lumo::test
