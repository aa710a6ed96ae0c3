/*
 * Writes small photos and movies for tests. Photos are encoded afresh on each call from a computed
 * gradient, while movies are made by external tools on first use, cached by kind and copied to the
 * wanted path. The size functions and the writers share the constants below, so a changed constant
 * changes both.
 */
#include "support/LibraryMediaFixtures.h"

#include "image/ImageDestination.h"
#include "support/PhotoFixtures.h"
#include "support/StereoSourceMovies.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace lumo::test {
namespace {

constexpr int kPhotoWidth = 64;
constexpr int kPhotoHeight = 48;
constexpr int kMovieWidth = 160;
constexpr int kMovieHeight = 96;

// Blue follows x, green follows y and red is the tint, which tells two pictures of a pair apart.
// At 64 by 48 the largest values are 63 * 4 = 252 and 47 * 5 = 235, so neither ramp wraps; a
// larger picture would repeat.
Image gradientPicture(int width, int height, uint8_t tint) {
    auto buffer = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = buffer->row(0, y);
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = uint8_t(x * 4);
            row[x * 4 + 1] = uint8_t(y * 5);
            row[x * 4 + 2] = tint;
            row[x * 4 + 3] = 255;
        }
    }
    return Image(buffer);
}

std::string writePhoto(const std::string& path, bool stereo) {
    auto destination = ImageDestination::create(path, stereo ? "public.heic" : "public.jpeg", stereo ? 2 : 1);
    if (!destination.ok())
        return destination.error().description;
    if (stereo) {
        destination.value()->setProperties(stereoPairContainer());
    }
    // Adds as many pictures as were announced to create(), with tints 60 and, for a pair, 160.
    for (int index = 0; index < (stereo ? 2 : 1); ++index)
        destination.value()->addImage(gradientPicture(kPhotoWidth, kPhotoHeight, uint8_t(60 + 100 * index)),
                                      ImageProperties{});
    const Status written = destination.value()->finalize();
    return written.ok() ? std::string() : written.error().description;
}

// The movies, made once and kept in a folder that lives for the process.
std::string cachedMovie(LibraryFixture fixture, const std::string& ffmpeg, const std::string& x265) {
    static std::mutex mutex;
    static std::unique_ptr<TemporaryDirectory> folder;
    static std::map<LibraryFixture, std::string> made;
    // Held while a movie is being made too, so a second thread waits for the finished file instead
    // of writing to the same path.
    std::lock_guard lock(mutex);
    if (auto found = made.find(fixture); found != made.end())
        return found->second;
    if (!folder)
        folder = std::make_unique<TemporaryDirectory>();
    const bool twoView = fixture == LibraryFixture::TwoViewMovie;
    const std::string path = folder->file(twoView ? "two-view.mov" : "flat.mp4");
    SourceMovieOptions options;
    options.eyeWidth = kMovieWidth;  // a half side-by-side frame is one eye wide
    options.eyeHeight = kMovieHeight;
    options.frameCount = 6;
    options.toneOnsetSeconds = -1;
    options.ffmpeg = ffmpeg;
    options.x265 = x265;
    const std::string error =
        makeSourceMovie(path, twoView ? StereoLayout::TwoView : StereoLayout::HalfSideBySide, options);
    // A failure is not recorded, so the next call tries again.
    if (!error.empty())
        return {};
    // The key is the fixture alone: once a movie is made, later calls get it whatever tool paths
    // they pass.
    made[fixture] = path;
    return path;
}

}  // namespace

const char* fixtureName(LibraryFixture fixture) {
    switch (fixture) {
    case LibraryFixture::StereoHeic: return "StereoHeic";
    case LibraryFixture::Jpeg: return "Jpeg";
    case LibraryFixture::TwoViewMovie: return "TwoViewMovie";
    case LibraryFixture::FlatMovie: return "FlatMovie";
    }
    return "";
}

int fixtureWidth(LibraryFixture fixture) {
    return fixture == LibraryFixture::StereoHeic || fixture == LibraryFixture::Jpeg ? kPhotoWidth : kMovieWidth;
}

int fixtureHeight(LibraryFixture fixture) {
    return fixture == LibraryFixture::StereoHeic || fixture == LibraryFixture::Jpeg ? kPhotoHeight : kMovieHeight;
}

std::string writeLibraryFixture(LibraryFixture fixture, const std::string& path, const std::string& ffmpeg,
                                const std::string& x265) {
    switch (fixture) {
    case LibraryFixture::StereoHeic: return writePhoto(path, true);
    case LibraryFixture::Jpeg: return writePhoto(path, false);
    case LibraryFixture::TwoViewMovie:
    case LibraryFixture::FlatMovie: {
        const std::string source = cachedMovie(fixture, ffmpeg, x265);
        if (source.empty())
            return "cannot make the movie fixture";
        std::error_code error;
        // Each caller gets its own copy and may change it without touching the cached movie. A
        // file already at the path is replaced.
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing, error);
        return error ? error.message() : std::string();
    }
    }
    return "unknown fixture";
}

// An empty file and one that cannot be opened give the same empty string, so a test that must tell
// them apart has to check for the file itself.
std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return in ? bytes.str() : std::string();
}

}  // namespace lumo::test
