// The media folder's rule: where its filesystem was recorded, a folder on
// another one that holds nothing is away (a disk's empty mount point), and
// nothing is made or saved there; one that holds files is the folder now.
// An index without a record drops no rows on a guess; nor, rows or none,
// does it make or save anything in a disk's place left empty.

#include "photos/MediaFolderPresence.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lumo {

void PrintTo(const MediaFolderPresence::Decision& d, std::ostream* os) {
    *os << "{state " << int(d.state) << ", drops " << d.dropsRowsWithoutFiles << ", records " << d.recordsFilesystem
        << ", makes " << d.makesFolder << "}";
}

namespace {

using Facts = MediaFolderPresence::Facts;
using Decision = MediaFolderPresence::Decision;
using State = MediaFolderPresence::State;

// Facts, written as the flags that hold.
enum : unsigned {
    kThere = 1 << 0,
    kRows = 1 << 1,
    kARowsFile = 1 << 2,
    kOwnFiles = 1 << 3,
    kRecorded = 1 << 4,
    kOnRecorded = 1 << 5,
    kRecordedDiskMissing = 1 << 6,
    kGuessedDiskMissing = 1 << 7,
};

Facts factsOf(unsigned flags) {
    Facts facts;
    facts.there = flags & kThere;
    facts.hasRows = flags & kRows;
    facts.holdsARowsFile = flags & kARowsFile;
    facts.holdsFilesOfItsOwn = flags & kOwnFiles;
    facts.recorded = flags & kRecorded;
    facts.onRecordedFilesystem = flags & kOnRecorded;
    facts.recordedDiskMissing = flags & kRecordedDiskMissing;
    facts.guessedDiskMissing = flags & kGuessedDiskMissing;
    return facts;
}

constexpr Decision kPresent{State::present, true, true, false};
constexpr Decision kAway{State::away, false, false, false};
constexpr Decision kMissing{State::missing, false, false, false};
constexpr Decision kMissingMade{State::missing, false, false, true};
constexpr Decision kPresentRowsWait{State::present, false, false, false};

TEST(MediaFolderPresence, AFolderOnAnotherFilesystemThanRecordedIsAwayUnlessItHoldsFiles) {
    struct Case {
        const char* name;
        unsigned facts;
        Decision expected;
    };
    const Case cases[] = {
        // Not there.
        {"a new library's folder", 0, kMissingMade},
        {"a folder with rows", kRows | kRecorded | kOnRecorded, kMissing},
        {"a folder on a disk away, no rows", kRecorded | kRecordedDiskMissing, kMissing},
        {"a folder that would be made on another filesystem, no rows", kRecorded, kMissing},
        {"a folder deleted whole on its filesystem, no rows", kRecorded | kOnRecorded, kMissingMade},
        // Where it was recorded.
        {"holding its files", kThere | kRows | kARowsFile | kOwnFiles | kRecorded | kOnRecorded, kPresent},
        {"emptied by hand", kThere | kRows | kRecorded | kOnRecorded, kPresent},
        {"all deleted through the library", kThere | kRecorded | kOnRecorded, kPresent},
        // On another filesystem than recorded.
        {"holding its files, moved with them", kThere | kRows | kARowsFile | kOwnFiles | kRecorded, kPresent},
        {"a disk's empty mount point", kThere | kRows | kRecorded | kRecordedDiskMissing, kAway},
        {"a disk's empty mount point, no rows", kThere | kRecorded | kRecordedDiskMissing, kAway},
        {"a disk's empty mount point with a photo put there",
         kThere | kRows | kOwnFiles | kRecorded | kRecordedDiskMissing, kAway},
        {"an empty disk mounted over it", kThere | kRows | kRecorded, kAway},
        {"an empty disk mounted over it, no rows", kThere | kRecorded, kAway},
        {"another folder chosen, holding files", kThere | kRows | kOwnFiles | kRecorded, kPresent},
        {"the disk back after a record taken while it was away", kThere | kRows | kOwnFiles | kRecorded, kPresent},
        // An index from before the record.
        {"no record, a new library", kThere, kPresent},
        {"no record, holding its files", kThere | kRows | kARowsFile | kOwnFiles, kPresent},
        {"no record, holding files of its own", kThere | kRows | kOwnFiles, kPresent},
        {"no record, holding nothing where no disk is expected", kThere | kRows, kPresentRowsWait},
        {"no record, holding nothing below a disk's place left empty", kThere | kRows | kGuessedDiskMissing, kAway},
        {"no record, files of its own below a disk's place left empty",
         kThere | kRows | kOwnFiles | kGuessedDiskMissing, kPresent},
        // A new library, or one whose record binds nothing (no rows).
        {"a new library's folder below a disk's place left empty", kGuessedDiskMissing, kMissing},
        {"a new library's folder, a disk's place left empty", kThere | kGuessedDiskMissing, kAway},
        {"a new library's folder below a disk's place left empty, with files of its own",
         kThere | kOwnFiles | kGuessedDiskMissing, kPresent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MediaFolderPresence::decide(factsOf(c.facts)), c.expected);
    }
}

}  // namespace
}  // namespace lumo
