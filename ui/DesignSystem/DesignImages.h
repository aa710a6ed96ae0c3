#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace lumo {

// Images of the design system, drawn from the PDF files of its bundle.
class DesignImages {
public:
    // The first page of the bundle's "<name>.pdf" at `scale` pixels per point,
    // in its own colours. A name the bundle lacks, or a file that is not a PDF
    // or has no page, gives the symbol "questionmark.square" (black, 28
    // points) instead; never a null image. Renders anew at every call.
    static QImage pdfImage(const QString& name, double scale = 1.0);

    // The first page of the PDF file at `path`, at `scale` pixels per point,
    // or nothing. The page's media box is drawn from its own origin.
    static std::optional<QImage> renderFirstPage(const QString& path, double scale = 1.0);

    // The placeholder image ("spePlaceholder"), rendered once per scale and kept.
    static QImage spePlaceholder(double scale = 1.0);
};

}  // namespace lumo
