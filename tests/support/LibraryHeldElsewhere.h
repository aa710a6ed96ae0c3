#pragma once

#include <sys/types.h>

#include <filesystem>

namespace lumo::test {

// Another process holding the lock of the photo library in `folder` (as a
// copy of the application that opened it first does) until the object goes.
class LibraryHeldElsewhere {
public:
    explicit LibraryHeldElsewhere(const std::filesystem::path& folder);
    ~LibraryHeldElsewhere();
    LibraryHeldElsewhere(const LibraryHeldElsewhere&) = delete;
    LibraryHeldElsewhere& operator=(const LibraryHeldElsewhere&) = delete;

    // Whether the other process took the lock.
    bool holding() const { return m_holding; }

private:
    pid_t m_child = -1;
    bool m_holding = false;
};

}  // namespace lumo::test
