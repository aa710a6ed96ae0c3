#pragma once

#include <string>

namespace lumo::test {

// Movies for the player tests, made once per run and removed at exit:
// a two-view movie recorded through the engine (distinct eye patterns, the
// frame number burnt in, 30 frames a second), a half side-by-side one and a
// plain 2D one. Each returns the movie's path, or an empty text when it could
// not be made (the reason on the console).
struct PlayerTestMovies {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr int kFramesPerSecond = 30;
    static constexpr int kFrames = 30;

    static std::string twoView();
    static std::string packed();
    static std::string plain();
};

}  // namespace lumo::test
