#pragma once
#include "photos/AssetCreationRequest.h"
#include "photos/PhotoAssetRecord.h"
#include "support/TemporaryDirectory.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumo {
class PhotoLibrary;
}

namespace lumo::test {

// A photo library in a temporary folder, made the process's library while
// the object lives. error() is empty when it opened.
class SharedTestLibrary {
public:
    SharedTestLibrary();
    ~SharedTestLibrary();
    SharedTestLibrary(const SharedTestLibrary&) = delete;
    SharedTestLibrary& operator=(const SharedTestLibrary&) = delete;

    const std::string& error() const { return m_error; }
    const std::shared_ptr<PhotoLibrary>& library() const { return m_library; }
    const TemporaryDirectory& folder() const { return m_folder; }

    // Adds the file at `path` (kept where it is) as a new asset; its
    // identifier, or empty with a test failure.
    std::string add(AssetResourceType type, const std::string& path, int64_t creationDateMs, bool notLocal = false);
    // The asset's record; an empty one with a test failure when the library
    // does not hold it.
    PhotoAssetRecord record(const std::string& identifier);

private:
    TemporaryDirectory m_folder;
    std::shared_ptr<PhotoLibrary> m_library;
    std::string m_error;
};

}  // namespace lumo::test
