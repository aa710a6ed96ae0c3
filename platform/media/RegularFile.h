#pragma once

#include "media/Error.h"

#include <string>

namespace lumo {

// Media are read from regular files only: opening a FIFO waits for a writer
// that may never come, and a device never ends. Checked before a file is
// opened by name (links are followed).
//
// InvalidInput, naming the file, when `path` exists and is not a regular
// file; nothing otherwise (a missing file is the opener's to report).
Status requireRegularFile(const std::string& path);

}  // namespace lumo
