// Where a media folder's disk belongs. Where its filesystem was recorded, a
// folder on another one that holds nothing is away (a disk's empty mount
// point), and nothing is made or saved there; one that holds files is the
// folder now; a disk mounted on the folder itself takes the saves while the
// rows of the files hidden under it stay; once it is unmounted, the folder
// waits for it while files of its rows are not there. Without a record that binds, a
// folder waits for a disk only where one is known to belong and none is
// mounted; any other folder takes saves.

#include "photos/MediaFolderDisk.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

namespace lumo {

void PrintTo(const MediaFolderDisk::Decision& d, std::ostream* os) {
    *os << "{state " << int(d.state) << ", drops " << d.dropsRowsWithoutFiles << ", records " << d.recordsFilesystem
        << ", makes " << d.makesFolder << ", records a disk over it " << d.recordsDiskOver << "}";
}

namespace {

using Facts = MediaFolderDisk::Facts;
using Decision = MediaFolderDisk::Decision;
using State = MediaFolderDisk::State;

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
    kCoversRecorded = 1 << 8,
    kDiskOverMissing = 1 << 9,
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
    facts.coversRecorded = flags & kCoversRecorded;
    facts.diskOverMissing = flags & kDiskOverMissing;
    return facts;
}

constexpr Decision kPresent{State::present, true, true, false};
constexpr Decision kAway{State::away, false, false, false};
constexpr Decision kMissing{State::missing, false, false, false};
constexpr Decision kMissingMade{State::missing, false, false, true};
constexpr Decision kPresentRowsWait{State::present, false, false, false};
constexpr Decision kCovered{State::present, false, false, false, true};
constexpr Decision kDiskOverAway{State::diskOverAway, false, false, false};

TEST(MediaFolderDisk, AFolderOnAnotherFilesystemThanRecordedIsAwayUnlessItHoldsFiles) {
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
        {"an empty disk mounted over a folder above it", kThere | kRows | kRecorded, kAway},
        {"an empty disk mounted over a folder above it, no rows", kThere | kRecorded, kAway},
        {"another folder chosen, holding files", kThere | kRows | kOwnFiles | kRecorded, kPresent},
        {"the disk back after a record taken while it was away", kThere | kRows | kOwnFiles | kRecorded, kPresent},
        // A disk mounted on the folder itself, over the filesystem recorded:
        // the files saved before lie hidden under it.
        {"an empty disk mounted over it", kThere | kRows | kRecorded | kCoversRecorded, kCovered},
        {"a disk mounted over it holding saves since",
         kThere | kRows | kARowsFile | kOwnFiles | kRecorded | kCoversRecorded, kCovered},
        // That disk unmounted: the folder holds the files saved before it,
        // and waits for the disk while files of its rows are not there.
        {"the disk over it unmounted, files saved onto it",
         kThere | kRows | kARowsFile | kOwnFiles | kRecorded | kOnRecorded | kDiskOverMissing, kDiskOverAway},
        {"the disk over it unmounted, nothing saved before it",
         kThere | kRows | kRecorded | kOnRecorded | kDiskOverMissing, kDiskOverAway},
        {"the disk over it unmounted, the files of all rows there",
         kThere | kRows | kARowsFile | kOwnFiles | kRecorded | kOnRecorded, kPresent},
        // An index from before the record.
        {"no record, a new library", kThere, kPresent},
        {"no record, holding its files", kThere | kRows | kARowsFile | kOwnFiles, kPresent},
        {"no record, holding files of its own", kThere | kRows | kOwnFiles, kPresent},
        {"no record, holding nothing where no disk is expected", kThere | kRows, kPresentRowsWait},
        {"no record, holding nothing where a disk belongs and none is", kThere | kRows | kGuessedDiskMissing, kAway},
        {"no record, files of its own where a disk belongs and none is",
         kThere | kRows | kOwnFiles | kGuessedDiskMissing, kPresent},
        // A new library, or one whose record binds nothing (no rows).
        {"a new library's folder where a disk belongs and none is", kGuessedDiskMissing, kMissing},
        {"a new library's folder, a disk's empty mount point", kThere | kGuessedDiskMissing, kAway},
        {"a new library's folder, a disk's mount point holding files of its own",
         kThere | kOwnFiles | kGuessedDiskMissing, kPresent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MediaFolderDisk::decide(factsOf(c.facts)), c.expected);
    }
}

// A folder on the filesystem recorded, where a disk was seen mounted over
// it and is not now: it waits for the disk, where it is, while files of its
// rows are not there; a folder holding them all, or a record of a disk over
// another folder, takes saves. The index is walked only where a disk over
// the folder was recorded.
TEST(MediaFolderDisk, AFolderWaitsForTheDiskSeenOverItWhileFilesOfItsRowsAreNotThere) {
    struct Case {
        const char* name;
        bool diskOverIt;  // else over another folder
        bool missesARowsFile;
        State state;
        bool saysTheFolder;  // its place is the folder
    };
    const Case cases[] = {
        {"files saved onto the disk", true, true, State::diskOverAway, true},
        {"the files of all rows there", true, false, State::present, false},
        {"a disk seen over another folder", false, true, State::present, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        const std::string media = folder.file("Lumo");
        std::filesystem::create_directories(media);
        std::ofstream(media + "/20240102030405.JPG") << "a photo saved before the disk";
        MediaFolderDisk::Index index;
        index.hasRows = true;
        index.holdsARowsFile = true;
        int walks = 0;
        index.missesARowsFile = [&] {
            ++walks;
            return c.missesARowsFile;
        };
        index.recorded = MediaFolderDisk::Filesystem::of(media);
        ASSERT_TRUE(index.recorded);
        index.diskOver = std::filesystem::canonical(c.diskOverIt ? std::filesystem::path(media) : folder.path()).string();
        const auto finding = MediaFolderDisk::find(media, index, MediaFolderDisk::Places{});
        EXPECT_EQ(finding.decision.state, c.state);
        EXPECT_EQ(finding.diskPlace, c.saysTheFolder ? index.diskOver : "");
        EXPECT_EQ(finding.decision.recordsFilesystem, c.state == State::present) << "the record moves on";
        EXPECT_EQ(walks, c.diskOverIt ? 1 : 0);
    }
}

// Without a record that binds, a disk is known to belong only at a mount
// point that stays while its disk is out (fstab's, or one recorded before):
// the mount point itself, or a folder not yet there below it; or at the
// level where desktops mount disks, made for the disk and removed with it:
// a folder not there at or below /media/USER/NAME. A folder that is there
// below such a place lies on the filesystem above, and any other folder
// (under /mnt, or the user's level of /media) is a folder.
TEST(MediaFolderDisk, ADiskIsKnownToBeMissingOnlyWhereItsMountPointIsKnown) {
    struct Case {
        const char* name;
        const char* fstab;
        const char* folder;
        bool there;
        const char* mountPoint;  // of the folder's filesystem now (or of the folder it would be made in)
        const char* missingAt;   // "" when no disk is missing
        const char* recorded = "";
    };
    const Case cases[] = {
        {"a removable disk not mounted", "", "/media/ann/DISK/Lumo", false, "/", "/media/ann/DISK"},
        {"a removable disk's mount point not mounted", "", "/media/ann/DISK", false, "/", "/media/ann/DISK"},
        {"a folder below the desktops' level on the filesystem above", "", "/media/ann/DISK/Lumo", true, "/", ""},
        {"a folder at the desktops' level on the filesystem above", "", "/media/ann/Photos", true, "/", ""},
        {"a removable disk mounted", "", "/media/ann/DISK/Lumo", false, "/media/ann/DISK", ""},
        {"a removable disk under /run/media not mounted", "", "/run/media/ann/DISK", false, "/",
         "/run/media/ann/DISK"},
        {"the user's level of /media", "", "/media/ann", false, "/", ""},
        {"a folder under /mnt", "", "/mnt/photos", true, "/", ""},
        {"a folder under /mnt not yet made", "", "/mnt/photos", false, "/", ""},
        {"a disk of fstab not mounted", "UUID=0f3c /srv/ann/Pictures ext4 defaults 0 2\n", "/srv/ann/Pictures/Lumo",
         false, "/", "/srv/ann/Pictures"},
        {"a folder below a disk of fstab not mounted, on the filesystem above",
         "UUID=0f3c /srv/ann/Pictures ext4 defaults 0 2\n", "/srv/ann/Pictures/Lumo", true, "/", ""},
        {"a disk of fstab mounted", "UUID=0f3c /srv/ann/Pictures ext4 defaults 0 2\n", "/srv/ann/Pictures/Lumo",
         false, "/srv/ann/Pictures", ""},
        {"the folder itself in fstab, not mounted", "/dev/sdb1\t/srv/photos/\text4\tnoauto\t0 0\n", "/srv/photos",
         true, "/srv", "/srv/photos"},
        {"the folder itself in fstab, not mounted, gone", "/dev/sdb1\t/srv/photos/\text4\tnoauto\t0 0\n",
         "/srv/photos", false, "/srv", "/srv/photos"},
        {"a folder of fstab under /mnt, not mounted", "/dev/sdb1 /mnt/photos ext4 noauto 0 0\n", "/mnt/photos", true,
         "/", "/mnt/photos"},
        {"a mount point with a space", "/dev/sdc1 /srv/My\\040Photos vfat user 0 0\n", "/srv/My Photos/Lumo", false,
         "/", "/srv/My Photos"},
        {"a line left as a comment", "# /dev/sdd1 /srv/ann/Pictures ext4 defaults 0 2\n", "/srv/ann/Pictures/Lumo",
         false, "/", ""},
        {"below a disk of fstab that is mounted", "/dev/sde1 /srv ext4 defaults 0 2\n", "/srv/ann/Pictures/Lumo",
         false, "/srv", ""},
        {"where no disk is mounted", "UUID=1a2b / ext4 defaults 0 1\n", "/srv/ann/Pictures/Lumo", false, "/", ""},
        {"a mount point recorded before, empty", "", "/srv/DISK", true, "/", "/srv/DISK", "/srv/DISK"},
        {"a folder on the disk recorded before, not there", "", "/srv/DISK/Photos", false, "/", "/srv/DISK",
         "/srv/DISK"},
    };
    test::TemporaryDirectory folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fstab = folder.file("fstab");
        std::ofstream(fstab) << "# <file system> <mount point> <type> <options> <dump> <pass>\n" << c.fstab;
        const MediaFolderDisk::Filesystem now{c.mountPoint, 0xEF53};
        EXPECT_EQ(MediaFolderDisk::missingDisk(c.folder, c.there, now, MediaFolderDisk::Places::ofSystem(fstab),
                                               c.recorded)
                      .value_or(""),
                  c.missingAt);
    }
}

}  // namespace
}  // namespace lumo
