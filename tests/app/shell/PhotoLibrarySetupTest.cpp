// The library's media go where a desktop user looks for pictures: the XDG
// pictures folder the user chose, or the folder the setting names.

#include "shell/PhotoLibrarySetup.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace lumo
