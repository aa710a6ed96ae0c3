#pragma once

#include <QString>

namespace lumo {

// A picked file or library item that an import could not read: the name it
// is shown by and why, in words for the window.
struct UnreadableItem {
    QString name;
    QString reason;           // "permission denied", "the photo library's folder … is not there"
    QString localIdentifier;  // a library item's; empty for a file
};

}  // namespace lumo
