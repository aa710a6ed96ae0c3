#pragma once

#include "support/HeldGate.h"

namespace lumo::test {

// Every opening of a photo library held where it starts, until release() or
// the hang's bound, as a media folder on a disk spinning up or a share that
// stopped answering holds it; no hold once the object goes.
class HeldLibraryOpening {
public:
    HeldLibraryOpening();
    ~HeldLibraryOpening();
    HeldLibraryOpening(const HeldLibraryOpening&) = delete;
    HeldLibraryOpening& operator=(const HeldLibraryOpening&) = delete;

    // Whether an opening has come to the hold.
    bool entered() const { return m_gate.entered(); }
    // Whether the hold still stands (it was not given up at the hang's bound).
    bool holding() const { return m_gate.holding(); }
    void release() { m_gate.release(); }

private:
    HeldGate m_gate;
};

}  // namespace lumo::test
