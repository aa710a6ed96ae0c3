#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace lumo {

// The text layer of a PDF, page by page, through poppler.
class PdfTextReader {
public:
    struct Page {
        int number = 0;               // counted from 1
        std::optional<QString> text;  // nothing for a page without text
    };
    struct Pages {
        int pageCount = 0;
        std::vector<Page> pages;      // the pages that could be obtained
    };

    // Nothing when the file does not open as a PDF (or is locked).
    static std::optional<Pages> read(const QString& path);
};

}  // namespace lumo
