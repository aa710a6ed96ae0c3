#pragma once

#include "pickers/PickerFilter.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace lumo {

// The texts of the picking grid.
class PickerTexts {
public:
    PickerTexts() = delete;

    // The localised "Add" directly followed by "(count)".
    static QString addText(int count);
    // "%d:%02d" below an hour, "%d:%02d:%02d" from an hour on, of whole
    // seconds (the fraction dropped); empty for a duration that is not a
    // finite, non-negative number.
    static QString durationText(double seconds);
    // The empty album's text for the filter.
    static QString emptyStateText(std::optional<PickerFilter> matching);
    static QString selectAllText(bool allSelected);
    // What the grid says while the library opens, and when it could not be
    // opened (`reason`: the library's own words, e.g. a damaged index).
    static QString openingText();
    static QString openingFailedText(const QString& reason);
};

}  // namespace lumo
