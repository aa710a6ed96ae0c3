/*
 * Queries the shared library anew on each call; a failed open and a failed fetch both look like an
 * empty library.
 */
#include "app/journey/JourneyLibrary.h"

#include "photos/PhotoLibrary.h"

namespace lumo::test {

std::vector<PhotoAssetRecord> JourneyLibrary::assets(std::optional<PhotoMediaType> type) {
    auto library = PhotoLibrary::shared();
    if (!library.ok())
        return {};
    PhotoFetchOptions options;
    options.mediaType = type;
    auto found = library.value()->fetchAssets(options);
    return found.ok() ? found.value() : std::vector<PhotoAssetRecord>{};
}

}  // namespace lumo::test
