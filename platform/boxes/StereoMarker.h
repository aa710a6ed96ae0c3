#pragma once

#include "media/Error.h"

#include <string>

namespace lumo {

// Stamps stereo metadata into a finished packed movie (both eyes in one
// frame): the stereoscopic video box ('st3d') of its video track's sample
// entry, saying side by side or over-under. The stamp is written into a new
// file beside the movie that then replaces it, so the movie stays whole
// (stamped or as it was) whatever happens.
//
// Use: set the movie's path and the stereo mode, then injectMetadata.
class StereoMarker {
public:
    // The stereo modes a caller asks for (the values of 'st3d').
    static constexpr int kStereoModeOverUnder = 1;
    static constexpr int kStereoModeSideBySide = 2;

    StereoMarker() = default;

    void setInPath(std::string path) { m_inPath = std::move(path); }
    const std::string& inPath() const { return m_inPath; }
    void setStereoMode(int stereoMode) { m_stereoMode = stereoMode; }
    int stereoMode() const { return m_stereoMode; }

    // Stamps the marker's movie; true on success. A failure is logged.
    static bool injectMetadata(const StereoMarker& marker);

    // The same, with the reason for a failure: InvalidInput for a mode other
    // than 1 or 2 or a file that is not a movie with a video track, Io or
    // NoSpace when it cannot be read or the new file cannot be written.
    lumo::Status inject() const;

private:
    std::string m_inPath;
    int m_stereoMode = 0;
};

}  // namespace lumo
