#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumo {

// The symbol images that screens name ("camera", "mic", "photo",
// "questionmark.square" ...): monochrome vector drawings in the common
// library's bundle (symbols/<name>.pdf), drawn in one colour.
class SystemSymbols {
public:
    static constexpr const char* kFallbackName = "questionmark.square";

    static bool contains(const QString& name);
    static QStringList names();

    // The symbol fitted into a square of `pointSize` points (keeping its
    // aspect), drawn in `color` at `scale` pixels per point, or nothing when
    // the set has no such symbol or the size or scale is not positive.
    static std::optional<QImage> image(const QString& name, double pointSize, const QColor& color, double scale);
    // As image(), drawing the fallback symbol for a name the set lacks.
    static QImage imageOrFallback(const QString& name, double pointSize, const QColor& color, double scale);
};

}  // namespace lumo
