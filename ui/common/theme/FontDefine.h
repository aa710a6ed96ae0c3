#pragma once

#include "media/Error.h"
#include "theme/FontPresetTable.h"
#include "controls/LumoTitleTextModifier.h"
#include "controls/ResourceBundle.h"

#include <QFont>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace lumo {

// The ready-made fonts of the library (FontPresetTable.h).
enum class FontPreset : uint8_t {
    Unset = 0,
#define LUMO_FONT_PRESET_CASE(name, face, size) name,
    LUMO_FONT_PRESETS(LUMO_FONT_PRESET_CASE)
#undef LUMO_FONT_PRESET_CASE
};

// Why a face could not be registered (Error::code of registerFont()).
enum class FontError : uint8_t {
    Unset = 0,
    failedToRegisterFont,
};

// The library's fonts. A preset takes a size in points and returns a font of
// that size times the screen factor max(1, H / 844) (ScreenMetrics). The house
// face (Poppins, regular and semibold) is used for the languages it covers
// (language codes starting with en, fr, es, it, de, pt, ro) when its files
// are registered or installed; otherwise, and for every other language, the
// system face of the preset's weight. Sizes are pixel sizes: one point of the
// design is one device-independent pixel.
//
// Registering the house face is idempotent and never fatal: a face that is
// registered already is left alone, and a face whose file is missing or
// unreadable is reported ("Failed to register font: ...") and replaced by the
// system face wherever it would be used.
class FontDefine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr const char* kHouseFamily = "Poppins";
    static constexpr const char* kRegularFontName = "Poppins-Regular";
    static constexpr const char* kSemiBoldFontName = "Poppins-SemiBold";
    // The faces' files are bundle resources "Fonts/<face name>.ttf" (or .otf).
    static constexpr const char* kFontFolder = "Fonts";
    static constexpr double kTitleFontSize = 24;
    static constexpr const char* kTitleColorName = "lumo_color_fill_1";

    struct PresetInfo {
        FontPreset preset = FontPreset::Unset;
        const char* name = nullptr;
        const char* faceName = nullptr;
        double baseSize = 0;
    };

    using QObject::QObject;

    // --- Presets and builders: the main screen's height (ScreenMetrics) and
    // the current locale at the time of the call.
    static QFont preset(FontPreset preset);
    static QFont regular(double size);
    static QFont semiBold(double size);
    // The face of that name (a house face) at the scaled size when the
    // language rule holds and the face is available; otherwise the system face
    // at the scaled size and `weight`.
    static QFont customFont(const QString& faceName, QFont::Weight weight, double size);
    static QFont customFont(const QString& faceName, QFont::Weight weight, double size, double screenHeight,
                            const QLocale& locale);
    // The system face at the scaled size, with digits of equal width (the
    // system's fixed-pitch face when the general one's digits differ); never
    // the house face.
    static QFont monospacedDigitFont(int size, QFont::Weight weight);
    static QFont monospacedDigitFont(int size, QFont::Weight weight, double screenHeight);
    // Whether the current locale's language is one the house face is used for.
    static bool usesCustomFont();
    // The title style: semibold 24 in "lumo_color_fill_1".
    static LumoTitleTextModifier titleTextStyle();

    static QList<PresetInfo> presets();
    static PresetInfo presetInfo(FontPreset preset);

    // --- The earlier preset helpers, with the height and locale given.
    static QFont regularPreset(double size, double screenHeight, const QLocale& locale = QLocale());
    static QFont semiboldPreset(double size, double screenHeight, const QLocale& locale = QLocale());

    // Whether the locale's language is one the house face is used for.
    static bool languageUsesHouseFace(const QLocale& locale);
    // The family for a locale: the house face when the language uses it and it
    // is available, else the system face.
    static QString family(const QLocale& locale);
    static QString systemFamily();

    // --- Registration.
    // Registers the face's file from the common bundle (or from `bundle`) for
    // this process. A face registered before succeeds at once without loading
    // it again. Fails with FontError::failedToRegisterFont when the file is
    // missing, is not a font, or there is no GUI application.
    static Status registerFont(const QString& faceName);
    static Status registerFont(const QString& faceName, const ResourceBundle& bundle);
    // Registers the regular, then the semibold face (from the common bundle,
    // which ships both, or from `bundle`); the first failure stops the
    // sequence and is logged. Returns whether both are registered. Safe to
    // call any number of times; the application calls it once at start-up.
    static bool registerCustomFonts();
    static bool registerCustomFonts(const ResourceBundle& bundle);
    // The family a face was registered under, or the house family when the
    // face is installed on the system; nothing when the face is unavailable.
    static std::optional<QString> availableFamily(const QString& faceName);
    // Unregisters every face registerFont() added.
    static void removeRegisteredFonts();

    // --- For QML: the presets at the given window height.
    Q_INVOKABLE static QFont regular(double size, double screenHeight) { return regularPreset(size, screenHeight); }
    Q_INVOKABLE static QFont semibold(double size, double screenHeight) { return semiboldPreset(size, screenHeight); }
    Q_INVOKABLE static QFont monospacedDigits(int size, int weight, double screenHeight) {
        return monospacedDigitFont(size, static_cast<QFont::Weight>(weight), screenHeight);
    }

private:
    static QFont preset(double size, double screenHeight, QFont::Weight weight, const QLocale& locale);
};

}  // namespace lumo
