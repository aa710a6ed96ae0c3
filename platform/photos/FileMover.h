#pragma once

#include "media/Error.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lumo {

// Failures FileMover simulates (tests): a rename that crosses filesystems,
// a write that fails with `writeErrno` after `failAfterBytes` bytes, and a
// process killed (SIGKILL, by itself) once a save has reached `dieAtStep`
// (the steps are PhotoLibrary::SaveStep's).
struct FileMoverFaults {
    bool forceCrossDevice = false;
    std::optional<int> writeErrno;
    int64_t failAfterBytes = 0;
    int dieAtStep = 0;
};

// The file work of a save, so that a crash or a failure never leaves a
// half-written file under a final name, and never loses the only copy.
//
// A file on the library's filesystem is moved by a rename. Otherwise (another
// filesystem, a copy, bytes) the bytes go to a new file made exclusively in
// the staging folder (on the media folder's filesystem), are flushed to the
// disk, and that file is renamed to its final name. Renames never replace a
// file.
class FileMover {
public:
    using Faults = FileMoverFaults;

    FileMover(std::string stagingFolder, Faults faults = {});

    const std::string& stagingFolder() const { return m_stagingFolder; }
    const Faults& faults() const { return m_faults; }

    // Whether a file of this status can be renamed into the library (same
    // filesystem).
    bool renames(const struct stat& source) const;
    // Writes `bytes` to a new file in the staging folder and returns its path.
    // NoSpace when the disk is full, Io otherwise; nothing is left on failure.
    Result<std::string> stage(std::span<const uint8_t> bytes);
    // Copies `source` to a new file in the staging folder, as stage() does.
    Result<std::string> stageCopy(const std::string& source);
    // Renames `from` to `to`, which must not exist.
    Status rename(const std::string& from, const std::string& to) const;

private:
    Status writeAll(int fd, std::span<const uint8_t> bytes, int64_t& written);
    std::string newStagingPath() const;

    std::string m_stagingFolder;
    std::optional<dev_t> m_stagingDevice;  // known once the folder exists
    Faults m_faults;
};

}  // namespace lumo
