#pragma once

#include "photos/PhotoAssetRecord.h"

#include <memory>
#include <vector>

namespace lumo {

// What a library fetch returned: rows in order, shared and never changed.
using PhotoFetchResult = std::shared_ptr<const std::vector<PhotoAssetRecord>>;

}  // namespace lumo
