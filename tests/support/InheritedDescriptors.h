#pragma once

#include <string>
#include <vector>

namespace lumo::test {

// What a program this process starts now (fork and exec, as a mail client
// or a file manager is started) holds open from it: the targets of the
// started program's descriptors that lie under `folder` (the file or
// folder each one is open on). Empty when it inherits none of them.
std::vector<std::string> descriptorsAStartedProgramHoldsUnder(const std::string& folder);

}  // namespace lumo::test
