// Font presets (scaling and the language rule) and the registration of the
// house face: idempotent, and a missing or broken face falls back to the
// system face instead of ending the process.

#include "theme/FontDefine.h"
#include "controls/LumoUICommon.h"
#include "support/QtPrinters.h"
#include "controls/ResourceBundle.h"
#include "metrics/ScreenMetrics.h"
#include "support/TemporaryDirectory.h"
#include "theme/ThemeColor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <cmath>

namespace lumo {
namespace {

// Checks how font presets settle on a family, a weight and a pixel size from three process-wide
// inputs: the screen override, the default locale and the registered faces. The fixture starts on
// a 390 by 844 screen and undoes all three inputs after a test, so a test may change them freely.
// Tests that need their own faces build a bundle folder in a temporary directory, hand it to the
// registration calls and read the outcome back through availableFamily and the presets. A preset
// gives the registered family only if the face is registered and the locale's language is one the
// rule accepts.
constexpr const char* kStandInFace = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

class FontPresetTest : public ::testing::Test {
protected:
    // At a height of 844 the scale factor is 1, so pixel sizes equal the base sizes until a test
    // picks another screen.
    void SetUp() override { setScreen(390, 844); }
    // Runs even when an ASSERT has ended the test body early. A face left registered here would
    // make the missing-face test find a family it must not find.
    void TearDown() override {
        FontDefine::removeRegisteredFonts();
        ScreenMetrics::setMainScreenOverride(std::nullopt);
        QLocale::setDefault(QLocale::system());
    }

    static void setScreen(double width, double height) {
        ScreenMetrics::setMainScreenOverride(ScreenDescription{QSizeF(width, height), 1.0});
    }

    // A bundle folder holding the given files under Fonts/.
    ResourceBundle fontBundle(const QStringList& copiedFaces, const QStringList& brokenFaces = {}) {
        // The folder name without its .bundle ending is the name passed to locate below, so the
        // two must stay in step.
        const QString bundle = QString::fromStdString(folder.file("Fonts_Fonts.bundle"));
        QDir().mkpath(bundle + QStringLiteral("/Fonts"));
        QFile info(bundle + QStringLiteral("/Info.json"));
        // The helper uses EXPECT rather than ASSERT because it returns a value, and gtest's ASSERT
        // macros work only in functions returning void.
        EXPECT_TRUE(info.open(QIODevice::WriteOnly));
        info.write("{}");
        info.close();
        for (const QString& face : copiedFaces)
            EXPECT_TRUE(QFile::copy(QLatin1String(kStandInFace), bundle + QStringLiteral("/Fonts/%1.ttf").arg(face)));
        for (const QString& face : brokenFaces) {
            QFile file(bundle + QStringLiteral("/Fonts/%1.ttf").arg(face));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // The file exists and can be read, so registration has to fail on its content and not
            // on the lookup.
            file.write("not a font at all");
        }
        // The result is unwrapped without a check, so the folder must be fully written before this
        // point.
        return ResourceBundle::locate(QStringLiteral("Fonts_Fonts"), {QString::fromStdString(folder.path().string())}).value();
    }

    // gtest makes a new fixture object for each test, so bundles built by different tests do not
    // mix.
    test::TemporaryDirectory folder;
};

// The factor is the height divided by 844 and never less than 1; the width plays no part. A height
// of 667 therefore still gives 1, and 1266 gives 1.5 although 834 is more than twice 390.
TEST_F(FontPresetTest, PresetsScaleWithTheScreenHeight) {
    const QList<FontDefine::PresetInfo> presets = FontDefine::presets();
    // Stops the loops below from passing on an empty list.
    ASSERT_EQ(presets.size(), 16);
    // No face is registered in this test, so size, weight and face name are checked without
    // depending on what is installed.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Screen {
        double width;
        double height;
        double factor;
    };
    for (const Screen& screen : {Screen{390, 844, 1.0}, Screen{375, 667, 1.0}, Screen{834, 1266, 1.5}, Screen{1024, 1366, 1366.0 / 844}}) {
        setScreen(screen.width, screen.height);
        for (const FontDefine::PresetInfo& info : presets) {
            SCOPED_TRACE(std::string(info.name) + " at height " + std::to_string(screen.height));
            const QFont font = FontDefine::preset(info.preset);
            // Sizes are rounded to whole pixels: at a height of 1366 a base size of 24 becomes
            // 38.84, which gives 39.
            EXPECT_EQ(font.pixelSize(), std::lround(info.baseSize * screen.factor));
            // The expected weight is read off the preset's name. Case is ignored because the
            // presets spell it both semiBold18 and semibold18.
            const bool semibold = QString::fromLatin1(info.name).startsWith(QLatin1String("semiBold"), Qt::CaseInsensitive);
            EXPECT_EQ(font.weight(), semibold ? QFont::DemiBold : QFont::Normal);
            // Wrapping both sides compares the characters; plain char pointers would be compared
            // by address.
            EXPECT_EQ(QLatin1String(info.faceName), QLatin1String(semibold ? FontDefine::kSemiBoldFontName : FontDefine::kRegularFontName));
        }
    }
    setScreen(834, 1266);
    EXPECT_EQ(FontDefine::preset(FontPreset::semiBold24).pixelSize(), 36);
    // The helpers that take a size scale just as the presets do: 24 becomes 36 and 16 becomes 24.
    EXPECT_EQ(FontDefine::semiBold(24).pixelSize(), 36);
    EXPECT_EQ(FontDefine::regular(16).pixelSize(), 24);
}

// The rule looks at the language alone: no face is registered here, yet the seven accepted
// languages still answer true. The C locale counts as outside the rule.
TEST_F(FontPresetTest, LanguageRuleFollowsTheCurrentLocale) {
    struct Case {
        QLocale::Language language;
        bool house;
    };
    for (const Case& c : {Case{QLocale::English, true}, Case{QLocale::French, true}, Case{QLocale::Spanish, true},
                          Case{QLocale::Italian, true}, Case{QLocale::German, true}, Case{QLocale::Portuguese, true},
                          Case{QLocale::Romanian, true}, Case{QLocale::Chinese, false}, Case{QLocale::Japanese, false},
                          Case{QLocale::Korean, false}, Case{QLocale::Russian, false}, Case{QLocale::C, false}}) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString());
        QLocale::setDefault(QLocale(c.language));
        EXPECT_EQ(FontDefine::usesCustomFont(), c.house);
    }
}

// Loads the shipped files straight through QFontDatabase, without FontDefine, so a failure here
// points at the files themselves and not at the registration code.
TEST_F(FontPresetTest, TheCommonBundleShipsBothHouseFacesAndTheirLicence) {
    const ResourceBundle& bundle = LumoUICommon::resourceBundle();
    struct Face {
        const char* name;
        QFont::Weight weight;
        const char* style;
    };
    for (const Face& face : {Face{FontDefine::kRegularFontName, QFont::Normal, "Regular"},
                             Face{FontDefine::kSemiBoldFontName, QFont::DemiBold, "SemiBold"}}) {
        SCOPED_TRACE(face.name);
        const std::optional<QString> path =
            bundle.pathForResource(QStringLiteral("Fonts/%1").arg(QLatin1String(face.name)), QStringLiteral("ttf"));
        ASSERT_TRUE(path.has_value());
        const int id = QFontDatabase::addApplicationFont(*path);
        // addApplicationFont answers -1 for a file it cannot load.
        ASSERT_GE(id, 0);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        ASSERT_FALSE(families.isEmpty());
        EXPECT_EQ(families.first(), QLatin1String(FontDefine::kHouseFamily));
        // Both files carry the same family name and differ by style, so the style name is what
        // tells them apart.
        EXPECT_TRUE(QFontDatabase::styles(QString::fromLatin1(FontDefine::kHouseFamily)).contains(QLatin1String(face.style)));
        // Removed by hand because FontDefine does not know this id, and so that the second pass is
        // not helped by the first face.
        QFontDatabase::removeApplicationFont(id);
    }
    const std::optional<QString> licence = bundle.pathForResource(QStringLiteral("Fonts/OFL"), QStringLiteral("txt"));
    ASSERT_TRUE(licence.has_value());
    QFile text(*licence);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.readAll().contains("SIL OPEN FONT LICENSE Version 1.1"));
}

// Uses the default bundle from start to finish: registration, lookup by face name, then the face
// that is really drawn.
TEST_F(FontPresetTest, StartUpRegistersTheHouseFaceAndThePresetsDrawIt) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FontDefine::registerCustomFonts());
    // The second call must succeed as quietly as the first; the capture around both expects no
    // output at all.
    EXPECT_TRUE(FontDefine::registerCustomFonts());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const char* face : {FontDefine::kRegularFontName, FontDefine::kSemiBoldFontName})
        EXPECT_EQ(FontDefine::availableFamily(QLatin1String(face)), QString::fromLatin1(FontDefine::kHouseFamily)) << face;

    // What is drawn: the matched face of each preset, by family and by style.
    struct Case {
        FontPreset preset;
        const char* style;
    };
    QLocale::setDefault(QLocale(QLocale::French));
    for (const Case& c : {Case{FontPreset::regular16, "Regular"}, Case{FontPreset::semiBold18, "SemiBold"},
                          Case{FontPreset::semibold18, "SemiBold"}, Case{FontPreset::semiBold24, "SemiBold"}}) {
        SCOPED_TRACE(FontDefine::presetInfo(c.preset).name);
        // QFontInfo describes the font that was matched, while QFont only repeats what was asked
        // for. Without it a silent substitute would pass.
        const QFontInfo drawn(FontDefine::preset(c.preset));
        EXPECT_EQ(drawn.family(), QLatin1String(FontDefine::kHouseFamily));
        EXPECT_EQ(drawn.styleName(), QLatin1String(c.style));
    }
    // The two semibold 18 presets are the same font.
    EXPECT_EQ(FontDefine::preset(FontPreset::semiBold18), FontDefine::preset(FontPreset::semibold18));

    // Languages outside the rule keep the system face although Poppins is there.
    QLocale::setDefault(QLocale(QLocale::Japanese));
    EXPECT_EQ(FontDefine::preset(FontPreset::regular16).family(), FontDefine::systemFamily());
}

// French is inside the language rule, so the fallback seen here comes from the missing face and
// not from the locale.
TEST_F(FontPresetTest, MissingHouseFaceIsReportedAndFallsBackToTheSystemFace) {
    // A bundle without the face files: registration fails, the process
    // carries on, and a second run is as harmless as the first.
    const ResourceBundle bundle = fontBundle({});
    const Status status = FontDefine::registerFont(QLatin1String(FontDefine::kRegularFontName), bundle);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, static_cast<int64_t>(FontError::failedToRegisterFont));
    EXPECT_NE(status.error().description.find("failedToRegisterFont"), std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(FontDefine::registerCustomFonts(bundle));
    EXPECT_FALSE(FontDefine::registerCustomFonts(bundle));
    const std::string log = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(log.rfind("Failed to register font: ", 0), 0u) << log;

    QLocale::setDefault(QLocale(QLocale::French));
    // The checks below mean something only while no family is known for this face, hence the
    // ASSERT.
    ASSERT_FALSE(FontDefine::availableFamily(QLatin1String(FontDefine::kRegularFontName)).has_value());
    const QFont regular = FontDefine::preset(FontPreset::regular16);
    EXPECT_EQ(regular.family(), FontDefine::systemFamily());
    EXPECT_EQ(regular.weight(), QFont::Normal);
    // Falling back changes the family alone: weight and size still come from the preset, 16 at a
    // factor of 1.
    EXPECT_EQ(regular.pixelSize(), 16);

    // A face name that is not a plain name never reaches the file system.
    EXPECT_FALSE(FontDefine::registerFont(QStringLiteral("../Colors")).ok());
    EXPECT_FALSE(FontDefine::registerFont(QString()).ok());
}

TEST_F(FontPresetTest, RegistrationIsIdempotentAndPresetsUseTheRegisteredFace) {
    if (!QFileInfo::exists(QLatin1String(kStandInFace)))
        GTEST_SKIP() << "no stand-in face file " << kStandInFace;
    const ResourceBundle bundle = fontBundle({QLatin1String(FontDefine::kRegularFontName), QLatin1String(FontDefine::kSemiBoldFontName)});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(FontDefine::registerFont(QLatin1String(FontDefine::kRegularFontName), bundle).ok());
        EXPECT_TRUE(FontDefine::registerFont(QLatin1String(FontDefine::kSemiBoldFontName), bundle).ok());
    }
    // Registered now: the default bundle is not looked at again.
    EXPECT_TRUE(FontDefine::registerCustomFonts());
    const QString family = FontDefine::availableFamily(QLatin1String(FontDefine::kRegularFontName)).value();
    // The family is the one stored inside the file, not the face name it was registered under. It
    // also shows that the call above did not bring in the house face from the default bundle.
    EXPECT_EQ(family, QStringLiteral("DejaVu Serif"));

    QLocale::setDefault(QLocale(QLocale::French));
    setScreen(834, 1266);
    const QFont semibold = FontDefine::preset(FontPreset::semiBold24);
    EXPECT_EQ(semibold.family(), family);
    EXPECT_EQ(semibold.weight(), QFont::DemiBold);
    EXPECT_EQ(semibold.pixelSize(), 36);
    EXPECT_EQ(FontDefine::regular(16).family(), family);
    EXPECT_EQ(FontDefine::family(QLocale(QLocale::French)), family);

    // Simplified Chinese: the system face, regular weight, at the scaled size.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QFont chinese = FontDefine::preset(FontPreset::regular16);
    EXPECT_EQ(chinese.family(), FontDefine::systemFamily());
    EXPECT_EQ(chinese.weight(), QFont::Normal);
    // Scaling does not depend on the language: 16 times 1.5 is 24 for the system face too.
    EXPECT_EQ(chinese.pixelSize(), 24);

    // Gone after removal: the presets fall back again.
    FontDefine::removeRegisteredFonts();
    // Back to a language inside the rule; under the Chinese locale the system face would be chosen
    // anyway and prove nothing about the removal.
    QLocale::setDefault(QLocale(QLocale::French));
    EXPECT_FALSE(FontDefine::availableFamily(QLatin1String(FontDefine::kRegularFontName)).has_value());
    EXPECT_EQ(FontDefine::regular(16).family(), FontDefine::systemFamily());
}

// One face is present but unreadable as a font and the other is absent. Both must fail, and the
// unreadable one reports the same error code as a missing file.
TEST_F(FontPresetTest, BrokenFaceFileFailsWithoutRegisteringAnything) {
    const ResourceBundle bundle = fontBundle({}, {QLatin1String(FontDefine::kRegularFontName)});
    const Status status = FontDefine::registerFont(QLatin1String(FontDefine::kRegularFontName), bundle);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, static_cast<int64_t>(FontError::failedToRegisterFont));
    EXPECT_FALSE(FontDefine::registerFont(QLatin1String(FontDefine::kSemiBoldFontName), bundle).ok());
    EXPECT_FALSE(FontDefine::availableFamily(QLatin1String(FontDefine::kRegularFontName)).has_value());
}

// Digits must come from the system face even when a house face is registered and the language
// would allow it.
TEST_F(FontPresetTest, MonospacedDigitsAreTheSystemFaceWithEqualDigitWidths) {
    if (QFileInfo::exists(QLatin1String(kStandInFace))) {
        const ResourceBundle bundle = fontBundle({QLatin1String(FontDefine::kRegularFontName), QLatin1String(FontDefine::kSemiBoldFontName)});
        ASSERT_TRUE(FontDefine::registerFont(QLatin1String(FontDefine::kSemiBoldFontName), bundle).ok());
    }
    // One language inside the rule and one outside it must give the same outcome.
    for (QLocale::Language language : {QLocale::French, QLocale::Japanese}) {
        SCOPED_TRACE(QLocale::languageToString(language).toStdString());
        QLocale::setDefault(QLocale(language));
        setScreen(834, 1266);
        const QFont font = FontDefine::monospacedDigitFont(14, QFont::DemiBold);
        EXPECT_NE(font.family(), QStringLiteral("DejaVu Serif"));
        // 14 times 1.5 is 21.
        EXPECT_EQ(font.pixelSize(), 21);
        EXPECT_EQ(font.weight(), QFont::DemiBold);
        const QFontMetricsF metrics(font);
        // Each digit is measured against 0, so one odd width is enough to fail, and the message
        // names the digit.
        for (char digit = '1'; digit <= '9'; ++digit)
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), metrics.horizontalAdvance(QLatin1Char('0'))) << digit;
    }
}

TEST_F(FontPresetTest, TitleStyleIsSemibold24InTheFirstFill) {
    for (double height : {844.0, 1266.0}) {
        SCOPED_TRACE(height);
        setScreen(390, height);
        // Asked for again after each screen change, since the style carries a font whose pixel
        // size is already worked out.
        const LumoTitleTextModifier style = FontDefine::titleTextStyle();
        EXPECT_EQ(style.font.pixelSize(), height > 844 ? 36 : 24);
        EXPECT_EQ(style.font.weight(), QFont::DemiBold);
        EXPECT_EQ(style.color, ThemeColor::themeFill1());
        // Ties the accessor to its asset name, so pointing it at another colour would be noticed.
        EXPECT_EQ(style.color, LumoUICommon::color(QStringLiteral("lumo_color_fill_1")));
    }
}

}  // namespace
}  // namespace lumo
