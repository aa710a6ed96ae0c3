/*
 * Builds a table of awkward media files in memory and writes a chosen one to disk. The byte
 * strings are put together from small box helpers, so that a case is mostly a valid file type
 * followed by a header whose size does not fit the file. A reader of the kernel's I/O counter
 * stands beside them, so that a caller can take it before and after a step and compare.
 */
#include "support/HostileMediaFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace lumo::test {
namespace {

// Keeps the lowest `bytes` bytes, most significant first, and drops higher bits: 60u << 20 in four
// bytes comes out as 03 C0 00 00.
std::string bigEndian(uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char(uint8_t(value >> (8 * i)));
    return out;
}

// The size field counts its own four bytes and the type's four, so an 8-byte payload gives a box
// of 16.
std::string box(const char* type, const std::string& payload) { return bigEndian(8 + payload.size(), 4) + type + payload; }

// A box header with a 64-bit size and no payload after it.
std::string wideHeader(const char* type, uint64_t size) { return bigEndian(1, 4) + type + bigEndian(size, 8); }

}  // namespace

std::vector<HostileFile> hostileMediaFiles(const std::string& stereoHeic) {
    const std::string movieType = box("ftyp", std::string("qt  ") + bigEndian(0, 4));
    const std::string photoType = box("ftyp", std::string("heic") + bigEndian(0, 4) + "mif1heic");
    return {
        // 16 bytes of file type, then a box whose size brings the offset back to 0: 32 bytes.
        {"BoxWhoseSizeWrapsTheOffset", "wrap.mov", movieType + wideHeader("free", 0 - uint64_t(16))},
        {"BoxWhoseSizeWrapsUnderAPhotoName", "wrap.HEIC", movieType + wideHeader("free", 0 - uint64_t(16))},
        {"BoxOfZeroSize", "zero.mov", movieType + bigEndian(0, 4) + "moov" + std::string(16, '\0')},
        {"WideBoxOfZeroSize", "zero-wide.MOV", movieType + wideHeader("free", 0) + std::string(16, '\0')},
        {"MovieBoxPastTheEnd", "past.mov", movieType + bigEndian(60u << 20, 4) + "moov" + std::string(16, '\0')},
        {"BoxPastTheEndBeforeTheMovie", "past-free.mp4",
         movieType + wideHeader("free", 1ull << 40) + box("moov", std::string(8, '\0'))},
        {"FifoUnderAMovieName", "fifo.mov", {}, 0, true},
        {"FifoUnderAPhotoName", "fifo.heic", {}, 0, true},
        {"SparseGigabyteWithAPhotoHead", "sparse.heic", photoType + wideHeader("mdat", 1ull << 30), 1ull << 30},
        {"SparseGigabyteAfterARealPhoto", "tail.heic", stereoHeic, 1ull << 30},
    };
}

std::string writeHostileFile(const HostileFile& file, const std::string& path) {
    if (file.fifo)
        return ::mkfifo(path.c_str(), 0600) == 0 ? "" : "cannot make a FIFO at " + path + ": " + std::strerror(errno);
    {
        // The inner scope closes the stream, which flushes it, before the file is resized below.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << file.bytes;
        if (!out)
            return "cannot write " + path;
    }
    // Stays clear when there is nothing to stretch, so the last line then reports success.
    std::error_code error;
    if (file.sparseSize)
        std::filesystem::resize_file(path, file.sparseSize, error);
    return error ? "cannot stretch " + path + ": " + error.message() : "";
}

uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

}  // namespace lumo::test
