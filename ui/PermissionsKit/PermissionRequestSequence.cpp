/*
 * Walks the permission list with m_next, which is both the current position and the test that a
 * completion belongs to the current request.
 */
#include "PermissionsKit/PermissionRequestSequence.h"

namespace lumo {

PermissionRequestSequence::PermissionRequestSequence(std::vector<std::shared_ptr<Permission>> permissions,
                                                     std::function<void()> finished)
    : m_permissions(std::move(permissions)), m_onFinished(std::move(finished)) {}

std::shared_ptr<PermissionRequestSequence> PermissionRequestSequence::start(
    std::vector<std::shared_ptr<Permission>> permissions, std::function<void()> finished) {
    std::shared_ptr<PermissionRequestSequence> sequence(
        new PermissionRequestSequence(std::move(permissions), std::move(finished)));
    // Cannot move into the constructor: shared_from_this() needs a shared_ptr that already owns
    // the object.
    sequence->requestNext();
    return sequence;
}

void PermissionRequestSequence::requestNext() {
    if (m_next >= m_permissions.size()) {
        m_finished = true;
        // The member is emptied before the call, so the callback cannot be run from it again.
        if (std::function<void()> finished = std::exchange(m_onFinished, nullptr))
            finished();
        return;
    }
    const std::size_t index = m_next;
    std::shared_ptr<Permission> permission = m_permissions[index];
    // Null entries are stepped over but still raise completedCount().
    if (!permission) {
        ++m_next;
        requestNext();
        return;
    }
    permission->request([self = shared_from_this(), index] {
        if (self->m_finished || self->m_next != index)
            return;  // a second completion of the same request
        ++self->m_next;
        self->requestNext();
    });
}

}  // namespace lumo
