#include "photos/MediaFolderPresence.h"

namespace lumo {

MediaFolderPresence::Decision MediaFolderPresence::decide(const Facts& facts) {
    constexpr Decision kAway{State::away, false, false, false};
    constexpr Decision kPresent{State::present, true, true, false};
    if (!facts.there) {
        // Made only where nothing of it is waited for: no rows, and not on
        // another filesystem than recorded, nor below a disk's place whose
        // disk is not mounted (the empty mount point of a disk that holds it).
        const bool made =
            !facts.hasRows && (facts.recorded ? facts.onRecordedFilesystem : !facts.guessedDiskMissing);
        return Decision{State::missing, false, false, made};
    }
    // Its own files say where it is, whatever the record says.
    if (facts.holdsARowsFile)
        return kPresent;
    if (facts.recorded) {
        if (facts.onRecordedFilesystem)
            return kPresent;  // emptied by hand, or all deleted through the library
        if (facts.holdsFilesOfItsOwn && !facts.recordedDiskMissing)
            return kPresent;  // the folder now
        return kAway;
    }
    if (facts.holdsFilesOfItsOwn)
        return kPresent;
    // A disk's place left empty takes nothing, rows or none: what is saved
    // there would be hidden under the disk once it is back.
    if (facts.guessedDiskMissing)
        return kAway;
    if (!facts.hasRows)
        return kPresent;
    // Emptied by hand, or a disk away where none was expected: saves go in,
    // and the rows wait until the folder holds files again.
    return Decision{State::present, false, false, false};
}

}  // namespace lumo
