/*
 * Holds the rules for each preview mode: its successor, its engine code and its eye order.
 */
#include "player/PreviewMode.h"

namespace lumo {

PreviewMode nextPreviewMode(PreviewMode mode) {
    switch (mode) {
    case PreviewMode::normal:
        return PreviewMode::crossEyed;
    case PreviewMode::crossEyed:
        return PreviewMode::parallelEyed;
    case PreviewMode::parallelEyed:
        return PreviewMode::normal;
    }
    // Reached only by a value outside the three cases, which an enum based on int can hold.
    return PreviewMode::normal;
}

// Both pair modes share code 2; only previewSwapsEyes tells them apart.
int64_t previewLayoutCode(PreviewMode mode) {
    return mode == PreviewMode::normal ? 0 : 2;
}

bool previewSwapsEyes(PreviewMode mode) {
    return mode == PreviewMode::parallelEyed;
}

PreviewMode previewModeFromInt(int value) {
    switch (value) {
    case int(PreviewMode::crossEyed):
        return PreviewMode::crossEyed;
    case int(PreviewMode::parallelEyed):
        return PreviewMode::parallelEyed;
    default:
        return PreviewMode::normal;
    }
}

}  // namespace lumo
