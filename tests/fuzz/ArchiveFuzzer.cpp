// libFuzzer target for the archive parsers: every input is read both as a
// ZIP archive (whole, and split into two segments) with every entry
// extracted under small limits, and as a GZIP stream fed in chunks.
//
// Past crashers stay in corpus/archive/ (none so far).

#include "gzip/GzipStream.h"
#include "archive/SplitData.h"
#include "zip/ZipFile.h"
#include "zip/ZipLog.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace lumo;

namespace {

void readZip(SplitData data) {
    ArchiveResult<ZipFile> archive = ZipFile::openFileWrappers(std::move(data));
    if (!archive.ok())
        return;
    archive.value().setLimits(ZipLimits{1 << 20, 1032});
    for (const FileEntry* entry : archive.value().allEntries())
        (void)archive.value().data(entry->filename());
}

void readGzip(const uint8_t* bytes, size_t size) {
    ArchiveResult<std::unique_ptr<GzipStream>> stream = GzipStream::make();
    if (!stream.ok())
        return;
    // The chunk size comes from the input so that splits land everywhere.
    const size_t chunk = size == 0 ? 1 : size_t(bytes[0] % 17) + 1;
    size_t at = 0;
    do {
        const size_t count = std::min(chunk, size - at);
        if (!stream.value()->process({bytes + at, count}, at + count == size).ok())
            return;
        at += count;
    } while (at < size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZipLog::setSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::vector<uint8_t> whole(bytes, bytes + size);
    readZip(SplitData::fromBuffers({whole}));
    if (size > 1) {
        const size_t split = size_t(bytes[size - 1]) * size / 256;
        readZip(SplitData::fromBuffers({std::vector<uint8_t>(bytes, bytes + split),
                                        std::vector<uint8_t>(bytes + split, bytes + size)}));
    }
    readGzip(bytes, size);
    return 0;
}
