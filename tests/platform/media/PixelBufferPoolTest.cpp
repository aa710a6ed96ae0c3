/*
 * Follows buffers through a PixelBufferPool: createPixelBuffer lends one, it counts as in use
 * until its last reference goes, and then it waits as a free one for the next caller. The tests
 * watch this through the two counts and the address of the pixels. They also cover what is wiped
 * between users, how many free buffers are kept, a pool that dies before its buffer, and lending
 * to several threads.
 */
#include "media/PixelBufferPool.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace lumo;

namespace {

// With the default age of an hour no buffer goes stale during a test, so the free counts depend on
// returns and flushes alone.
PixelBufferPool::Attributes bgraAttributes(std::chrono::milliseconds maximumAge = std::chrono::hours(1)) {
    PixelBufferPool::Attributes attributes;
    attributes.pixelFormat = PixelFormat::BGRA32;
    attributes.width = 32;
    attributes.height = 16;
    attributes.colorPrimaries = ColorPrimaries::BT709;
    attributes.transferFunction = TransferFunction::BT709;
    attributes.yCbCrMatrix = YCbCrMatrix::BT709;
    attributes.minimumBufferCount = 3;
    attributes.maximumBufferAge = maximumAge;
    return attributes;
}

// EXPECT does not leave the function, so a refused pool is recorded as a failure and null is
// returned for the caller to check.
PixelBufferPoolRef makePool(const PixelBufferPool::Attributes& attributes) {
    auto pool = PixelBufferPool::create(attributes);
    EXPECT_TRUE(pool.ok());
    return pool.ok() ? pool.value() : nullptr;
}

}  // namespace

TEST(PixelBufferPool, ABufferComesBackForReuseWhenItsLastReferenceGoes) {
    const PixelBufferPoolRef pool = makePool(bgraAttributes());
    ASSERT_NE(pool, nullptr);

    PixelBufferRef first = pool->createPixelBuffer().value();
    // The raw address is kept without a reference, so it can identify the memory later without
    // keeping the buffer in use.
    const uint8_t* firstPixels = first->data(0);
    PixelBufferRef copy = first;
    EXPECT_EQ(pool->inUseBufferCount(), 1);
    EXPECT_EQ(pool->freeBufferCount(), 0);

    first.reset();
    EXPECT_EQ(pool->inUseBufferCount(), 1);  // a copy still holds it
    copy.reset();
    EXPECT_EQ(pool->inUseBufferCount(), 0);
    EXPECT_EQ(pool->freeBufferCount(), 1);

    PixelBufferRef again = pool->createPixelBuffer().value();
    // The same address shows that the waiting buffer was lent again rather than a new one
    // allocated.
    EXPECT_EQ(again->data(0), firstPixels);
    EXPECT_EQ(pool->freeBufferCount(), 0);
}

TEST(PixelBufferPool, ABufferLeavesWithThePoolsTagsOnly) {
    const PixelBufferPoolRef pool = makePool(bgraAttributes());
    PixelBufferRef buffer = pool->createPixelBuffer().value();
    EXPECT_EQ(buffer->format(), PixelFormat::BGRA32);
    EXPECT_EQ(buffer->width(), 32);
    EXPECT_EQ(buffer->height(), 16);
    EXPECT_EQ(buffer->attachments().colorPrimaries, ColorPrimaries::BT709);
    // A previous user's attachments do not travel to the next.
    buffer->attachments().exif["FocalLenIn35mmFilm"] = 26;
    buffer->attachments().intrinsicMatrix = Matrix3x3{};
    buffer->attachments().colorPrimaries = ColorPrimaries::BT2020;
    buffer.reset();
    // The free buffer is the one just returned, so this checks the cleaning on reuse: added
    // attachments are gone, and the overwritten primaries are back to the pool's BT709.
    PixelBufferRef reused = pool->createPixelBuffer().value();
    EXPECT_TRUE(reused->attachments().exif.empty());
    EXPECT_FALSE(reused->attachments().intrinsicMatrix.has_value());
    EXPECT_EQ(reused->attachments().colorPrimaries, ColorPrimaries::BT709);
}

TEST(PixelBufferPool, KeepsAtLeastTheMinimumAndDropsStaleExtras) {
    struct Case {
        const char* name;
        std::chrono::milliseconds maximumAge;
        int freeAfterReturn;
        int freeAfterFlush;
    };
    // Five buffers go out and come back against a minimum of three. With a long age the two extras
    // stay until flush() drops them (5, then 3); with an age of zero they are already gone after
    // the return, and the flush finds nothing more to drop.
    const Case cases[] = {
        {"buffers never stale: all five wait until a flush", std::chrono::hours(1), 5, 3},
        {"buffers stale at once: the minimum of three stays", std::chrono::milliseconds(0), 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelBufferPoolRef pool = makePool(bgraAttributes(c.maximumAge));
        std::vector<PixelBufferRef> buffers;
        std::set<const uint8_t*> distinct;
        for (int i = 0; i < 5; ++i) {
            buffers.push_back(pool->createPixelBuffer().value());
            // The five buffers are held at the same time, so five different addresses prove that
            // none was lent twice.
            distinct.insert(buffers.back()->data(0));
        }
        EXPECT_EQ(distinct.size(), 5u);
        EXPECT_EQ(pool->inUseBufferCount(), 5);
        buffers.clear();
        EXPECT_EQ(pool->inUseBufferCount(), 0);
        EXPECT_EQ(pool->freeBufferCount(), c.freeAfterReturn);
        pool->flush();
        EXPECT_EQ(pool->freeBufferCount(), c.freeAfterFlush);
    }
}

TEST(PixelBufferPool, BuffersOutliveTheirPool) {
    PixelBufferRef survivor;
    {
        const PixelBufferPoolRef pool = makePool(bgraAttributes());
        // The pool's last reference here goes at the closing brace, while the buffer is still
        // held; its memory must stay writable after that.
        survivor = pool->createPixelBuffer().value();
    }
    ASSERT_NE(survivor, nullptr);
    survivor->data(0)[0] = 42;
    EXPECT_EQ(survivor->data(0)[0], 42);
    survivor.reset();  // freed, nowhere to go back to
}

TEST(PixelBufferPool, RefusesImpossibleBuffers) {
    struct Case {
        const char* name;
        PixelFormat format;
        int width;
        int height;
    };
    // An odd width cannot be halved for 4:2:0 chroma: 33 would need 16.5 samples in a row. Bad
    // sizes are refused when the pool is created, before a buffer is asked for.
    const Case cases[] = {
        {"no format", PixelFormat::Unset, 32, 16},
        {"zero width", PixelFormat::BGRA32, 0, 16},
        {"negative height", PixelFormat::BGRA32, 32, -1},
        {"odd 4:2:0 width", PixelFormat::YUV420BiPlanar10, 33, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBufferPool::Attributes attributes = bgraAttributes();
        attributes.pixelFormat = c.format;
        attributes.width = c.width;
        attributes.height = c.height;
        const auto pool = PixelBufferPool::create(attributes);
        ASSERT_FALSE(pool.ok());
        EXPECT_EQ(pool.error().kind, ErrorKind::InvalidInput);
    }
}

TEST(PixelBufferPool, LendsDistinctBuffersToManyThreads) {
    const PixelBufferPoolRef pool = makePool(bgraAttributes());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < 200; ++i) {
                PixelBufferRef buffer = pool->createPixelBuffer().value();
                // Nobody else writes this buffer while it is ours.
                buffer->data(0)[0] = uint8_t(t);
                // Yielding between the write and the check invites the other threads in, so a
                // buffer lent to two of them would probably show the other's number.
                std::this_thread::yield();
                EXPECT_EQ(buffer->data(0)[0], uint8_t(t));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(pool->inUseBufferCount(), 0);
    // Each of the four threads holds at most one buffer at a time, so the pool never needs more
    // than four; at least one was made and returned.
    EXPECT_LE(pool->freeBufferCount(), 4);
    EXPECT_GE(pool->freeBufferCount(), 1);
}
