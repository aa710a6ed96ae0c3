#pragma once

#include "media/Error.h"

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace lumo {

// Failures FileMover simulates (tests): a rename that crosses filesystems,
// a write that fails with `writeErrno` after `failAfterBytes` bytes, and a
// process killed (SIGKILL, by itself) once a save has reached `dieAtStep`
// (the steps are PhotoLibrary::SaveStep's), or once a deletion has reached
// `dieAtDeleteStep` (PhotoLibrary::DeleteStep's). `atStep` hears each step a
// save reaches, on the thread that saves, before it goes on (a test takes a
// disk out there).
struct FileMoverFaults {
    bool forceCrossDevice = false;
    std::optional<int> writeErrno;
    int64_t failAfterBytes = 0;
    int dieAtStep = 0;
    int dieAtDeleteStep = 0;
    std::function<void(int step)> atStep;
};

// The file work of a save, so that a crash or a failure never leaves a
// half-written file under a final name, and never loses the only copy.
//
// A file on the library's mount is moved by a rename. Otherwise (another
// filesystem, another mount of the same one such as a bind mount, a copy,
// bytes) the bytes go to a new file made exclusively in the staging folder
// (on the media folder's mount), are flushed to the disk, and that file is
// renamed to its final name. Renames never replace a file.
//
// The staging folder holds only files of ours, named "incoming-<16 hex
// digits>.tmp"; whatever else is found there is someone else's. Each is
// locked (flock) while it is written, so that the kernel tells a copy a
// running process is making from one a process ended while making. A mover
// without one (none could be made) fails every copy with the reason it was
// given.
class FileMover {
public:
    using Faults = FileMoverFaults;

    FileMover(std::string stagingFolder, Faults faults = {}, std::optional<Error> noStagingFolder = std::nullopt);

    const std::string& stagingFolder() const { return m_stagingFolder; }
    const Faults& faults() const { return m_faults; }

    // Whether the file at `path`, of this status, can be renamed into the
    // library (same filesystem and same mount).
    bool renames(const std::string& path, const struct stat& source) const;
    // Whether `name` is one the staging folder gives its files.
    static bool isStagingName(const std::string& name);
    // Removes from `folder` the copies a process ended while making: regular
    // files under the staging folder's names (links and anything else stay)
    // that no process holds locked and that have not changed for
    // `quietForMs` (a copy between its creation and its lock, or between its
    // last write and its rename, is unlocked for a moment). Returns the
    // names removed, with their sizes.
    static std::vector<std::pair<std::string, int64_t>> removeAbandonedCopies(const std::string& folder,
                                                                              int64_t quietForMs);
    // Whether two paths lie on one mount, so that a rename between them can
    // work; false when either cannot be looked at.
    static bool sameMount(const std::string& first, const std::string& second);
    // Writes `bytes` to a new file in the staging folder and returns its path.
    // NoSpace when the disk is full, Io otherwise; nothing is left on failure.
    Result<std::string> stage(std::span<const uint8_t> bytes);
    // Copies `source` to a new file in the staging folder, as stage() does.
    Result<std::string> stageCopy(const std::string& source);
    // Renames `from` to `to`, which must not exist.
    Status rename(const std::string& from, const std::string& to) const;
    // Moves the file `from` to `to`, which must not exist (EEXIST as the
    // code when it does), with the staging folder beside `to`: a rename on
    // one filesystem; across filesystems a copy staged there (every write,
    // the size and the flush checked) is renamed to `to`, and only then is
    // `from` removed. On failure nothing is left of the copy and `from`
    // stays as it was.
    Status move(const std::string& from, const std::string& to);

private:
    Status writeAll(int fd, std::span<const uint8_t> bytes, int64_t& written);
    std::string newStagingPath() const;

    std::string m_stagingFolder;
    Faults m_faults;
    std::optional<Error> m_noStagingFolder;
};

}  // namespace lumo
