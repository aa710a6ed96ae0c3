#pragma once

#include "media/Error.h"

#include <QString>
#include <QStringList>

namespace lumo {

// The depth model a user (or the system's administrator) installs by hand,
// looked for before anything is downloaded:
//
//   <data folder>/LumoStereoShooter/Models/DepthAnythingV2SmallF16.mlmodelc/model.onnx
//
// for each of the XDG data folders, the user's first (~/.local/share, or
// $XDG_DATA_HOME), then the system's ($XDG_DATA_DIRS: /usr/local/share,
// /usr/share). The user's folder sits beside the photo library's.
//
// A model found there is used only when its graph has the depth model's
// contract (DepthAnythingV2SmallF16::modelDescription: the input "image" and
// the output "depth"); the verdict is kept for the file as it is (path, size,
// modification time), so a conversion does not read the graph again.
class InstalledDepthModel {
public:
    static constexpr const char* kModelsFolder = "LumoStereoShooter/Models";
    static constexpr const char* kResourceName = "DepthAnythingV2SmallF16.mlmodelc";
    static constexpr const char* kErrorDomain = "InstalledDepthModel";

    InstalledDepthModel() = delete;

    // The Models folders, in the order they are searched.
    static QStringList folders();
    // Where the user puts the model file: in the first folder.
    static QString userModelFile();

    // The model directory ("<folder>/DepthAnythingV2SmallF16.mlmodelc") of
    // the first folder whose model loads with the contract. InvalidInput
    // naming the rejected files and why when none does, or Io when no folder
    // holds a model file.
    static Result<QString> find(const QStringList& folders = InstalledDepthModel::folders());

    // What the window says when no model can be had: the model's name and
    // where to install it (`home` abbreviated to "~"), then `reason`.
    static QString missingText(const QString& reason, const QString& home);
};

}  // namespace lumo
