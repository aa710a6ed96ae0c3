#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The library's palette: accessor, QML property and asset name in the
// common bundle's colour table (Colors.json).
#define LUMO_THEME_COLORS(COLOR) \
    COLOR(themeBg1, "lumo_color_bg_1") \
    COLOR(themeBg2, "lumo_color_bg_2") \
    COLOR(themeBg3, "lumo_color_bg_3") \
    COLOR(themeBg4, "lumo_color_bg_4") \
    COLOR(themeBg5, "lumo_color_bg_5") \
    COLOR(themeFill1, "lumo_color_fill_1") \
    COLOR(themeFill2, "lumo_color_fill_2") \
    COLOR(themeFill3, "lumo_color_fill_3") \
    COLOR(themeFill4, "lumo_color_fill_4") \
    COLOR(themeBlack, "lumo_color_black") \
    COLOR(themeBlack60, "lumo_color_black_60") \
    COLOR(themeWhite, "lumo_color_white") \
    COLOR(themeRed, "lumo_color_red") \
    COLOR(themeOrange, "lumo_color_orange") \
    COLOR(themeGreen, "lumo_color_green") \
    COLOR(themeBlue1, "lumo_color_blue_1") \
    COLOR(themeBlue2, "lumo_color_blue_2") \
    COLOR(themeBlue3, "lumo_color_blue_3")

namespace lumo {

// The common library's colours: the eighteen named theme colours of its
// bundle, colours from hexadecimal text, and the level meter's colours.
// Every read builds a fresh colour from the asset table.
class ThemeColor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor themeBg1 READ themeBg1 CONSTANT)
    Q_PROPERTY(QColor themeBg2 READ themeBg2 CONSTANT)
    Q_PROPERTY(QColor themeBg3 READ themeBg3 CONSTANT)
    Q_PROPERTY(QColor themeBg4 READ themeBg4 CONSTANT)
    Q_PROPERTY(QColor themeBg5 READ themeBg5 CONSTANT)
    Q_PROPERTY(QColor themeFill1 READ themeFill1 CONSTANT)
    Q_PROPERTY(QColor themeFill2 READ themeFill2 CONSTANT)
    Q_PROPERTY(QColor themeFill3 READ themeFill3 CONSTANT)
    Q_PROPERTY(QColor themeFill4 READ themeFill4 CONSTANT)
    Q_PROPERTY(QColor themeBlack READ themeBlack CONSTANT)
    Q_PROPERTY(QColor themeBlack60 READ themeBlack60 CONSTANT)
    Q_PROPERTY(QColor themeWhite READ themeWhite CONSTANT)
    Q_PROPERTY(QColor themeRed READ themeRed CONSTANT)
    Q_PROPERTY(QColor themeOrange READ themeOrange CONSTANT)
    Q_PROPERTY(QColor themeGreen READ themeGreen CONSTANT)
    Q_PROPERTY(QColor themeBlue1 READ themeBlue1 CONSTANT)
    Q_PROPERTY(QColor themeBlue2 READ themeBlue2 CONSTANT)
    Q_PROPERTY(QColor themeBlue3 READ themeBlue3 CONSTANT)
    // The level gradient's stops for GradientFill (colours and positions).
    Q_PROPERTY(QVariantList levelGradientColors READ levelGradientColors CONSTANT)
    Q_PROPERTY(QList<qreal> levelGradientPositions READ levelGradientPositions CONSTANT)
public:
    struct Asset {
        const char* accessor;
        const char* name;
    };

    // Level thresholds and the colours of the level meter, as hex text.
    static constexpr float kRedLevel = 0.9f;
    static constexpr float kYellowLevel = 0.8f;
    static constexpr float kYellowGreenLevel = 0.6f;
    static constexpr const char* kRedHex = "fb0000";
    static constexpr const char* kYellowHex = "ffff04";
    static constexpr const char* kYellowGreenHex = "8af300";
    static constexpr const char* kGreenHex = "008001";

    using QObject::QObject;

    // The colour of that asset in the bundle's colour table; transparent for
    // a name the table lacks.
    Q_INVOKABLE static QColor theme(const QString& name);

#define LUMO_THEME_ACCESSOR(accessor, asset) \
    static QColor accessor() { return theme(QStringLiteral(asset)); }
    LUMO_THEME_COLORS(LUMO_THEME_ACCESSOR)
#undef LUMO_THEME_ACCESSOR

    // Every accessor with its asset name, in the palette's order.
    static QList<Asset> assets();

    // An opaque sRGB colour from the low 24 bits (0xRRGGBB) of the number that
    // HexScanner reads from the text. Never fails: text without a number is
    // black, bits above bit 23 (an "alpha" byte among them) are ignored.
    Q_INVOKABLE static QColor fromHex(const QString& hex);
    static QColor fromHex(QStringView hex);

    // Red from 0.9, yellow from 0.8, yellow-green from 0.6, green below and
    // for a level that is not a number.
    Q_INVOKABLE static QColor levelColor(float level);
    // Green at 0, yellow-green at 0.8, yellow at 0.9, red at 1.
    static QGradientStops levelGradientStops();
    // A gradient over levelGradientStops() from `startPoint` to `endPoint`,
    // both unit points (0 to 1 across the area it fills).
    static QLinearGradient levelGradient(QPointF startPoint, QPointF endPoint);

    static QVariantList levelGradientColors();
    static QList<qreal> levelGradientPositions();
};

}  // namespace lumo
