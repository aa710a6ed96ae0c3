#pragma once

#include "media/Error.h"

#include <QString>
#include <QStringList>

namespace lumo {

// The depth module's resource folder "LumoAIStereoPair_LumoAIStereoPair.bundle"
// (the warp's kernel library and, optionally, a copy of the depth model).
//
// It is looked for in these folders, in order, and the first that holds it
// wins: each folder of the environment variable kSearchPathVariable
// (colon-separated), the installation's shared data folder
// ("<executable dir>/../share/lumo-stereo-shooter"), and the executable's
// own folder. A missing bundle is an error the caller reports, not a stop.
class LumoAIStereoPairBundle {
public:
    static constexpr const char* kBundleName = "LumoAIStereoPair_LumoAIStereoPair.bundle";
    static constexpr const char* kSearchPathVariable = "LUMO_RESOURCE_PATH";
    static constexpr const char* kErrorDomain = "LumoAIStereoPair";

    LumoAIStereoPairBundle() = delete;

    static QStringList candidateFolders();
    // The bundle's folder in the first of `folders` that holds it; Io with
    // "unable to find bundle named LumoAIStereoPair_LumoAIStereoPair" otherwise.
    static Result<QString> locate(const QStringList& folders);
    // locate(candidateFolders()), worked out once per process.
    static const Result<QString>& path();

    // "<bundle>/<name>.<extension>" (a file or a directory) when it exists;
    // Io when the bundle or the resource is missing.
    static Result<QString> pathForResource(const QString& name, const QString& extension);
};

}  // namespace lumo
