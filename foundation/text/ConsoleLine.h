#pragma once

#include <QString>

namespace lumo {

// Writes one diagnostic line (UTF-8, newline added) to standard error in one
// write, so lines from several threads do not interleave.
void consoleLine(const QString& line);

}  // namespace lumo
