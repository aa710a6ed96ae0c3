/*
 * Turns page 1 of a PDF into a QImage through poppler. Both the size query and the rendering open
 * the document afresh from the caller's bytes, so no state is kept between calls. White paper
 * takes one rendering; transparent paper takes a second one on black, and the two are compared to
 * recover coverage. The images returned own their pixels and may outlive the document.
 */
#include "controls/PdfPage.h"

#include <QFile>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lumo {
namespace {

// The member order matters: members are destroyed in reverse, so the page goes before the document
// it was created from.
struct OpenedPage {
    std::unique_ptr<poppler::document> document;
    std::unique_ptr<poppler::page> page;
};

// poppler reads the bytes in place: `document` must outlive the result.
std::optional<OpenedPage> openFirstPage(const QByteArray& document) {
    if (document.isEmpty())
        return std::nullopt;
    OpenedPage opened;
    opened.document.reset(poppler::document::load_from_raw_data(document.constData(), static_cast<int>(document.size())));
    if (!opened.document || opened.document->is_locked() || opened.document->pages() < 1)
        return std::nullopt;
    opened.page.reset(opened.document->create_page(0));
    if (!opened.page)
        return std::nullopt;
    return opened;
}

}  // namespace

std::optional<QSizeF> PdfPage::firstPageSize(const QByteArray& document) {
    std::optional<OpenedPage> opened = openFirstPage(document);
    if (!opened)
        return std::nullopt;
    // Only the box is read and nothing is rendered, so asking for the size stays cheap.
    const poppler::rectf box = opened->page->page_rect(poppler::media_box);
    return QSizeF(box.width(), box.height());
}

namespace {

std::optional<QImage> renderOn(poppler::page* page, double scale, unsigned paperColor) {
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_paper_color(paperColor);
    // A PDF point is 1/72 inch, so scale 1 is 72 dpi and scale 2 is 144 dpi, which makes a
    // 100-point side 200 pixels.
    const double dotsPerInch = 72.0 * scale;
    const poppler::image rendered = renderer.render_page(page, dotsPerInch, dotsPerInch);
    if (!rendered.is_valid() || rendered.width() <= 0 || rendered.height() <= 0)
        return std::nullopt;
    // One 32-bit word per pixel in native byte order, as Qt's ARGB32.
    const QImage image(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(), rendered.height(),
                       rendered.bytes_per_row(), QImage::Format_ARGB32);
    // The QImage above only wraps the buffer of `rendered`, which is freed on return; the deep
    // copy gives the result its own pixels.
    return image.copy();
}

// poppler paints on opaque paper. Rendering on white and on black tells how
// much of the paper shows through each pixel (the difference), which gives
// the page's own coverage and colour.
QImage transparentFrom(const QImage& onWhite, const QImage& onBlack) {
    QImage result(onWhite.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < result.height(); ++y) {
        const auto* white = reinterpret_cast<const QRgb*>(onWhite.constScanLine(y));
        const auto* black = reinterpret_cast<const QRgb*>(onBlack.constScanLine(y));
        auto* target = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const int paper = ((qRed(white[x]) - qRed(black[x])) + (qGreen(white[x]) - qGreen(black[x])) +
                               (qBlue(white[x]) - qBlue(black[x]))) / 3;
            const int alpha = std::clamp(255 - paper, 0, 255);
            // On black paper the pixel is the page's colour premultiplied by its coverage.
            target[x] = qRgba(std::min(qRed(black[x]), alpha), std::min(qGreen(black[x]), alpha),
                              std::min(qBlue(black[x]), alpha), alpha);
        }
    }
    return result;
}

}  // namespace

std::optional<QImage> PdfPage::renderFirstPage(const QByteArray& document, double scale, Paper paper) {
    // NaN compares false with everything, so `scale <= 0` alone would let it through.
    if (!std::isfinite(scale) || scale <= 0)
        return std::nullopt;
    std::optional<OpenedPage> opened = openFirstPage(document);
    if (!opened)
        return std::nullopt;
    std::optional<QImage> onWhite = renderOn(opened->page.get(), scale, 0xffffffffu);
    if (!onWhite)
        return std::nullopt;
    QImage image = *onWhite;
    // Other values of `paper`, Unset included, keep the white rendering.
    if (paper == Paper::Transparent) {
        const std::optional<QImage> onBlack = renderOn(opened->page.get(), scale, 0xff000000u);
        if (!onBlack || onBlack->size() != onWhite->size())
            return std::nullopt;
        image = transparentFrom(*onWhite, *onBlack);
    }
    image.setDevicePixelRatio(scale);
    return image;
}

std::optional<QImage> PdfPage::renderFirstPage(const QString& path, double scale, Paper paper) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The temporary byte array lives until the call has returned, which covers the whole time
    // poppler reads from it.
    return renderFirstPage(file.readAll(), scale, paper);
}

}  // namespace lumo
