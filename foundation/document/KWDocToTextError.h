#pragma once

namespace lumo {

// The outcome the text extractor passes with the text.
enum class KWDocToTextError {
    success = 0,          // the text is present (it may be empty)
    unsupportedType = 1,  // the extension is not a handled kind; no text
    unreadable = 2,       // the file could not be opened or read; no text
};

}  // namespace lumo
