/*
 * Lends pixel buffers of one format and size and takes each back when its last reference goes. The
 * pool and its leases share one State: the pool owns it, while a lease holds it only weakly, so
 * buffers still out do not keep a dropped pool alive. createPixelBuffer() takes a waiting buffer
 * or makes one, wraps it in a Lease, and ~Lease brings it back through giveBack(). The mutex
 * guards the waiting queue and the counts; buffers are made and freed outside it, so slow memory
 * work does not block other users.
 */
#include "media/PixelBufferPool.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace lumo {

struct PixelBufferPool::State {
    using Clock = std::chrono::steady_clock;
    struct FreeBuffer {
        PixelBufferRef buffer;
        Clock::time_point returned;
    };

    Attributes attributes;
    PixelBufferAttachments initialAttachments;
    mutable std::mutex mutex;
    std::deque<FreeBuffer> freeBuffers;  // oldest first
    int inUse = 0;
    int made = 0;

    // Drops the oldest waiting buffers beyond the minimum count that are
    // older than `maximumAge`. Called with the mutex held; the buffers are
    // freed by the caller after unlocking.
    std::deque<FreeBuffer> takeExpired(std::chrono::milliseconds maximumAge) {
        // With a minimum of 3 and a maximum age of 1000 ms, five waiting buffers whose front two
        // came back 1500 and 1200 ms ago lose both; with four waiting only the first goes, since
        // the size test then stops the loop.
        std::deque<FreeBuffer> expired;
        const auto now = Clock::now();
        while (int(freeBuffers.size()) > attributes.minimumBufferCount &&
               now - freeBuffers.front().returned >= maximumAge) {
            expired.push_back(std::move(freeBuffers.front()));
            freeBuffers.pop_front();
        }
        return expired;
    }

    void giveBack(PixelBufferRef buffer) {
        // Declared outside the locked block on purpose: the expired buffers are destroyed at the
        // end of the function, after the mutex is released. No timer runs, so age is only looked
        // at here, when some buffer comes back.
        std::deque<FreeBuffer> expired;
        {
            std::lock_guard lock(mutex);
            --inUse;
            freeBuffers.push_back(FreeBuffer{std::move(buffer), Clock::now()});
            expired = takeExpired(attributes.maximumBufferAge);
        }
    }
};

// Owns a pool buffer while it is out; hands it back when the last
// reference to the lent buffer goes.
struct PixelBufferPool::Lease {
    PixelBufferRef buffer;
    std::weak_ptr<State> pool;

    ~Lease() {
        // lock() keeps the State alive for the whole of giveBack(), even if the pool goes
        // meanwhile. When it gives null, the buffer is freed with this lease.
        if (auto state = pool.lock())
            state->giveBack(std::move(buffer));
    }
};

Result<std::shared_ptr<PixelBufferPool>> PixelBufferPool::create(const Attributes& attributes) {
    PixelBufferRef first =
        PixelBuffer::create(attributes.pixelFormat, attributes.width, attributes.height, attributes.fill);
    if (!first)
        return Error::make(ErrorKind::InvalidInput,
                           "no " + fourCharCode(attributes.pixelFormat) + " pixel buffer of " +
                               std::to_string(attributes.width) + "x" + std::to_string(attributes.height) +
                               " can be made");
    auto state = std::make_shared<State>();
    state->attributes = attributes;
    // A negative minimum would let an empty queue pass the size test in takeExpired(), which would
    // then read front() of nothing.
    if (state->attributes.minimumBufferCount < 0)
        state->attributes.minimumBufferCount = 0;
    state->initialAttachments.colorPrimaries = attributes.colorPrimaries;
    state->initialAttachments.transferFunction = attributes.transferFunction;
    state->initialAttachments.yCbCrMatrix = attributes.yCbCrMatrix;
    // The buffer made to check the attributes is the first one to lend.
    state->freeBuffers.push_back(State::FreeBuffer{std::move(first), State::Clock::now()});
    state->made = 1;
    // The constructor is private, so std::make_shared cannot reach it.
    return std::shared_ptr<PixelBufferPool>(new PixelBufferPool(std::move(state)));
}

PixelBufferPool::PixelBufferPool(std::shared_ptr<State> state) : m_state(std::move(state)) {}

PixelBufferPool::~PixelBufferPool() = default;

const PixelBufferPool::Attributes& PixelBufferPool::attributes() const {
    return m_state->attributes;
}

Result<PixelBufferRef> PixelBufferPool::createPixelBuffer() {
    PixelBufferRef buffer;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->freeBuffers.empty()) {
            // The most recently returned buffer is the warmest.
            buffer = std::move(m_state->freeBuffers.back().buffer);
            m_state->freeBuffers.pop_back();
        }
    }
    // Nothing was waiting, so one more is made. The number of buffers out at once has no limit
    // here.
    if (!buffer) {
        const Attributes& attributes = m_state->attributes;
        buffer = PixelBuffer::create(attributes.pixelFormat, attributes.width, attributes.height, attributes.fill);
        if (!buffer)
            return Error::make(ErrorKind::NoSpace, "the pixel buffer pool could not allocate a buffer");
        std::lock_guard lock(m_state->mutex);
        ++m_state->made;
    }
    // Wipes whatever attachments the previous user left, while nobody else holds the buffer.
    buffer->attachments() = m_state->initialAttachments;

    auto lease = std::make_shared<Lease>();
    lease->buffer = std::move(buffer);
    lease->pool = m_state;
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->inUse;
    }
    PixelBuffer* lent = lease->buffer.get();
    // This shared_ptr points at the buffer but counts references to the lease. The last copy to go
    // therefore runs ~Lease, which returns the buffer instead of freeing it.
    return PixelBufferRef(std::move(lease), lent);
}

int PixelBufferPool::freeBufferCount() const {
    std::lock_guard lock(m_state->mutex);
    return int(m_state->freeBuffers.size());
}

int PixelBufferPool::inUseBufferCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->inUse;
}

Status PixelBufferPool::growTo(int count, const std::function<bool()>& stopped) {
    const Attributes& attributes = m_state->attributes;
    {
        std::lock_guard lock(m_state->mutex);
        // Raised before any buffer is made, so that a giveBack() on another thread cannot expire
        // the new ones during the growth. It is never lowered here, and stays raised when the
        // growth is cancelled or fails.
        m_state->attributes.minimumBufferCount = std::max(m_state->attributes.minimumBufferCount, count);
    }
    for (;;) {
        {
            std::lock_guard lock(m_state->mutex);
            // Counted afresh on each round, as other threads may make buffers too. For a count of
            // 8 with 2 waiting and 1 in use, five are made if nobody else adds to them.
            if (int(m_state->freeBuffers.size()) + m_state->inUse >= count)
                return {};
        }
        if (stopped && stopped())
            return Error::make(ErrorKind::Cancelled, "the pixel buffer pool stopped growing");
        // Made outside the lock: the pool's users go on meanwhile.
        PixelBufferRef buffer = PixelBuffer::create(attributes.pixelFormat, attributes.width, attributes.height,
                                                    attributes.fill);
        if (!buffer)
            return Error::make(ErrorKind::NoSpace, "the pixel buffer pool could not allocate a buffer");
        // Touched once now, so that its first user does not pay for it; a
        // stop is heard between pieces of it.
        constexpr size_t kTouchedAtOnce = size_t(1) << 20;
        // The fill test sits in the loop condition, so for any other fill no plane is touched
        // here.
        for (int plane = 0; attributes.fill == PixelBuffer::Fill::unfilled && plane < buffer->planeCount(); ++plane) {
            const size_t bytes = buffer->bytesPerRow(plane) * size_t(buffer->planeHeight(plane));
            // A plane of 1080 rows of 7680 bytes is 8294400 bytes: seven pieces of 1048576 and a
            // last one of 954368, which std::min keeps inside the plane.
            for (size_t offset = 0; offset < bytes; offset += kTouchedAtOnce) {
                // Stopping here frees the half-touched buffer, which has not been counted in
                // `made`.
                if (stopped && stopped())
                    return Error::make(ErrorKind::Cancelled, "the pixel buffer pool stopped growing");
                std::memset(buffer->data(plane) + offset, 0, std::min(kTouchedAtOnce, bytes - offset));
            }
        }
        std::lock_guard lock(m_state->mutex);
        ++m_state->made;
        // Put at the front because createPixelBuffer() takes from the back: buffers that were
        // already waiting are lent before the new ones.
        m_state->freeBuffers.push_front(State::FreeBuffer{std::move(buffer), State::Clock::now()});
    }
}

void PixelBufferPool::setMinimumBufferCount(int count) {
    std::lock_guard lock(m_state->mutex);
    // Frees nothing by itself; a lower count takes effect at the next giveBack() or flush().
    // Clamped at 0 for the same reason as in create().
    m_state->attributes.minimumBufferCount = std::max(0, count);
}

int PixelBufferPool::buffersMade() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->made;
}

void PixelBufferPool::flush() {
    std::deque<State::FreeBuffer> expired;
    {
        std::lock_guard lock(m_state->mutex);
        // At age 0 every waiting buffer counts as old enough, so only the minimum count ends the
        // loop: of five waiting with a minimum of 3, two go. They are freed after the unlock.
        expired = m_state->takeExpired(std::chrono::milliseconds(0));
    }
}

}  // namespace lumo
