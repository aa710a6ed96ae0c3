#pragma once

// The design system's font tokens: the system face at a size in points and a
// weight (Regular, Medium, Semibold, Bold).
//
// LUMO_DESIGN_FONTS(FONT) expands FONT(name, pointSize, weight) in the fixed
// order; the token list, the QML singleton's properties and the tests all
// expand it.
#define LUMO_DESIGN_FONTS(FONT) \
    FONT(largeTitle, 34, Regular) \
    FONT(largeTitleEmphasized, 34, Bold) \
    FONT(title1, 28, Regular) \
    FONT(title1Emphasized, 28, Bold) \
    FONT(title2, 22, Regular) \
    FONT(title2Emphasized, 22, Bold) \
    FONT(title3, 20, Regular) \
    FONT(title3Emphasized, 20, Semibold) \
    FONT(headline, 17, Semibold) \
    FONT(body, 17, Regular) \
    FONT(bodyEmphasized, 17, Semibold) \
    FONT(callout, 16, Regular) \
    FONT(calloutEmphasized, 16, Semibold) \
    FONT(subheadline, 15, Regular) \
    FONT(subheadlineEmphasized, 15, Semibold) \
    FONT(footnote, 13, Regular) \
    FONT(footnoteEmphasized, 13, Semibold) \
    FONT(caption1, 12, Regular) \
    FONT(caption1Emphasized, 12, Medium) \
    FONT(caption2, 11, Regular) \
    FONT(caption2Emphasized, 11, Semibold)
