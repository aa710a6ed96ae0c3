#pragma once

#include <cstdint>
#include <memory>

namespace lumo {

class Asset;

// What to play: a movie, its display code (0 first view, 1 half side by
// side, 2 full side by side, 3 half over-under, 4 full over-under) and the eye order.
class VideoRequest {
public:
    bool inverse = false;
    bool isCoercionBRRA = false;  // decode to BGRA even for HDR
    std::shared_ptr<Asset> asset;
    int64_t HSBSCode = 0;
};

}  // namespace lumo
