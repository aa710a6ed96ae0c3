#pragma once

// Movies a user may pick that are damaged in the two ways a file cut short
// by a copy or a crash usually is, made from a small two-view movie:
// - without its index: the file ends before the 'moov' box (the samples are
//   all there, nothing says where);
// - cut short: the index comes first and is whole, the samples stop in the
//   middle of the 'mdat' box.

#include <string>

namespace lumo::test {

// Each writes its movie at `path`; an empty string on success, else what failed.
std::string writeMovieWithoutIndex(const std::string& path);
std::string writeMovieCutShort(const std::string& path);

}  // namespace lumo::test
