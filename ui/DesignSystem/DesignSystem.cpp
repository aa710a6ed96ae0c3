/*
 * Expands the colour and font tables into one static getter per token, each fetching its value
 * from DesignTokens by name, and gives access to the bundle that holds the PDF images.
 */
#include "DesignSystem/DesignSystem.h"

#include "DesignSystem/DesignTokens.h"

namespace lumo {

// The variadic tail swallows the value arguments, so one macro serves both the HEX and FRACTION
// rows. The value() call would throw on an unknown name, but the getters and the lookup table
// expand the same list.
#define LUMO_DEFINE_COLOR(name, ...)                                  \
    QColor DesignSystem::name() {                                     \
        static const QColor token = DesignTokens::color(#name).value(); \
        return token;                                                 \
    }
LUMO_DESIGN_COLORS(LUMO_DEFINE_COLOR, LUMO_DEFINE_COLOR)
#undef LUMO_DEFINE_COLOR

#define LUMO_DEFINE_FONT(name, ...)                                  \
    QFont DesignSystem::name() {                                     \
        static const QFont token = DesignTokens::font(#name).value(); \
        return token;                                                \
    }
LUMO_DESIGN_FONTS(LUMO_DEFINE_FONT)
#undef LUMO_DEFINE_FONT

const ResourceBundle& DesignSystem::resourceBundle() {
    static const ResourceBundle bundle = ResourceBundle::require(QStringLiteral("DesignSystem_DesignSystem"));
    return bundle;
}

bool DesignSystem::hasImage(const QString& name) {
    return resourceBundle().pathForResource(name, QStringLiteral("pdf")).has_value();
}

}  // namespace lumo
