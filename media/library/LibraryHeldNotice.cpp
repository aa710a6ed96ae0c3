/*
 * Turns a refused opening into a window sentence: EBUSY alone marks a held library, and text,
 * which does not repeat that check, picks its wording by whether the holder is closing.
 */
#include "library/LibraryHeldNotice.h"

#include "photos/PhotoLibrary.h"
#include "vocabulary/Localized.h"

#include <cerrno>

namespace lumo {

bool LibraryHeldNotice::isHeld(const Error& error) { return error.code == EBUSY; }

QString LibraryHeldNotice::text(const Error& error) {
    if (PhotoLibrary::isHeldClosing(error))
        return localized("Another window of Lumo Stereo Shooter is still saving before it closes. The photo library "
                         "opens here once it is done.");
    return localized("Another window of Lumo Stereo Shooter has the photo library open. It opens here once that "
                     "window is closed.");
}

}  // namespace lumo
