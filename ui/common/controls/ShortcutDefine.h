#pragma once

#include <cstdint>

namespace lumo {

// The keyboard shortcuts of an editor, as identifiers without key bindings
// of their own ("seletNextClip" is the name in use).
enum class ShortcutDefine : uint8_t {
    Unset = 0,
    openFile,
    newRecord,
    sfx1,
    sfx2,
    sfx3,
    sfx4,
    sfx5,
    sfx6,
    sfx7,
    sfx8,
    sfx9,
    delayRecord,
    gotoEdit,
    undo,
    redo,
    copyClip,
    cutClip,
    pasteClip,
    deleteClip,
    insertClip,
    muteClip,
    timelineForward,
    timelineBackward,
    share,
    playPause,
    createNewTrack,
    openSpeedDrawer,
    openSfxDrawer,
    selectPreviousClip,
    seletNextClip,
    timelineZoomIn,
    timelineZoomOut,
};

inline constexpr int kShortcutDefineCount = 32;

}  // namespace lumo
