#pragma once
#include "photos/AssetCreationRequest.h"
#include "support/TemporaryDirectory.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumo {
class PhotoLibrary;
}

namespace lumo::test {

// A small half side-by-side movie (128×64) and a stereo HEIC photo, written
// once into a folder of their own, for suites that fill a library or a
// batch with copies of them. Made in a suite's set-up: error() says what
// went wrong, empty when both were written.
class SmallStereoSources {
public:
    explicit SmallStereoSources(int movieFrames = 2);

    const std::string& error() const { return m_error; }
    std::string movie() const { return m_folder.file("hsbs.mov"); }
    std::string photo() const { return m_folder.file("pair.heic"); }

    // A copy of the movie (or the photo) in `folder`, under a name no
    // earlier copy has; the copy's path.
    std::string copyInto(const TemporaryDirectory& folder, bool movie);
    // A copy added to `library` as a new asset (the copy moves in); the
    // asset's identifier.
    std::string addToLibrary(PhotoLibrary& library, const TemporaryDirectory& folder, bool movie,
                             int64_t creationDateMs, std::optional<GeoLocation> location = std::nullopt);

private:
    TemporaryDirectory m_folder;
    std::string m_error;
    int m_copies = 0;
};

}  // namespace lumo::test
