#pragma once

#include "photos/PhotoAssetRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// The kind of resource an asset is made from, by the platform's numbers.
enum class AssetResourceType : int { Unset = 0, photo = 1, video = 2 };

// A new asset: a file (moved or copied in) or, without a file, bytes.
struct AssetCreationRequest {
    AssetResourceType resourceType = AssetResourceType::Unset;
    std::optional<std::string> filePath;  // wins over data
    std::optional<std::vector<uint8_t>> data;
    bool shouldMoveFile = false;
    // The name in the media folder; the file's own name, else the creation
    // time ("yyyyMMddHHmmss"), when absent. Made unique when taken.
    std::optional<std::string> fileName;
    std::optional<GeoLocation> location;
    std::optional<int64_t> creationDateMs;  // the moment of the change when absent
    bool favorite = false;
    bool notLocal = false;
    // What the asset was made from, recorded with it (PhotoLibrary::assetMadeFrom).
    std::optional<std::string> origin;
};

}  // namespace lumo
