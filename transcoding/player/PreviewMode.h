#pragma once

#include <cstdint>

namespace lumo {

// How a two-view movie is shown: its first view only, or both views side by
// side (for cross-eyed viewing as the engine packs them, for parallel viewing
// with the eyes exchanged). QML sees the cases as 0, 1 and 2.
enum class PreviewMode : int {
    normal = 0,
    crossEyed = 1,
    parallelEyed = 2,
};

// normal -> crossEyed -> parallelEyed -> normal.
PreviewMode nextPreviewMode(PreviewMode mode);
// The engine's display code: 0 first view only, 2 both views side by side.
int64_t previewLayoutCode(PreviewMode mode);
// Whether the engine exchanges the two views.
bool previewSwapsEyes(PreviewMode mode);
// The mode of a QML number; anything unknown is normal.
PreviewMode previewModeFromInt(int value);

}  // namespace lumo
