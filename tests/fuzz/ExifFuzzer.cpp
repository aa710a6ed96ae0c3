// libFuzzer target for the Exif reader: every input is read as the TIFF
// bytes of an Exif block (IFD0, the Exif directory and our maker note).
// Whatever comes back must be usable, and a block we write from what was
// read must read back.
//
// Past crashers stay in corpus/exif/:
// - crash-negative-exif-pointer.tiff: an Exif pointer stored as a signed
//   rational (-98.99) was converted to an unsigned offset (undefined
//   behaviour); the pointer now has to be a whole number within 32 bits.

#include "image/ExifMetadata.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decoded = ExifMetadata::decode(std::span<const uint8_t>(data, size));
    if (!decoded.ok())
        return 0;
    const ImageProperties& properties = decoded.value().properties;
    if (properties.orientation && (*properties.orientation < 1 || *properties.orientation > 8))
        std::abort();
    const std::vector<uint8_t> written = ExifMetadata::encode(properties);
    if (!ExifMetadata::decode(written).ok())
        std::abort();
    return 0;
}
