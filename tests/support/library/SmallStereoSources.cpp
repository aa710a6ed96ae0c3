/*
 * Writes one movie and one photo up front and hands out numbered copies, so the originals stay in
 * place for the next caller.
 */
#include "support/library/SmallStereoSources.h"

#include "photos/PhotoLibrary.h"
#include "support/LibraryMediaFixtures.h"
#include "support/RawVideoMovies.h"

#include <filesystem>

namespace lumo::test {

SmallStereoSources::SmallStereoSources(int movieFrames) {
    RawVideoMovieOptions packed;
    packed.width = 128;
    packed.height = 64;
    packed.frameCount = movieFrames;
    m_error = makeRawVideoMovie(movie(), packed);
    // The photo is written only after the movie succeeded, so the first error is the one kept.
    if (m_error.empty())
        m_error = writeLibraryFixture(LibraryFixture::StereoHeic, photo());
}

std::string SmallStereoSources::copyInto(const TemporaryDirectory& folder, bool movie) {
    // One count serves both kinds and every folder: copy-0.mov may be followed by copy-1.heic.
    const std::string copy = folder.file("copy-" + std::to_string(m_copies++) + (movie ? ".mov" : ".heic"));
    std::filesystem::copy_file(movie ? this->movie() : photo(), copy);
    return copy;
}

std::string SmallStereoSources::addToLibrary(PhotoLibrary& library, const TemporaryDirectory& folder, bool movie,
                                             int64_t creationDateMs, std::optional<GeoLocation> location) {
    AssetCreationRequest request;
    request.resourceType = movie ? AssetResourceType::video : AssetResourceType::photo;
    // The library is told to move the file, so it gets a copy; moving the original would leave
    // later calls nothing to copy.
    request.filePath = copyInto(folder, movie);
    request.shouldMoveFile = true;
    request.creationDateMs = creationDateMs;
    request.location = location;
    return library.createAsset(request).value();
}

}  // namespace lumo::test
