#pragma once

#include "media/Error.h"

#include <QString>

namespace lumo {

// What a window says of a photo library another copy of the program holds:
// in plain words, the path and the process left to the log. The copy runs
// on, or it is saving before it closes; either way the library opens once
// it has let go.
class LibraryHeldNotice {
public:
    LibraryHeldNotice() = delete;

    // Whether `error`, an opening's refusal, says another process holds the library.
    static bool isHeld(const Error& error);
    // The sentence for such a refusal.
    static QString text(const Error& error);
};

}  // namespace lumo
