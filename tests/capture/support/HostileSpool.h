#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumo::test {

// What no recorder writes, put at the end of a recording spool's file the
// way a damaged disk or an attacker leaves it. The bodies the records claim
// are holes: the file grows sparse to hold them and takes no room.
enum class HostileRecord {
    OverTheLimit,            // a view's record claiming 300 MiB
    PastTheFileEnd,          // a whole-looking view whose body the file does not hold
    ThreeSoundsOf4GiB,       // three sound buffers of 4 GiB each, their sample counts agreeing
    FrameOf4GiB,             // a frame of two views claiming 4 GiB each
    ViewFarLargerThanItsPicture,  // 200 MiB for a small picture
    PictureLargerThanACamera,     // a head naming a 60000 x 60000 picture
    SoundClaimingMoreSamples,     // a sample count whose byte count wraps to what it holds
};
const char* hostileRecordName(HostileRecord kind);
std::vector<HostileRecord> allHostileRecords();

// A spool's file as written, record by record.
struct SpoolRecord {
    uint32_t tag = 0;
    uint64_t offset = 0;  // of the record's start
    uint32_t length = 0;  // after the tag and itself
    std::string head;
};
std::vector<SpoolRecord> spoolRecords(const std::string& path);

// Appends `kind` to the spool at `path`, its heads copied from those of the
// spool at `headsFrom` (default: the same), which holds a view and a sound.
void appendHostileRecord(const std::string& path, HostileRecord kind, const std::string& headsFrom = {});
// Keeps the spool's head and description only (its first record).
void keepDescriptionOnly(const std::string& path);

// The most memory this process has held so far, in kilobytes.
long peakMemoryKilobytes();

}  // namespace lumo::test
