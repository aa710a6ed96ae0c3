#include "support/library/HeldLibraryOpening.h"

#include "photos/PhotoLibrary.h"
#include "support/HangBound.h"

namespace lumo::test {

HeldLibraryOpening::HeldLibraryOpening() {
    PhotoLibrary::setOpeningHook([state = m_state] {
        std::unique_lock lock(state->mutex);
        state->entered = true;
        state->changed.notify_all();
        if (!state->changed.wait_for(lock, kHang, [&] { return state->released; }))
            state->gaveUp = true;
    });
}

HeldLibraryOpening::~HeldLibraryOpening() {
    release();
    PhotoLibrary::setOpeningHook({});
}

bool HeldLibraryOpening::entered() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->entered;
}

bool HeldLibraryOpening::holding() const {
    std::lock_guard lock(m_state->mutex);
    return !m_state->released && !m_state->gaveUp;
}

void HeldLibraryOpening::release() {
    std::lock_guard lock(m_state->mutex);
    m_state->released = true;
    m_state->changed.notify_all();
}

}  // namespace lumo::test
