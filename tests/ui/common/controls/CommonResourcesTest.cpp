// Resource bundles, named colours, symbols, screen factor, font presets and
// the settings store.

#include "theme/FontDefine.h"
#include "controls/LumoUICommon.h"
#include "controls/ResourceBundle.h"
#include "metrics/ScreenMetrics.h"
#include "system/SettingsStore.h"
#include "controls/SystemSymbols.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QSignalSpy>

namespace lumo {
namespace {

// Checks the shared resources that screens draw on, each test going through static lookups and
// comparing the result with known names, pixels or numbers. Bundle tests use both compiled-in
// resources and folders written by the helper below, which creates missing parent folders because
// QFile does not. Lookups that can fail are tried with a good and a bad name, to pin down whether
// they return nothing, a fallback or end the process. The settings test also changes a
// process-wide path, which it has to replace before it ends.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT returns from this helper only; the calling test carries on and fails at its
    // own checks.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A compiled-in bundle lives at the resource root, so its path starts with ":/" while its URLs use
// the qrc scheme. QML and QUrl need the second form, QFile the first.
TEST(ResourceBundle, CompiledInBundlesAreFound) {
    for (const char* name : {"DesignSystem_DesignSystem", "LumoUICommon_LumoUICommon", "LumoPermissionUI_PermissionsKit"}) {
        SCOPED_TRACE(name);
        const ResourceBundle bundle = ResourceBundle::require(QString::fromLatin1(name));
        EXPECT_EQ(bundle.path(), QStringLiteral(":/%1.bundle").arg(QLatin1String(name)));
    }
    const ResourceBundle design = ResourceBundle::require(QStringLiteral("DesignSystem_DesignSystem"));
    EXPECT_EQ(design.urlForResource(QStringLiteral("spePlaceholder"), QStringLiteral("pdf")).value(),
              QUrl(QStringLiteral("qrc:/DesignSystem_DesignSystem.bundle/spePlaceholder.pdf")));
    // The extension is part of the lookup: the same name that is found as a pdf must not be found
    // as a png.
    EXPECT_FALSE(design.pathForResource(QStringLiteral("spePlaceholder"), QStringLiteral("png")).has_value());
    EXPECT_FALSE(design.pathForResource(QString(), QStringLiteral("pdf")).has_value());
}

// Candidates are tried in list order. The unusable entries come first, then a folder whose bundle
// directory lacks Info.json, then two valid ones. The result must be the second folder, which
// shows both that bad candidates are skipped and that the search stops at the first good one
// instead of taking the last.
TEST(ResourceBundle, FirstCandidateFolderHoldingTheBundleWins) {
    test::TemporaryDirectory root;
    const QString first = QString::fromStdString(root.file("first"));
    const QString second = QString::fromStdString(root.file("second"));
    const QString third = QString::fromStdString(root.file("third"));
    // A folder without Info.json is not a bundle.
    QDir().mkpath(first + QStringLiteral("/Kit_Kit.bundle"));
    writeFile(second + QStringLiteral("/Kit_Kit.bundle/Info.json"), "{}");
    writeFile(second + QStringLiteral("/Kit_Kit.bundle/colors.json"), "{}");
    writeFile(third + QStringLiteral("/Kit_Kit.bundle/Info.json"), "{}");

    // The missing folder must be passed over without ending the search, since usable candidates
    // follow it.
    const std::optional<ResourceBundle> bundle =
        ResourceBundle::locate(QStringLiteral("Kit_Kit"), {QString(), QStringLiteral("/no/such/folder"), first, second, third});
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->path(), second + QStringLiteral("/Kit_Kit.bundle"));
    EXPECT_EQ(bundle->urlForResource(QStringLiteral("colors"), QStringLiteral("json")).value(),
              QUrl::fromLocalFile(second + QStringLiteral("/Kit_Kit.bundle/colors.json")));
    // locate reports a missing bundle as an empty optional, unlike require, which ends the process
    // in the death test below.
    EXPECT_FALSE(ResourceBundle::locate(QStringLiteral("Other_Other"), {first, second, third}).has_value());
}

TEST(ResourceBundleDeathTest, MissingBundleEndsTheProcessWithItsName) {
    // The threadsafe style starts the test binary afresh for the dying child instead of only
    // forking, so threads already running in this process cannot leave it with locks held.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ResourceBundle::require(QStringLiteral("Nowhere_Nowhere")), "unable to find bundle named Nowhere_Nowhere");
}

TEST(LumoUICommon, NamedColoursComeFromTheBundle) {
    for (const char* name : {"lumo_color_fill_1", "lumo_color_fill_3", "lumo_color_bg_1", "lumo_color_bg_2", "lumo_color_red"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(LumoUICommon::namedColor(QString::fromLatin1(name)).has_value());
        // Full opacity tells a real colour from the transparent one that color gives for an
        // unknown name.
        EXPECT_EQ(LumoUICommon::namedColor(QString::fromLatin1(name))->alpha(), 255);
    }
    EXPECT_EQ(LumoUICommon::color(QStringLiteral("lumo_color_red")), QColor(0xFF, 0x45, 0x3A));
    EXPECT_FALSE(LumoUICommon::namedColor(QStringLiteral("lumo_color_nothing")).has_value());
    // The two lookups differ on an unknown name: namedColor returns nothing, color returns a
    // colour with alpha 0, so the caller draws nothing visible instead of handling an error.
    EXPECT_EQ(LumoUICommon::color(QStringLiteral("lumo_color_nothing")).alpha(), 0);
}

// The list guards the symbol names: a symbol that is renamed or dropped fails here under its own
// trace. The camera is then rendered and sampled at single pixels to show that its holes are truly
// transparent and not painted over.
TEST(SystemSymbols, SymbolsAreTintedShapesWithClearHoles) {
    for (const char* name : {"camera", "mic", "photo", "questionmark.square", "message.badge", "calendar", "person", "note",
                             "bubble.left.and.text.bubble.right", "location", "figure.walk.motion", "music.note.tv",
                             "antenna.radiowaves.left.and.right", "hand.raised", "faceid", "mic.circle.fill", "figure",
                             "visionpro", "visionpro.slash", "visionpro.badge.play.fill", "rectangle.portrait.rotate",
                             "video.slash"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SystemSymbols::contains(QString::fromLatin1(name)));
    }
    const QColor tint(255, 214, 10);
    // Size 28 at ratio 2.0 gives 28 x 2 = 56 pixels a side. Converting to ARGB32 fixes eight-bit
    // channels, so a sampled pixel can be compared exactly with the tint.
    const QImage camera = SystemSymbols::image(QStringLiteral("camera"), 28, tint, 2.0).value().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(camera.size(), QSize(56, 56));
    EXPECT_EQ(camera.devicePixelRatio(), 2.0);
    // Body filled in the tint, the lens ring's gap clear, the corner clear.
    EXPECT_EQ(camera.pixelColor(8, 40), tint);
    // pixelColor counts device pixels, whatever the ratio. Column 28 is the middle of the 56,
    // inside the lens; 8 pixels, or 4 logical units, to the right lies the clear gap around it.
    EXPECT_EQ(camera.pixelColor(28, 31).alpha(), 255);
    EXPECT_EQ(camera.pixelColor(28 + 8, 31).alpha(), 0);
    EXPECT_EQ(camera.pixelColor(0, 0).alpha(), 0);

    EXPECT_FALSE(SystemSymbols::image(QStringLiteral("no.such.symbol"), 28, tint, 1.0).has_value());
    // A size of 0 is refused like an unknown name, so callers get no image instead of an empty
    // one.
    EXPECT_FALSE(SystemSymbols::image(QStringLiteral("camera"), 0, tint, 1.0).has_value());
    // A name that climbs out of the symbol folder must find nothing, even if a file of that name
    // exists there.
    EXPECT_FALSE(SystemSymbols::image(QStringLiteral("../Colors"), 28, tint, 1.0).has_value());
    // The fallback is rendered with the caller's own size, tint and ratio, so it takes the same
    // room in a layout as the symbol asked for.
    EXPECT_EQ(SystemSymbols::imageOrFallback(QStringLiteral("no.such.symbol"), 28, tint, 1.0),
              SystemSymbols::image(QStringLiteral("questionmark.square"), 28, tint, 1.0).value());
}

// Above 844 the factor is height / 844: 932 / 844 = 1.104 and 1688 / 844 = 2. Smaller heights stay
// at 1, so nothing shrinks on a short screen. Zero, negative and NaN heights also give 1, which
// keeps sizes multiplied by the factor usable before a real height is known.
TEST(ScreenMetrics, FactorGrowsOnlyAboveTheReferenceHeight) {
    EXPECT_DOUBLE_EQ(ScreenMetrics::factor(844), 1.0);
    EXPECT_DOUBLE_EQ(ScreenMetrics::factor(667), 1.0);
    EXPECT_NEAR(ScreenMetrics::factor(932), 1.104, 0.001);
    EXPECT_DOUBLE_EQ(ScreenMetrics::factor(1688), 2.0);
    EXPECT_DOUBLE_EQ(ScreenMetrics::factor(0), 1.0);
    EXPECT_DOUBLE_EQ(ScreenMetrics::factor(-5), 1.0);
    EXPECT_DOUBLE_EQ(ScreenMetrics::factor(std::nan("")), 1.0);
}

TEST(FontDefine, HouseFaceLanguagesAndScaledPresets) {
    struct Case {
        QLocale locale;
        bool house;
    };
    // Portuguese is listed with Brazil and English with the United States, the rest by language
    // alone. The C locale, which has no language of its own, must not select the house face.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), true}, {QLocale(QLocale::French), true},
        {QLocale(QLocale::Spanish), true},   {QLocale(QLocale::Italian), true},  {QLocale(QLocale::German), true},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), true},    {QLocale(QLocale::Romanian), true},
        {QLocale(QLocale::Chinese), false},  {QLocale(QLocale::Japanese), false}, {QLocale(QLocale::Russian), false},
        {QLocale::c(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(FontDefine::languageUsesHouseFace(c.locale), c.house);
    }
    // The house face may be missing on the machine running the tests, so the expected family is
    // worked out here. With the face absent, even English must fall back to the system family.
    const bool houseInstalled = QFontDatabase::families().contains(QLatin1String(FontDefine::kHouseFamily));
    const QLocale english(QLocale::English);
    EXPECT_EQ(FontDefine::family(english), houseInstalled ? QString::fromLatin1(FontDefine::kHouseFamily) : FontDefine::systemFamily());
    EXPECT_EQ(FontDefine::family(QLocale(QLocale::Chinese)), FontDefine::systemFamily());

    EXPECT_EQ(FontDefine::regularPreset(16, 844, english).pixelSize(), 16);
    EXPECT_EQ(FontDefine::regularPreset(16, 932, english).pixelSize(), 18);  // 16 x 1.104 = 17.7
    // 18 x 1.104 = 19.9, which becomes 20; cutting off the fraction would give 19.
    EXPECT_EQ(FontDefine::semiboldPreset(18, 932, english).pixelSize(), 20);
    EXPECT_EQ(FontDefine::regularPreset(16, 844, english).weight(), QFont::Normal);
    EXPECT_EQ(FontDefine::semiboldPreset(18, 844, english).weight(), QFont::DemiBold);
}

// The first store goes out of scope before the file is opened again, so the values read later come
// from disk and not from that object's memory.
TEST(SettingsStore, ValuesPersistAcrossStoresAndAnnounceWrites) {
    test::TemporaryDirectory folder;
    const QString path = QString::fromStdString(folder.file("settings.ini"));
    {
        SettingsStore store(path);
        QSignalSpy written(&store, &SettingsStore::valueChanged);
        EXPECT_FALSE(store.contains(QStringLiteral("permissions/photoLibrary")));
        store.setValue(QStringLiteral("permissions/photoLibrary"), QStringLiteral("authorized"));
        store.setValue(QStringLiteral("camera/syntheticStereoCamera"), true);
        // One signal for each of the two writes; asking with contains announces nothing.
        EXPECT_EQ(written.count(), 2);
    }
    SettingsStore reopened(path);
    EXPECT_EQ(reopened.value(QStringLiteral("permissions/photoLibrary")).toString(), QStringLiteral("authorized"));
    // toString and toBool convert, so these checks hold whether the file gives back typed values
    // or plain text.
    EXPECT_TRUE(reopened.value(QStringLiteral("camera/syntheticStereoCamera")).toBool());
    reopened.remove(QStringLiteral("camera/syntheticStereoCamera"));
    // A further store is opened while the one that removed the key is still alive, so the removal
    // must be visible without waiting for its destructor.
    EXPECT_FALSE(SettingsStore(path).contains(QStringLiteral("camera/syntheticStereoCamera")));

    // The shared path is static and outlives this test, so the last line replaces it; otherwise
    // later tests in the same process would use this test's file.
    SettingsStore::setSharedFilePath(path);
    EXPECT_EQ(SettingsStore::shared().filePath(), path);
    SettingsStore::setSharedFilePath(QString());
}

}  // namespace
}  // namespace lumo
