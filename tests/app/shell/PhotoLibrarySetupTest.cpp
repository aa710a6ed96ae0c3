// The library's media go where a desktop user looks for pictures: the XDG
// pictures folder the user chose, or the folder the setting names.

#include "photos/PhotoLibrary.h"
#include "shell/PhotoLibrarySetup.h"
#include "support/LibraryMediaFixtures.h"
#include "support/ScopedTmpfs.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the object's life.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

struct FolderCase {
    const char* name;
    const char* userDirs;  // the user's user-dirs.dirs, or none
    const char* setting;   // library/mediaFolder, or none
    const char* expected;  // under the home folder
};

TEST(PhotoLibrarySetup, TheMediaGoToThePicturesFolderUnlessTheSettingNamesAnother) {
    const FolderCase cases[] = {
        {"the pictures folder", nullptr, nullptr, "Pictures/Lumo Stereo Shooter"},
        {"a pictures folder of the user's choice", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", nullptr,
         "Bilder/Lumo Stereo Shooter"},
        {"the setting, absolute", nullptr, "@HOME@/Stereo", "Stereo"},
        {"the setting, under the home folder", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "Media/3D", "Media/3D"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        const fs::path home = folder.path() / "home";
        const fs::path config = folder.path() / "config";
        fs::create_directories(home);
        fs::create_directories(config);
        if (c.userDirs)
            std::ofstream(config / "user-dirs.dirs") << c.userDirs;
        ScopedVariable homeVariable("HOME", home.string());
        ScopedVariable configVariable("XDG_CONFIG_HOME", config.string());
        SettingsStore settings(QString::fromStdString(folder.file("settings.ini")));
        if (c.setting)
            settings.setValue(QString::fromLatin1(PhotoLibrarySetup::kMediaFolderKey),
                              QString::fromLatin1(c.setting).replace(QStringLiteral("@HOME@"),
                                                                    QString::fromStdString(home.string())));
        EXPECT_EQ(PhotoLibrarySetup::mediaFolder(settings).toStdString(), (home / c.expected).string());
    }
}

// What the window says of a media folder that takes no saves for want of a
// disk: what was seen (an empty folder where a disk is normally mounted, and
// none is; or no folder there, on such a disk) and what the user can do (plug
// the disk in, or name another folder in the settings file); and of a disk
// mounted over the folder: the photos saved before lie hidden under it, and
// where; and of that disk unmounted: the photos saved onto it are not shown
// and captures wait until it is back, those saved before are shown, and
// what the user can do. A folder that takes saves is not spoken of.
TEST(PhotoLibrarySetup, TheWindowSaysWhatItSawOfTheMediaFolderAndWhatTheUserCanDo) {
    enum class Folder { fstabMountPoint, belowFstabMountPoint, desktopMountPoint, plain, diskMountedOver, diskOverGone };
    struct Case {
        const char* name;
        Folder folder;
        std::vector<const char*> said;  // "" when nothing is
    };
    const Case cases[] = {
        {"the empty mount point of an fstab line", Folder::fstabMountPoint,
         {"holds none of its photos and movies: it is where a disk is normally mounted", "and none is", "Plug the disk in",
          "library/mediaFolder in ", "settings.ini"}},
        {"a folder still to be made on a disk of fstab", Folder::belowFstabMountPoint,
         {"is not there: it is on a disk normally mounted at", "Plug the disk in", "library/mediaFolder in "}},
        {"a desktop's mount point, gone with its disk", Folder::desktopMountPoint,
         {"is not there: a disk is normally mounted there, and none is", "Plug the disk in"}},
        {"a plain folder", Folder::plain, {}},
        {"a disk mounted over the folder", Folder::diskMountedOver,
         {"A disk is mounted over the photo library's folder", "lie hidden under it (on the filesystem at ",
          "New captures go onto the disk"}},
        {"the disk mounted over the folder unmounted", Folder::diskOverGone,
         {"The disk mounted over the photo library's folder", "is not mounted now",
          "the photos and movies saved onto it are not shown, and new captures wait, until it is back",
          "those saved in the folder before it was mounted are shown", "Plug the disk in", "library/mediaFolder in ",
          "settings.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        PhotoLibrary::Options options;
        options.folder = folder.file("data");
        const fs::path mountPoint = folder.path() / "DISK";
        fs::create_directories(mountPoint);
        std::ofstream(folder.file("fstab")) << "UUID=7a21 " << mountPoint.string() << " ext4 noauto 0 2\n";
        options.diskPlaces = MediaFolderDisk::Places::ofSystem(folder.file("fstab"));
        options.diskPlaces->desktopRoots.push_back(folder.file("media"));
        options.mediaFolder = c.folder == Folder::fstabMountPoint        ? mountPoint.string()
                              : c.folder == Folder::belowFstabMountPoint ? (mountPoint / "Lumo").string()
                              : c.folder == Folder::desktopMountPoint    ? (folder.path() / "media" / "ann" / "DISK").string()
                                                                         : folder.file("Lumo");
        std::optional<test::ScopedTmpfs> disk;
        auto savePhoto = [&](const char* name) {
            auto library = PhotoLibrary::open(options);
            ASSERT_TRUE(library.ok()) << library.error().description;
            AssetCreationRequest request;
            request.resourceType = AssetResourceType::photo;
            request.filePath = folder.file(name);
            request.shouldMoveFile = true;
            ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, *request.filePath), "");
            auto saved = library.value()->createAsset(request);
            ASSERT_TRUE(saved.ok()) << saved.error().description;
        };
        if (c.folder == Folder::diskMountedOver || c.folder == Folder::diskOverGone) {
            savePhoto("20240102030405.JPG");
            disk.emplace(options.mediaFolder, "4m");
            if (!disk->mounted())
                GTEST_SKIP() << "mounting a tmpfs is not allowed here (the test needs root)";
        }
        if (c.folder == Folder::diskOverGone) {
            savePhoto("20240102030406.JPG");
            disk.reset();
        }
        auto library = PhotoLibrary::open(options);
        ASSERT_TRUE(library.ok()) << library.error().description;
        const std::string said =
            PhotoLibrarySetup::mediaFolderProblem(*library.value(), library.value()->mediaFolderState()).toStdString();
        if (c.said.empty()) {
            EXPECT_EQ(said, "");
        }
        for (const char* part : c.said)
            EXPECT_NE(said.find(part), std::string::npos) << "\"" << part << "\" is not in: " << said;
    }
}

}  // namespace
}  // namespace lumo
