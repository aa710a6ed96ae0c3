/*
 * Builds the preset fonts: the public presets fix a weight and pass to a shared builder, which
 * takes the family from the locale and the pixel size from the ScreenMetrics factor. The font
 * database is queried only when a QGuiApplication exists, so a family name is still returned
 * without one.
 */
#include "FontDefine.h"

#include "ScreenMetrics.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <array>
#include <cmath>

namespace lumo {

bool FontDefine::languageUsesHouseFace(const QLocale& locale) {
    // These two values name no real language, so they are settled before any code is compared.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return false;
    const QString code = QLocale::languageToCode(locale.language());
    static constexpr std::array<const char*, 7> kPrefixes{"en", "fr", "es", "it", "de", "pt", "ro"};
    for (const char* prefix : kPrefixes) {
        if (code.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

QString FontDefine::systemFamily() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return QFont().family();
}

QString FontDefine::family(const QLocale& locale) {
    if (languageUsesHouseFace(locale) && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        QFontDatabase::families().contains(QLatin1String(kHouseFamily)))
        return QLatin1String(kHouseFamily);
    return systemFamily();
}

QFont FontDefine::preset(double size, double screenHeight, QFont::Weight weight, const QLocale& locale) {
    QFont font(family(locale));
    const double scaled = size * ScreenMetrics::factor(screenHeight);
    // Rounds to whole pixels and keeps at least 1, since setPixelSize needs a positive size. Size
    // 17 at height 1000 is 17 x 1000 / 844 = 20.14, so 20.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(scaled))));
    font.setWeight(weight);
    return font;
}

QFont FontDefine::regularPreset(double size, double screenHeight, const QLocale& locale) {
    return preset(size, screenHeight, QFont::Normal, locale);
}

QFont FontDefine::semiboldPreset(double size, double screenHeight, const QLocale& locale) {
    return preset(size, screenHeight, QFont::DemiBold, locale);
}

}  // namespace lumo
