#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace lumo::test {

// The load of a build on this machine, for as long as it lives: one and a
// half times as many threads as there are processors, each spinning at the
// usual priority.
class BusyMachine {
public:
    BusyMachine() {
        const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < processors + processors / 2; ++i)
            m_threads.emplace_back([stop = m_stop] {
                volatile unsigned long spin = 0;
                while (!stop->load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyMachine() {
        *m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

    int threads() const { return int(m_threads.size()); }

private:
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::thread> m_threads;
};

}  // namespace lumo::test
