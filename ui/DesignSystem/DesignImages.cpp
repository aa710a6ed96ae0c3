/*
 * Finds a PDF in the design system's bundle by name and renders its first page, falling back to a
 * symbol when either step fails.
 */
#include "DesignSystem/DesignImages.h"

#include "DesignSystem/DesignSystem.h"
#include "controls/PdfPage.h"
#include "controls/SystemSymbols.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace lumo {
namespace {

constexpr double kFallbackPointSize = 28.0;

}  // namespace

std::optional<QImage> DesignImages::renderFirstPage(const QString& path, double scale) {
    return PdfPage::renderFirstPage(path, scale, PdfPage::Paper::Transparent);
}

QImage DesignImages::pdfImage(const QString& name, double scale) {
    if (const std::optional<QString> path = DesignSystem::resourceBundle().pathForResource(name, QStringLiteral("pdf"))) {
        if (std::optional<QImage> image = renderFirstPage(*path, scale))
            return *image;
    }
    // The fallback replaces a zero or negative scale with 1.
    return SystemSymbols::imageOrFallback(QLatin1String(SystemSymbols::kFallbackName), kFallbackPointSize, Qt::black,
                                          scale > 0 ? scale : 1.0);
}

QImage DesignImages::spePlaceholder(double scale) {
    static QMutex mutex;
    static QHash<double, QImage> rendered;
    // The lock is held while rendering, so threads asking for the same scale at once cause a
    // single render. Scales are matched exactly, and entries stay for the life of the process.
    QMutexLocker lock(&mutex);
    auto it = rendered.find(scale);
    if (it == rendered.end())
        it = rendered.insert(scale, pdfImage(QStringLiteral("spePlaceholder"), scale));
    return *it;
}

}  // namespace lumo
