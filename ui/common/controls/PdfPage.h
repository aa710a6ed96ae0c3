#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

namespace lumo {

// The first page of a PDF document rendered into an image (poppler). Works on
// files and on compiled-in resources (":/..." paths).
class PdfPage {
public:
    enum class Paper {
        Unset = 0,
        Transparent,  // what the page does not draw stays transparent
        White,
    };

    // The media box of page 1 in points, or nothing when the data is not a PDF
    // or has no page.
    static std::optional<QSizeF> firstPageSize(const QByteArray& document);

    // Page 1 rendered at `scale` pixels per point (the image's device pixel
    // ratio is set to `scale`), or nothing when the data is not a readable PDF,
    // is locked, has no page, or the scale is not a positive number.
    static std::optional<QImage> renderFirstPage(const QByteArray& document, double scale, Paper paper);
    static std::optional<QImage> renderFirstPage(const QString& path, double scale, Paper paper);
};

}  // namespace lumo
