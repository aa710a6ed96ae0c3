/*
 * Hooks a gate's waiter into library openings; destruction releases the gate first, then clears
 * the hook.
 */
#include "support/library/HeldLibraryOpening.h"

#include "photos/PhotoLibrary.h"

namespace lumo::test {

HeldLibraryOpening::HeldLibraryOpening() { PhotoLibrary::setOpeningHook(m_gate.waiter()); }

HeldLibraryOpening::~HeldLibraryOpening() {
    release();
    PhotoLibrary::setOpeningHook({});
}

}  // namespace lumo::test
