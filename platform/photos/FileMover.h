#pragma once

#include "media/Error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lumo {

// Failures FileMover simulates (tests): a rename that crosses filesystems,
// and a write that fails with `writeErrno` after `failAfterBytes` bytes.
struct FileMoverFaults {
    bool forceCrossDevice = false;
    std::optional<int> writeErrno;
    int64_t failAfterBytes = 0;
};

// Puts files into the library so that a crash or a failure never leaves a
// half-written file under a final name, and never loses the only copy.
//
// A move on one filesystem is a rename. Otherwise (another filesystem, or a
// copy) the bytes go to a new file made exclusively in the staging folder
// inside the library, are flushed to the disk, and the file is renamed to
// its final name. The source is left alone: finish() removes it once the
// caller has committed, rollback() undoes the placement when it has not.
class FileMover {
public:
    enum class Placement { Unset = 0, Renamed, Copied };

    using Faults = FileMoverFaults;

    FileMover(std::string stagingFolder, Faults faults = {});

    // Places `source` at `destination` (which must not exist). NoSpace when
    // the disk is full, Io for other failures; on failure nothing is left
    // at the destination or in the staging folder, and the source is untouched.
    Result<Placement> place(const std::string& source, const std::string& destination, bool move);
    // Writes `bytes` to `destination` through the staging folder.
    Status write(std::span<const uint8_t> bytes, const std::string& destination);
    // Writes `bytes` to a new file in the staging folder and returns its path.
    Result<std::string> stage(std::span<const uint8_t> bytes);

    // After the commit: a copy made for a move removes its source.
    void finish(Placement placement, const std::string& source, bool move);
    // Without a commit: a renamed file goes back to `source`, a copy is removed.
    Status rollback(Placement placement, const std::string& source, const std::string& destination);

private:
    Result<std::string> copyToStaging(const std::string& source);
    Status writeAll(int fd, std::span<const uint8_t> bytes, int64_t& written);
    std::string newStagingPath() const;

    std::string m_stagingFolder;
    Faults m_faults;
};

}  // namespace lumo
