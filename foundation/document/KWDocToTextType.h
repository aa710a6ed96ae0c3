#pragma once

namespace lumo {

// The document kinds the text extractor knows. Kept on the manager for its
// callers; the extraction chooses by file extension, not by this value.
enum class KWDocToTextType {
    pdf = 0,
    text = 1,
    rtf = 2,
    word = 3,
};

}  // namespace lumo
