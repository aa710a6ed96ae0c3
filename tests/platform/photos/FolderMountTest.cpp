// A media folder whose filesystem the library never recorded (an index from
// before it did) is taken for one away only where a disk is missing: it lies
// at or below a place where a disk is mounted, on a filesystem mounted above
// that place.

#include "photos/FolderMount.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace lumo {
namespace {

TEST(FolderMount, ADiskIsMissingWhereItsPlaceLiesOnTheFilesystemAbove) {
    struct Case {
        const char* name;
        const char* fstab;
        const char* folder;
        const char* mountPoint;  // of the folder's filesystem now
        bool missing;
    };
    const Case cases[] = {
        {"a removable disk not mounted", "", "/media/ann/DISK/Lumo", "/", true},
        {"a removable disk mounted", "", "/media/ann/DISK/Lumo", "/media/ann/DISK", false},
        {"a disk of fstab not mounted", "UUID=0f3c /srv/ann/Pictures ext4 defaults 0 2\n",
         "/srv/ann/Pictures/Lumo", "/", true},
        {"a disk of fstab mounted", "UUID=0f3c /srv/ann/Pictures ext4 defaults 0 2\n", "/srv/ann/Pictures/Lumo",
         "/srv/ann/Pictures", false},
        {"the folder itself in fstab, not mounted", "/dev/sdb1\t/srv/photos/\text4\tnoauto\t0 0\n", "/srv/photos",
         "/srv", true},
        {"a mount point with a space", "/dev/sdc1 /srv/My\\040Photos vfat user 0 0\n", "/srv/My Photos/Lumo", "/",
         true},
        {"a line left as a comment", "# /dev/sdd1 /srv/ann/Pictures ext4 defaults 0 2\n", "/srv/ann/Pictures/Lumo",
         "/", false},
        {"below a disk of fstab that is mounted", "/dev/sde1 /srv ext4 defaults 0 2\n",
         "/srv/ann/Pictures/Lumo", "/srv", false},
        {"where no disk is mounted", "UUID=1a2b / ext4 defaults 0 1\n", "/srv/ann/Pictures/Lumo", "/", false},
    };
    test::TemporaryDirectory folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fstab = folder.file("fstab");
        std::ofstream(fstab) << "# <file system> <mount point> <type> <options> <dump> <pass>\n" << c.fstab;
        const FolderMount now{c.mountPoint, 0xEF53};
        EXPECT_EQ(now.belowAMissingDisk(c.folder, FolderMount::diskPlaces(fstab)), c.missing);
    }
}

}  // namespace
}  // namespace lumo
