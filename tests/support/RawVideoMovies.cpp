/*
 * Makes a test movie by writing raw BGRA frames beside the target path and having an ffmpeg
 * command encode them. The options shape both halves: paint edits the frames, the rest builds the
 * command line. An empty result means success; otherwise the text says which step failed.
 */
#include "support/RawVideoMovies.h"

#include "support/StereoSourceMovies.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace lumo::test {

namespace {

// A single quote can't be escaped inside single quotes, so it closes the string, adds \' and
// reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::string makeRawVideoMovie(const std::string& path, const RawVideoMovieOptions& options) {
    namespace fs = std::filesystem;
    const std::string raw = path + ".bgra";
    {
        // The stream lives in this inner block so that it is flushed and closed before ffmpeg
        // reads the file.
        std::ofstream out(raw, std::ios::binary);
        std::vector<uint8_t> picture(size_t(options.width) * size_t(options.height) * 4);
        for (int index = 0; index < options.frameCount; ++index) {
            // Each frame starts again as opaque mid-grey, so paint never sees the previous frame's
            // pixels.
            std::fill(picture.begin(), picture.end(), uint8_t(128));
            for (size_t i = 3; i < picture.size(); i += 4)
                picture[i] = 255;
            if (options.paint)
                options.paint(index, picture);
            out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
        }
        if (!out)
            return "cannot write the raw frames";
    }
    std::string command = quoted(options.ffmpeg) + " -y -loglevel error -f rawvideo -pix_fmt bgra -s " +
                          std::to_string(options.width) + "x" + std::to_string(options.height) + " -framerate " +
                          options.frameRate;
    // This is an input option, so it has to come before -i.
    if (options.displayRotation != 0)
        command += " -display_rotation " + std::to_string(options.displayRotation);
    command += " -i " + quoted(raw) + " -c:v " + options.encoder + " -pix_fmt yuv420p";
    if (options.encoder == "libx265")
        command += " -x265-params log-level=error";
    if (!options.tag.empty())
        command += " -tag:v " + options.tag;
    for (const std::string& option : options.outputOptions)
        command += " " + quoted(option);
    command += " " + quoted(path) + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::error_code ignored;
    // The raw frames go whether or not the command succeeded, and a failed removal doesn't change
    // the result.
    fs::remove(raw, ignored);
    if (status != 0)
        return "command failed (" + std::to_string(status) + "): " + command;
    return {};
}

}  // namespace lumo::test
