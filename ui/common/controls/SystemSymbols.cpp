/*
 * Looks up symbol PDFs in the common bundle and turns them into images of a single colour. A
 * drawing is measured first, rendered on white at the size that fits the requested square, and
 * then read as a mask: the darker a pixel, the more of the colour it receives. Nothing is cached
 * here, so each call reads and renders the file again.
 */
#include "controls/SystemSymbols.h"

#include "controls/LumoUICommon.h"
#include "controls/PdfPage.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lumo {
namespace {

const QString kSymbolFolder = QStringLiteral("symbols");

// A name is a single file name: a slash is refused, which keeps the lookup inside the symbols
// folder.
std::optional<QString> symbolPath(const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    return LumoUICommon::resourceBundle().pathForResource(kSymbolFolder + QLatin1Char('/') + name, QStringLiteral("pdf"));
}

}  // namespace

bool SystemSymbols::contains(const QString& name) {
    return symbolPath(name).has_value();
}

QStringList SystemSymbols::names() {
    QStringList names;
    const QDir folder(LumoUICommon::resourceBundle().path() + QLatin1Char('/') + kSymbolFolder);
    for (const QString& file : folder.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
        names << file.chopped(4);
    return names;
}

std::optional<QImage> SystemSymbols::image(const QString& name, double pointSize, const QColor& color, double scale) {
    if (!std::isfinite(pointSize) || pointSize <= 0 || !std::isfinite(scale) || scale <= 0)
        return std::nullopt;
    const std::optional<QString> path = symbolPath(name);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray document = file.readAll();
    const std::optional<QSizeF> pageSize = PdfPage::firstPageSize(document);
    if (!pageSize || pageSize->isEmpty())
        return std::nullopt;

    // The drawings are black on white: render on white paper and turn
    // darkness into coverage, so holes stay transparent whatever the colour.
    const double fit = pointSize / std::max(pageSize->width(), pageSize->height());
    std::optional<QImage> rendered = PdfPage::renderFirstPage(document, fit * scale, PdfPage::Paper::White);
    if (!rendered)
        return std::nullopt;
    QImage gray = rendered->convertToFormat(QImage::Format_Grayscale8);
    QImage tinted(gray.size(), QImage::Format_ARGB32_Premultiplied);
    // The colour is premultiplied before the loop, so scaling all four channels by the coverage
    // keeps each pixel validly premultiplied.
    const QRgb premultiplied = qPremultiply(color.rgba());
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* source = gray.constScanLine(y);
        auto* target = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < gray.width(); ++x) {
            // White (255) gives 0 and black gives 255. With opaque red, a grey of 55 has coverage
            // 200 and is stored as (200,0,0,200).
            const int coverage = 255 - source[x];
            target[x] = qRgba(qRed(premultiplied) * coverage / 255, qGreen(premultiplied) * coverage / 255,
                              qBlue(premultiplied) * coverage / 255, qAlpha(premultiplied) * coverage / 255);
        }
    }
    // Replaces the ratio `fit * scale` under which the page was rendered, so the image measures in
    // the requested points.
    tinted.setDevicePixelRatio(scale);
    return tinted;
}

// The fallback also steps in when the symbol's file cannot be rendered. A bad size or scale fails
// both attempts and gives a null image.
QImage SystemSymbols::imageOrFallback(const QString& name, double pointSize, const QColor& color, double scale) {
    if (std::optional<QImage> symbol = image(name, pointSize, color, scale))
        return *symbol;
    return image(QLatin1String(kFallbackName), pointSize, color, scale).value_or(QImage());
}

}  // namespace lumo
