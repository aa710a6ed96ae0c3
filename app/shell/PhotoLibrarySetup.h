#pragma once

#include "photos/PhotoLibrary.h"

#include <QString>

#include <memory>

namespace lumo {

class SettingsStore;

// Where the application's photo library keeps its media: a folder of the
// user's pictures, "<Pictures>/Lumo Stereo Shooter", unless the setting
// "library/mediaFolder" names another folder. The index stays in the
// application's data directory.
class PhotoLibrarySetup {
public:
    PhotoLibrarySetup() = delete;

    static constexpr const char* kMediaFolderKey = "library/mediaFolder";
    static constexpr const char* kMediaFolderName = "Lumo Stereo Shooter";

    static QString mediaFolder(const SettingsStore& settings);
    // Points the process's shared library at the media folder.
    static void install(const SettingsStore& settings);
    // Opens the shared library and waits for its media folder's sync; what
    // to tell the user when it cannot be opened or its media folder is away,
    // or nothing. `opened` gets the library when it could be opened;
    // `heldElsewhere` says whether another process holds it, and then what
    // is said is no fault but a notice: another window of the program has
    // the library (which opens here once it has let go), or is saving before
    // it closes; when it said so at the caller's last try already, the log
    // is not told again.
    static QString openProblem(std::shared_ptr<PhotoLibrary>* opened = nullptr, bool* heldElsewhere = nullptr);
    // What to tell the user of a library's media folder in this state, or
    // nothing when it takes saves.
    static QString mediaFolderProblem(const PhotoLibrary& library, PhotoLibrary::MediaFolderState state);
};

}  // namespace lumo
