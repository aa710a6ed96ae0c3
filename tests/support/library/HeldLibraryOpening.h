#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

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
    bool entered() const;
    // Whether the hold still stands (it was not given up at the hang's bound).
    bool holding() const;
    void release();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        bool gaveUp = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace lumo::test
