#pragma once

// The library's font presets: name, face and base size in points. Each
// preset is the house face (or the system face, by the language rule) at the
// base size times the screen factor.
//
// LUMO_FONT_PRESETS(PRESET) expands PRESET(name, face, baseSize) in order;
// face is Regular or SemiBold. Semibold 18 goes by two names, `semiBold18`
// and `semibold18`: the same font either way.
#define LUMO_FONT_PRESETS(PRESET) \
    PRESET(semiBold48, SemiBold, 48) \
    PRESET(semiBold28, SemiBold, 28) \
    PRESET(semiBold24, SemiBold, 24) \
    PRESET(semiBold20, SemiBold, 20) \
    PRESET(semiBold18, SemiBold, 18) \
    PRESET(semibold18, SemiBold, 18) \
    PRESET(semiBold16, SemiBold, 16) \
    PRESET(semiBold14, SemiBold, 14) \
    PRESET(semiBold12, SemiBold, 12) \
    PRESET(semiBold10, SemiBold, 10) \
    PRESET(semiBold8, SemiBold, 8) \
    PRESET(regular16, Regular, 16) \
    PRESET(regular14, Regular, 14) \
    PRESET(regular12, Regular, 12) \
    PRESET(regular10, Regular, 10) \
    PRESET(regular6, Regular, 6)
