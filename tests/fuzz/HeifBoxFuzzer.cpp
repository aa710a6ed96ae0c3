// libFuzzer target for the HEIF box parser: the input is read as a file's
// boxes until the first error, with one set of limits for the whole input.
// Each box read is dumped and written back; what was read must read again
// from what was written.

#include "heif/HeifBox.h"
#include "heif/HeifByteReader.h"
#include "heif/HeifByteWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    HeifByteReader reader(std::span(bytes, size));
    HeifParseLimits limits;
    while (!reader.atEnd()) {
        auto box = HeifBox::read(reader, limits);
        if (!box.ok())
            break;
        (void)box.value()->dump();
        HeifByteWriter writer;
        box.value()->write(writer);
        const std::vector<uint8_t> written = writer.takeBytes();
        HeifByteReader again(written);
        auto back = HeifBox::read(again, HeifParseLimits{});
        if (!back.ok()) {
            std::fprintf(stderr, "a box read does not read again once written: %s\n",
                         back.error().description.c_str());
            std::abort();
        }
    }
    return 0;
}
