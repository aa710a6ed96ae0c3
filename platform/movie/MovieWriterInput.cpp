/*
 * Passes samples to the writer's hooks and keeps a pull block going on the producer's queue. Each
 * run queues the next one instead of looping, so the queue is released between runs.
 */
#include "movie/MovieWriterInput.h"

namespace lumo {

std::shared_ptr<MovieWriterInput> MovieWriterInput::make(MediaType mediaType, Hooks hooks) {
    return std::shared_ptr<MovieWriterInput>(new MovieWriterInput(mediaType, std::move(hooks)));
}

MovieWriterInput::MovieWriterInput(MediaType mediaType, Hooks hooks)
    : m_mediaType(mediaType), m_hooks(std::move(hooks)) {}

bool MovieWriterInput::isReadyForMoreMediaData() const {
    return !m_finished && m_hooks.isReady && m_hooks.isReady();
}

bool MovieWriterInput::appendSampleBuffer(const SampleBuffer& sample) {
    return isReadyForMoreMediaData() && m_hooks.append && m_hooks.append(sample);
}

void MovieWriterInput::markAsFinished() {
    // exchange returns the old value, so when two threads finish the input at once, one of them
    // calls the hook.
    if (m_finished.exchange(true))
        return;
    if (m_hooks.markFinished)
        m_hooks.markFinished();
}

void MovieWriterInput::requestMediaDataWhenReadyOnQueue(SerialQueue& queue, std::function<void()> block) {
    if (!block)
        return;
    // A queued request does not keep the input alive; if the input is gone by then, the block is
    // dropped without running.
    std::weak_ptr<MovieWriterInput> weakSelf = weak_from_this();
    SerialQueue* target = &queue;
    queue.async([weakSelf, target, block = std::move(block)]() mutable {
        if (auto self = weakSelf.lock())
            self->runRequest(*target, std::move(block));
    });
}

void MovieWriterInput::runRequest(SerialQueue& queue, std::function<void()> block) {
    // Readiness is tested after the run, so the block runs at least once.
    block();
    if (!isReadyForMoreMediaData())
        return;  // finished or stopped: the block and what it holds go
    requestMediaDataWhenReadyOnQueue(queue, std::move(block));
}

}  // namespace lumo
