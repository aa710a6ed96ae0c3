/*
 * Sorts a finished batch into one of three outcomes by its counts and words the message for each.
 */
#include "screens/BatchOutcome.h"

#include "vocabulary/Localized.h"

#include <algorithm>

namespace lumo {

BatchOutcome::BatchOutcome(int saved, int total)
    : m_saved(std::clamp(saved, 0, std::max(total, 0))), m_total(std::max(total, 0)) {
    // Tested first so that an empty run, 0 of 0, reads as nothing saved rather than all saved.
    // Counts are already clamped: 7 of 5 becomes 5 of 5.
    if (m_saved == 0)
        m_kind = Kind::noneSaved;
    else if (m_saved == m_total)
        m_kind = Kind::allSaved;
    else
        m_kind = Kind::someFailed;
}

QString BatchOutcome::message() const {
    switch (m_kind) {
    case Kind::allSaved: return localized("Saved To Photo Album");
    case Kind::someFailed: return localized("%n Failed", failed());
    case Kind::noneSaved: break;
    }
    return localized("Nothing Saved");
}

QString BatchOutcome::deletionFailedText() { return localized("Delete Original Failed"); }

}  // namespace lumo
