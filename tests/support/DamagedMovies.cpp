/*
 * Builds damaged movies by generating a whole one beside the target path, reading it into memory
 * and writing back only a leading part. The box order decides what the cut destroys, so each
 * writer asks for the layout it needs and checks it before cutting. Errors travel as strings,
 * empty meaning success.
 */
#include "support/DamagedMovies.h"

#include "support/StereoSourceMovies.h"
#include "support/TopLevelBoxWalk.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace lumo::test {

namespace {

// A whole two-view movie, its top-level boxes and its bytes.
struct WholeMovie {
    std::vector<uint8_t> bytes;
    std::vector<TopLevelBox> boxes;
    std::string error;
};

// The bytes are loaded before the temporary movie and its parts are removed, so the result no
// longer depends on those files. Failed removals are ignored. Callers must check `error` before
// using `boxes`.
WholeMovie makeWhole(const std::string& path, bool indexFirst) {
    WholeMovie movie;
    const std::string whole = path + ".whole.mov";
    SourceMovieOptions options;
    options.frameCount = 30;
    options.toneOnsetSeconds = -1;
    options.faststart = indexFirst;
    movie.error = makeSourceMovie(whole, StereoLayout::TwoView, options);
    if (!movie.error.empty())
        return movie;
    std::ifstream in(whole, std::ios::binary);
    movie.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    std::error_code ignored;
    std::filesystem::remove(whole, ignored);
    std::filesystem::remove_all(whole + ".parts", ignored);
    const auto boxes = walkTopLevelBoxes(movie.bytes);
    if (!boxes)
        movie.error = "the movie's top-level boxes do not add up";
    else
        movie.boxes = *boxes;
    return movie;
}

// Writes only the first `length` bytes, replacing any existing file; `length` must not exceed the
// size of `bytes`.
std::string write(const std::string& path, const std::vector<uint8_t>& bytes, size_t length) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(length));
    return out.good() ? std::string() : "cannot write " + path;
}

// Returns the first box of that type, or null. The pointer goes into `boxes`, so the movie must
// outlive it.
const TopLevelBox* find(const std::vector<TopLevelBox>& boxes, const char* type) {
    for (const TopLevelBox& box : boxes)
        if (box.type == type)
            return &box;
    return nullptr;
}

}  // namespace

std::string writeMovieWithoutIndex(const std::string& path) {
    const WholeMovie movie = makeWhole(path, false);
    if (!movie.error.empty())
        return movie.error;
    const TopLevelBox* moov = find(movie.boxes, "moov");
    const TopLevelBox* mdat = find(movie.boxes, "mdat");
    if (!moov || !mdat || moov->offset < mdat->offset)
        return "the movie's index does not follow its samples";
    // Everything before the index; nothing of it is left.
    return write(path, movie.bytes, moov->offset);
}

// Keeps everything up to 16 bytes into the mdat box, plus a third of the rest. With mdat at offset
// 1000 and size 3016, the file ends at 1000 + 16 + 1000 = 2016 bytes.
std::string writeMovieCutShort(const std::string& path) {
    const WholeMovie movie = makeWhole(path, true);
    if (!movie.error.empty())
        return movie.error;
    const TopLevelBox* moov = find(movie.boxes, "moov");
    const TopLevelBox* mdat = find(movie.boxes, "mdat");
    if (!moov || !mdat || moov->offset > mdat->offset)
        return "the movie's index does not come first";
    // The index whole, the samples up to a third of the way.
    return write(path, movie.bytes, mdat->offset + 16 + (mdat->size - 16) / 3);
}

}  // namespace lumo::test
