#pragma once

namespace lumo {

// Where an item came from. Stored with the item only; nothing is derived from it.
enum class MediaSource { photoLibrary, fileApp, localSMB, localDLNA, cloudStorage, onlineVideos };

}  // namespace lumo
