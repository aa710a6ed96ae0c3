// libFuzzer target for the RTF reader: the input is read as a document, once
// as it is and once behind an RTF header, so the fuzzer need not find one.

#include "document/RtfTextReader.h"

#include <cstddef>
#include <cstdint>

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(size));
    if (RtfTextReader::isRtf(input))
        (void)RtfTextReader::read(input);
    (void)RtfTextReader::read(QByteArrayLiteral("{\\rtf1 ") + input);
    return 0;
}
