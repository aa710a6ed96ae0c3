/*
 * Encodes text and newline into one buffer, writes it to stderr, then flushes.
 */
#include "text/ConsoleLine.h"

#include <cstdio>

namespace lumo {

void consoleLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace lumo
