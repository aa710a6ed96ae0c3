// A photo library of its own for a bench that records, in `folder`: the
// index and media in "library", captures waiting in "pending"; installed as
// where captures are saved, and put back when it goes.
#pragma once

#include "photos/PhotoLibrary.h"

#include <memory>
#include <string>

namespace lumo::bench {

class InstalledPhotoLibrary {
public:
    explicit InstalledPhotoLibrary(const std::string& folder);
    ~InstalledPhotoLibrary();
    InstalledPhotoLibrary(const InstalledPhotoLibrary&) = delete;
    InstalledPhotoLibrary& operator=(const InstalledPhotoLibrary&) = delete;

    PhotoLibrary& library() { return *m_library; }

private:
    std::shared_ptr<PhotoLibrary> m_library;
};

}  // namespace lumo::bench
