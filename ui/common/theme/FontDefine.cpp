/*
 * Builds fonts by choosing a family, scaling the size to the screen and setting a weight. The
 * preset and weight helpers lead into the five-argument customFont(), which asks
 * languageUsesHouseFace() and then availableFamily(), and falls back to systemFamily() when either
 * says no. Registration fills a process-wide table, guarded by one mutex, that availableFamily()
 * reads. A font built before registration may therefore carry the system face, and keeps it.
 * monospacedDigitFont() skips the house face and starts from the system one.
 */
#include "theme/FontDefine.h"

#include "controls/LumoUICommon.h"
#include "metrics/ScreenMetrics.h"
#include "theme/ThemeColor.h"

#include "media/Log.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumo {
namespace {

// Expands the preset table into data. The entry semiBold48 gets the face "Poppins-SemiBold" and
// size 48; the joined name must equal kSemiBoldFontName, because faceWeight() and
// availableFamily() match faces by name.
constexpr std::array kPresets{
#define LUMO_FONT_PRESET_INFO(name, face, size) \
    FontDefine::PresetInfo{FontPreset::name, #name, "Poppins-" #face, static_cast<double>(size)},
    LUMO_FONT_PRESETS(LUMO_FONT_PRESET_INFO)
#undef LUMO_FONT_PRESET_INFO
};

// A plain QCoreApplication, or none at all, gives false; callers then keep away from the font
// database and font metrics, which need a QGuiApplication.
bool hasGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Faces registered in this process: face name -> font id and family.
struct RegisteredFace {
    int fontId = -1;
    QString family;
};

// The mutex guards `faces`; every function that touches the table takes it first.
struct FaceRegistry {
    QMutex mutex;
    QHash<QString, RegisteredFace> faces;
};

FaceRegistry& faceRegistry() {
    static FaceRegistry registry;
    return registry;
}

Error fontError(const QString& faceName, const char* reason) {
    // Both arguments go into one arg() call, so a "%2" inside a face name is not taken for a
    // placeholder.
    Error error = Error::make(ErrorKind::Io, QStringLiteral("failedToRegisterFont: %1 (%2)")
                                                 .arg(faceName, QLatin1String(reason))
                                                 .toStdString());
    error.domain = "FontDefine.FontError";
    error.code = static_cast<int64_t>(FontError::failedToRegisterFont);
    return error;
}

// The weight a house face is drawn with: the semibold file is the family's
// 600 weight.
QFont::Weight faceWeight(const QString& faceName, QFont::Weight fallback) {
    if (faceName == QLatin1String(FontDefine::kRegularFontName))
        return QFont::Normal;
    if (faceName == QLatin1String(FontDefine::kSemiBoldFontName))
        return QFont::DemiBold;
    return fallback;
}

// Scales and rounds to a whole pixel size of at least 1, since QFont rejects sizes of zero or
// less. With a factor of 2, size 16 gives 32; size 0 gives 1.
int scaledPixelSize(double size, double screenHeight) {
    const double scaled = size * ScreenMetrics::factor(screenHeight);
    if (!std::isfinite(scaled))
        return 1;
    // The cap comes before the rounding so that a huge size still fits an int.
    return std::max(1, static_cast<int>(std::lround(std::min(scaled, 1.0e6))));
}

bool digitsHaveEqualWidths(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        // Advances are fractional, so differences of up to a hundredth of a pixel count as equal.
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - zero) > 0.01)
            return false;
    }
    return true;
}

}  // namespace

bool FontDefine::languageUsesHouseFace(const QLocale& locale) {
    // Neither value names an actual language, so both lead to the system face.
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

bool FontDefine::usesCustomFont() {
    return languageUsesHouseFace(QLocale());
}

QString FontDefine::systemFamily() {
    if (hasGuiApplication())
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return QFont().family();
}

std::optional<QString> FontDefine::availableFamily(const QString& faceName) {
    {
        // The lock covers only the table lookup and is released before the font database is asked.
        // A registered face wins over an installed one and answers with the family its file
        // reported.
        FaceRegistry& registry = faceRegistry();
        QMutexLocker lock(&registry.mutex);
        const auto it = registry.faces.constFind(faceName);
        if (it != registry.faces.constEnd())
            return it->family;
    }
    // Only the two house names may fall back to an installed family; any other face has to be
    // registered.
    const bool houseFace = faceName == QLatin1String(kRegularFontName) || faceName == QLatin1String(kSemiBoldFontName);
    if (houseFace && hasGuiApplication() && QFontDatabase::families().contains(QLatin1String(kHouseFamily)))
        return QString::fromLatin1(kHouseFamily);
    return std::nullopt;
}

QString FontDefine::family(const QLocale& locale) {
    if (languageUsesHouseFace(locale)) {
        // The regular face stands for the whole family here; a registered semibold face alone does
        // not count.
        if (std::optional<QString> house = availableFamily(QLatin1String(kRegularFontName)))
            return *house;
    }
    return systemFamily();
}

QFont FontDefine::customFont(const QString& faceName, QFont::Weight weight, double size, double screenHeight,
                             const QLocale& locale) {
    const int pixelSize = scaledPixelSize(size, screenHeight);
    if (languageUsesHouseFace(locale)) {
        if (std::optional<QString> family = availableFamily(faceName)) {
            QFont font(*family);
            font.setPixelSize(pixelSize);
            // The two house faces set their own weight, so the `weight` argument matters only for
            // other faces and for the system fallback below.
            font.setWeight(faceWeight(faceName, weight));
            return font;
        }
    }
    QFont font(systemFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont FontDefine::customFont(const QString& faceName, QFont::Weight weight, double size) {
    return customFont(faceName, weight, size, ScreenMetrics::mainScreenHeight(), QLocale());
}

QFont FontDefine::preset(double size, double screenHeight, QFont::Weight weight, const QLocale& locale) {
    // Any weight but Normal picks the semibold face. Asking for Bold gives weight 600 in the house
    // face but Bold in the system face.
    const char* face = weight == QFont::Normal ? kRegularFontName : kSemiBoldFontName;
    return customFont(QLatin1String(face), weight, size, screenHeight, locale);
}

QFont FontDefine::regularPreset(double size, double screenHeight, const QLocale& locale) {
    return preset(size, screenHeight, QFont::Normal, locale);
}

QFont FontDefine::semiboldPreset(double size, double screenHeight, const QLocale& locale) {
    return preset(size, screenHeight, QFont::DemiBold, locale);
}

QFont FontDefine::regular(double size) {
    return customFont(QLatin1String(kRegularFontName), QFont::Normal, size);
}

QFont FontDefine::semiBold(double size) {
    return customFont(QLatin1String(kSemiBoldFontName), QFont::DemiBold, size);
}

QList<FontDefine::PresetInfo> FontDefine::presets() {
    return QList<PresetInfo>(kPresets.begin(), kPresets.end());
}

FontDefine::PresetInfo FontDefine::presetInfo(FontPreset preset) {
    for (const PresetInfo& info : kPresets) {
        if (info.preset == preset)
            return info;
    }
    // Unset and values outside the table end here, with a null faceName that preset() tests for.
    return PresetInfo{};
}

QFont FontDefine::preset(FontPreset preset) {
    const PresetInfo info = presetInfo(preset);
    // No table entry: the result is still a usable font, the regular face at the minimum of 1
    // pixel.
    if (!info.faceName)
        return regular(0);
    const QString face = QLatin1String(info.faceName);
    return customFont(face, faceWeight(face, QFont::Normal), info.baseSize);
}

QFont FontDefine::monospacedDigitFont(int size, QFont::Weight weight, double screenHeight) {
    QFont font(systemFamily());
    font.setPixelSize(scaledPixelSize(static_cast<double>(size), screenHeight));
    font.setWeight(weight);
    // Digits can be measured only with a GUI application; without one the system face is returned
    // unmeasured.
    if (hasGuiApplication() && !digitsHaveEqualWidths(font)) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Reuses the size already scaled above; scaling it again would enlarge it twice.
        fixed.setPixelSize(font.pixelSize());
        fixed.setWeight(weight);
        return fixed;
    }
    return font;
}

QFont FontDefine::monospacedDigitFont(int size, QFont::Weight weight) {
    return monospacedDigitFont(size, weight, ScreenMetrics::mainScreenHeight());
}

LumoTitleTextModifier FontDefine::titleTextStyle() {
    return LumoTitleTextModifier{semiBold(kTitleFontSize), ThemeColor::theme(QLatin1String(kTitleColorName))};
}

Status FontDefine::registerFont(const QString& faceName) {
    return registerFont(faceName, LumoUICommon::resourceBundle());
}

Status FontDefine::registerFont(const QString& faceName, const ResourceBundle& bundle) {
    FaceRegistry& registry = faceRegistry();
    // Held until the face is in the table, so two threads cannot both load the same file. The
    // mutex is not recursive: nothing called from here may take it again, availableFamily()
    // included.
    QMutexLocker lock(&registry.mutex);
    // Comes before the other checks, so a repeated call succeeds without looking at the bundle.
    if (registry.faces.contains(faceName))
        return {};
    // The name becomes part of a resource path, and a slash would make it point into another
    // folder.
    if (faceName.isEmpty() || faceName.contains(QLatin1Char('/')))
        return fontError(faceName, "not a face name");
    if (!hasGuiApplication())
        return fontError(faceName, "no GUI application");
    const QString resource = QLatin1String(kFontFolder) + QLatin1Char('/') + faceName;
    // The ttf file is preferred; otf is tried only when there is none.
    std::optional<QString> path = bundle.pathForResource(resource, QStringLiteral("ttf"));
    if (!path)
        path = bundle.pathForResource(resource, QStringLiteral("otf"));
    if (!path)
        return fontError(faceName, "no font file in the bundle");
    const int fontId = QFontDatabase::addApplicationFont(*path);
    if (fontId < 0)
        return fontError(faceName, "not a font file");
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty()) {
        // Unloads the font again, because removeRegisteredFonts() knows only the ids in the table
        // and could not release this one.
        QFontDatabase::removeApplicationFont(fontId);
        return fontError(faceName, "the file names no family");
    }
    // Only the first family is kept if the file holds several. The entry is made last, so a failed
    // attempt leaves no trace and can be repeated.
    registry.faces.insert(faceName, RegisteredFace{fontId, families.first()});
    return {};
}

bool FontDefine::registerCustomFonts() {
    return registerCustomFonts(LumoUICommon::resourceBundle());
}

bool FontDefine::registerCustomFonts(const ResourceBundle& bundle) {
    // If the semibold face fails, the regular one stays registered; a later call passes over it
    // and tries the semibold again.
    for (const char* face : {kRegularFontName, kSemiBoldFontName}) {
        const Status status = registerFont(QLatin1String(face), bundle);
        if (!status.ok()) {
            logLine("Failed to register font: %s; using the system face", status.error().description.c_str());
            return false;
        }
    }
    return true;
}

void FontDefine::removeRegisteredFonts() {
    FaceRegistry& registry = faceRegistry();
    QMutexLocker lock(&registry.mutex);
    for (const RegisteredFace& face : std::as_const(registry.faces))
        QFontDatabase::removeApplicationFont(face.fontId);
    // Without this, availableFamily() would go on naming unloaded families and registerFont()
    // would refuse to load them anew.
    registry.faces.clear();
}

}  // namespace lumo
