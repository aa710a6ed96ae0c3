#pragma once

#include <QString>

namespace lumo {

// A path short enough for a line of the window's notices: a long one keeps
// its first folder and as many of its last parts as fit, around "…"
// ("/home/…/Pictures/Lumo Stereo Shooter"); a last part too long on its
// own is cut in its middle.
class ElidedPath {
public:
    ElidedPath() = delete;

    static constexpr int kMaxCharacters = 40;

    static QString of(const QString& path, int maxCharacters = kMaxCharacters);
};

}  // namespace lumo
