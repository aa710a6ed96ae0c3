#pragma once

#include "PermissionsKit/Permission.h"

#include <functional>
#include <memory>
#include <vector>

namespace lumo {

// Asks for a list of permissions one after another: the next request starts
// only once the previous one has completed, and `finished` runs once after
// the last (at once for an empty list). A permission whose completion runs
// more than once moves the sequence on only the first time, so `finished`
// never runs twice. The sequence keeps itself alive until it has finished.
class PermissionRequestSequence : public std::enable_shared_from_this<PermissionRequestSequence> {
public:
    static std::shared_ptr<PermissionRequestSequence> start(std::vector<std::shared_ptr<Permission>> permissions,
                                                            std::function<void()> finished);

    bool isFinished() const { return m_finished; }
    // How many requests have completed.
    std::size_t completedCount() const { return m_next; }

private:
    PermissionRequestSequence(std::vector<std::shared_ptr<Permission>> permissions, std::function<void()> finished);
    void requestNext();

    std::vector<std::shared_ptr<Permission>> m_permissions;
    std::function<void()> m_onFinished;
    std::size_t m_next = 0;
    bool m_finished = false;
};

}  // namespace lumo
