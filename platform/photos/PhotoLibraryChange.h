#pragma once

#include <string>
#include <vector>

namespace lumo {

// What one committed change did to the library, by local identifier.
struct PhotoLibraryChange {
    std::vector<std::string> inserted;
    std::vector<std::string> deleted;
    std::vector<std::string> changed;  // favourite or availability flags
};

}  // namespace lumo
