#include "media/RegularFile.h"

#include <sys/stat.h>

namespace lumo {

Status requireRegularFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    return Error::make(ErrorKind::InvalidInput, path + " is not a regular file");
}

}  // namespace lumo
