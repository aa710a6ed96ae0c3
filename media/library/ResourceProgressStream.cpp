/*
 * Passes updates from a request's thread to its reader through one mutex-guarded queue; yield
 * appends and wakes, next waits and takes the oldest.
 */
#include "library/ResourceProgressStream.h"

namespace lumo {

void ResourceProgressStream::yield(ResourceProgressUpdate update) {
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_finished = update.isFinal;
        m_updates.push_back(std::move(update));
    }
    m_ready.notify_all();
}

std::optional<ResourceProgressUpdate> ResourceProgressStream::next() {
    std::unique_lock lock(m_mutex);
    // Waiting on m_finished too lets a reader that has drained the queue get nothing instead of
    // blocking forever.
    m_ready.wait(lock, [this] { return !m_updates.empty() || m_finished; });
    if (m_updates.empty())
        return std::nullopt;
    ResourceProgressUpdate update = std::move(m_updates.front());
    m_updates.pop_front();
    return update;
}

bool ResourceProgressStream::isFinished() const {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

size_t ResourceProgressStream::bufferedCount() const {
    std::lock_guard lock(m_mutex);
    return m_updates.size();
}

}  // namespace lumo
