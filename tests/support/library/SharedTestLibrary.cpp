/*
 * Opens a library in the fixture's own folder, shares it with the process, and turns failed
 * additions and lookups into test failures. A failed opening leaves the library null, so check
 * error() before add() or record(), which use it unchecked.
 */
#include "support/library/SharedTestLibrary.h"

#include "photos/PhotoLibrary.h"

#include <gtest/gtest.h>

namespace lumo::test {

SharedTestLibrary::SharedTestLibrary() {
    PhotoLibrary::Options options;
    options.folder = m_folder.file("library");
    auto library = PhotoLibrary::open(options);
    if (!library.ok()) {
        m_error = library.error().description;
        return;
    }
    m_library = library.value();
    PhotoLibrary::setShared(m_library);
}

SharedTestLibrary::~SharedTestLibrary() {
    // After a failed opening nothing was shared, so there is nothing to clear. The members go
    // after this, the library reference before its folder.
    if (m_library)
        PhotoLibrary::setShared(nullptr);
}

std::string SharedTestLibrary::add(AssetResourceType type, const std::string& path, int64_t creationDateMs,
                                   bool notLocal) {
    AssetCreationRequest request;
    request.resourceType = type;
    request.filePath = path;
    request.creationDateMs = creationDateMs;
    request.notLocal = notLocal;
    auto identifier = m_library->createAsset(request);
    EXPECT_TRUE(identifier.ok()) << (identifier.ok() ? "" : identifier.error().description);
    return identifier.ok() ? identifier.value() : std::string();
}

PhotoAssetRecord SharedTestLibrary::record(const std::string& identifier) {
    PhotoFetchOptions options;
    options.localIdentifiers = std::vector<std::string>{identifier};
    auto rows = m_library->fetchAssets(options);
    // Reported without stopping the test, so the caller still gets a record back.
    EXPECT_TRUE(rows.ok() && rows.value().size() == 1) << identifier;
    return rows.ok() && !rows.value().empty() ? rows.value().front() : PhotoAssetRecord{};
}

}  // namespace lumo::test
