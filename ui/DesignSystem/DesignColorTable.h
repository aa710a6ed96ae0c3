#pragma once

// The design system's colour tokens, in their fixed order: a hue palette in
// light/dark pairs, labels, vibrant labels, grays, black and white,
// backgrounds in six triples, fills, vibrant fills, separators, translucent
// overlays and the accent blue. Every colour is sRGB.
//
// LUMO_DESIGN_COLORS(HEX, FRACTION) expands
//   HEX(name, 0xRRGGBB, opacity) for byte-valued colours and
//   FRACTION(name, red, green, blue, opacity) for the few whose components
//   are not whole bytes (0.171 is not 44/255).
// The token list, the QML singleton's properties and the tests all expand it.
#define LUMO_DESIGN_COLORS(HEX, FRACTION) \
    HEX(redLight, 0xFF3B30, 1) \
    HEX(redDark, 0xFF453A, 1) \
    HEX(orangeLight, 0xFF9500, 1) \
    HEX(orangeDark, 0xFF9F0A, 1) \
    HEX(yellowLight, 0xFFCC00, 1) \
    HEX(yellowDark, 0xFFD60A, 1) \
    HEX(greenLight, 0x34C759, 1) \
    HEX(greenDark, 0x30D158, 1) \
    HEX(mintLight, 0x00C7BE, 1) \
    HEX(mintDark, 0x63E6E2, 1) \
    HEX(tealLight, 0x30B0C7, 1) \
    HEX(tealDark, 0x40CBE0, 1) \
    HEX(cyanLight, 0x32ADE6, 1) \
    HEX(cyanDark, 0x64D2FF, 1) \
    HEX(blueLight, 0x007AFF, 1) \
    HEX(blueDark, 0x0A84FF, 1) \
    HEX(indigoLight, 0x5856D6, 1) \
    HEX(indigoDark, 0x5E5CE6, 1) \
    HEX(purpleLight, 0xAF52DE, 1) \
    HEX(purpleDark, 0xBF5AF2, 1) \
    HEX(pinkLight, 0xFF2D55, 1) \
    HEX(pinkDark, 0xFF375F, 1) \
    HEX(brownLight, 0xA2845E, 1) \
    HEX(brownDark, 0xAC8E68, 1) \
    HEX(labelLight, 0x000000, 1) \
    HEX(secondaryLabelLight, 0x3C3C43, 0.6) \
    HEX(tertiaryLabelLight, 0x3C3C43, 0.3) \
    HEX(quaternaryLabelLight, 0x3C3C43, 0.18) \
    HEX(labelDark, 0xFFFFFF, 1) \
    HEX(secondaryLabelDark, 0xEBEBF5, 0.6) \
    HEX(tertiaryLabelDark, 0xEBEBF5, 0.3) \
    HEX(quaternaryLabelDark, 0xEBEBF5, 0.16) \
    HEX(vibrantLabelLight, 0x000000, 1) \
    HEX(vibrantSecondaryLabelLight, 0x7F7F7F, 0.5) \
    HEX(vibrantTertiaryLabelLight, 0x7F7F7F, 0.4) \
    HEX(vibrantQuaternaryLabelLight, 0x7F7F7F, 0.2) \
    HEX(vibrantLabelDark, 0xFFFFFF, 1) \
    HEX(vibrantSecondaryLabelDark, 0x7F7F7F, 0.5) \
    HEX(vibrantTertiaryLabelDark, 0x7F7F7F, 0.4) \
    HEX(vibrantQuaternaryLabelDark, 0x7F7F7F, 0.2) \
    HEX(grayLight, 0x8E8E93, 1) \
    HEX(grayDark, 0x8E8E93, 1) \
    HEX(gray2Light, 0xAEAEB2, 1) \
    HEX(gray2Dark, 0x636366, 1) \
    HEX(gray3Light, 0xC7C7CC, 1) \
    HEX(gray3Dark, 0x48484A, 1) \
    HEX(gray4Light, 0xD1D1D6, 1) \
    HEX(gray4Dark, 0x3A3A3C, 1) \
    HEX(gray5Light, 0xE5E5EA, 1) \
    HEX(gray5Dark, 0x2C2C2E, 1) \
    HEX(gray6Light, 0xF2F2F7, 1) \
    HEX(gray6Dark, 0x1C1C1E, 1) \
    HEX(blackLight, 0x000000, 1) \
    HEX(blackDark, 0x000000, 1) \
    HEX(whiteLight, 0xFFFFFF, 1) \
    HEX(whiteDark, 0xFFFFFF, 1) \
    HEX(backgroundLight, 0xFFFFFF, 1) \
    HEX(secondaryBackgroundLight, 0xF2F2F7, 1) \
    HEX(tertiaryBackgroundLight, 0xFFFFFF, 1) \
    HEX(backgroundDarkElevated, 0x1C1C1E, 1) \
    HEX(secondaryBackgroundDarkElevated, 0x2C2C2E, 1) \
    HEX(tertiaryBackgroundDarkElevated, 0x3A3A3C, 1) \
    HEX(backgroundDark, 0x000000, 1) \
    HEX(secondaryBackgroundDark, 0x1C1C1E, 1) \
    HEX(tertiaryBackgroundDark, 0x2C2C2E, 1) \
    HEX(groupedBackgroundLight, 0xF2F2F7, 1) \
    HEX(secondaryGroupedBackgroundLight, 0xFFFFFF, 1) \
    HEX(tertiaryGroupedBackgroundLight, 0xF2F2F7, 1) \
    HEX(groupedBackgroundDarkElevated, 0x1C1C1E, 1) \
    FRACTION(secondaryGroupedBackgroundDarkElevated, 0.171, 0.171, 0.18, 1) \
    HEX(tertiaryGroupedBackgroundDarkElevated, 0x3A3A3C, 1) \
    HEX(groupedBackgroundDark, 0x000000, 1) \
    HEX(secondaryGroupedBackgroundDark, 0x1C1C1E, 1) \
    FRACTION(tertiaryGroupedBackgroundDark, 0.171, 0.171, 0.18, 1) \
    HEX(fillLight, 0x787880, 0.2) \
    HEX(secondaryFillLight, 0x787880, 0.16) \
    HEX(tertiaryFillLight, 0x767680, 0.12) \
    HEX(quaternaryFillLight, 0x747480, 0.08) \
    HEX(fillDark, 0x787880, 0.36) \
    HEX(secondaryFillDark, 0x787880, 0.32) \
    HEX(tertiaryFillDark, 0x767680, 0.24) \
    HEX(quaternaryFillDark, 0x747480, 0.18) \
    HEX(vibrantFillLight, 0x7F7F7F, 0.5) \
    HEX(vibrantSecondaryFillLight, 0x7F7F7F, 0.4) \
    HEX(vibrantTertiaryFillLight, 0x7F7F7F, 0.2) \
    HEX(vibrantFillDark, 0x7F7F7F, 0.5) \
    HEX(vibrantSecondaryFillDark, 0x7F7F7F, 0.4) \
    HEX(vibrantTertiaryFillDark, 0x7F7F7F, 0.2) \
    HEX(opaqueSeparatorLight, 0xC6C6C8, 1) \
    HEX(separatorLight, 0x3C3C43, 0.36) \
    HEX(opaqueSeparatorDark, 0x38383A, 1) \
    HEX(separatorDark, 0x545458, 0.65) \
    HEX(lightTranslucent97, 0x999999, 0.97) \
    HEX(lightTranslucent82, 0xB3B3B3, 0.82) \
    HEX(lightTranslucent70, 0xA6A6A6, 0.7) \
    HEX(lightTranslucent44, 0xBFBFBF, 0.44) \
    HEX(whiteTranslucent75, 0xFFFFFF, 0.75) \
    HEX(darkTranslucent90, 0x252525, 0.9) \
    HEX(darkTranslucent82, 0x252525, 0.82) \
    HEX(darkTranslucent70, 0x252525, 0.7) \
    HEX(darkTranslucent55, 0x252525, 0.55) \
    HEX(blackTranslucent75, 0x000000, 0.75) \
    HEX(gray80, 0xCCCCCC, 1) \
    FRACTION(grayTranslucent30, 0.5, 0.5, 0.5, 0.3) \
    HEX(accentBlueTranslucent30, 0x007AFF, 0.3) \
    HEX(accentBlue, 0x007AFF, 1)
