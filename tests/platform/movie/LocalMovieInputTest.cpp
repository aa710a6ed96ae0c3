/*
 * Checks how LocalMovieInput::open turns a name into an opened movie. Every name is treated as a
 * plain file, even when it begins like a URL, and a failure carries an ErrorKind. The movies are
 * made in a temporary directory, and the tests with URL-like names step into that directory first,
 * so that the bare name is all that open gets.
 */
#include "movie/LocalMovieInput.h"

#include "support/RawVideoMovies.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>

using namespace lumo;

namespace {

// Runs the test from another working directory, and comes back.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path) : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    // Going back here, not at the end of the test, also covers an early return from a failed
    // ASSERT.
    ~WorkingDirectory() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

TEST(LocalMovieInputTest, ANameThatLooksLikeAnAddressIsAFileName) {
    test::TemporaryDirectory directory;
    ASSERT_EQ(test::makeRawVideoMovie(directory.file("http:clip.mov"), test::RawVideoMovieOptions{}), "");
    // Declared after the directory, so it is destroyed first: the process has left the folder
    // before it is removed.
    WorkingDirectory inside(directory.path());
    auto opened = LocalMovieInput::open("http:clip.mov");
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    EXPECT_EQ(opened.value()->nb_streams, 1u);
}

TEST(LocalMovieInputTest, OtherProtocolsAreNeverUsed) {
    test::TemporaryDirectory directory;
    ASSERT_EQ(test::makeRawVideoMovie(directory.file("a.mov"), test::RawVideoMovieOptions{}), "");
    WorkingDirectory inside(directory.path());
    // Each would read something else than a file of that name if FFmpeg took it as an address.
    for (const char* name : {"concat:a.mov|a.mov", "subfile,,start,0,end,0,,:a.mov", "http://127.0.0.1:9/a.mov",
                             "pipe:0", "data:video/mp4;base64,AAAA"}) {
        auto opened = LocalMovieInput::open(name);
        ASSERT_FALSE(opened.ok()) << name;
        EXPECT_EQ(opened.error().kind, ErrorKind::Io) << name << ": " << opened.error().description;
    }
}

TEST(LocalMovieInputTest, NotAMovie) {
    test::TemporaryDirectory directory;
    const std::string path = directory.file("notes.mov");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fputs("not a movie at all", file);
    std::fclose(file);
    auto opened = LocalMovieInput::open(path);
    ASSERT_FALSE(opened.ok());
    // The file opens but has no movie in it, so the kind is InvalidInput and not Io.
    EXPECT_EQ(opened.error().kind, ErrorKind::InvalidInput);
    EXPECT_FALSE(LocalMovieInput::open("").ok());
}

}  // namespace
