// The conversion journeys as a user makes them: the real application from
// its start-up path, in a fresh home folder, driven by mouse clicks and keys
// at window coordinates. Each decides by what shows on top in the window and
// by what the photo library keeps.

#include "app/support/AppJourney.h"
#include "photos/PhotoLibrary.h"
#include "support/LibraryMediaFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlExtensionPlugin>
#include <QTest>

#include <filesystem>
#include <fstream>

// Statically linked QML modules need these references: without them the linker may drop a plugin,
// and the QML import of its module would fail at run time.
Q_IMPORT_QML_PLUGIN(Lumo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_CameraPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_TranscodingPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EnginePlugin)

namespace lumo {
namespace {

using test::AppJourney;
namespace fs = std::filesystem;

// One movie's conversion gets two minutes; the batch of three multiplies this to 3 * 120000 =
// 360000 ms.
constexpr int kConversionMs = 120000;

// A library that fails to open or to fetch comes back as an empty list, so a check for one, two or
// three assets also proves that both steps worked.
std::vector<PhotoAssetRecord> libraryAssets() {
    auto library = PhotoLibrary::shared();
    if (!library.ok())
        return {};
    auto assets = library.value()->fetchAssets(PhotoFetchOptions{});
    return assets.ok() ? assets.value() : std::vector<PhotoAssetRecord>{};
}

// An empty string stands for a failure to open the library or to create the asset, which is why
// the tests assert that the result is not empty.
std::string addToLibrary(const std::string& path) {
    auto library = PhotoLibrary::shared();
    if (!library.ok())
        return {};
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::video;
    request.filePath = path;
    request.creationDateMs = 1700000000000;
    auto identifier = library.value()->createAsset(request);
    return identifier.ok() ? identifier.value() : std::string();
}

// Home → the video menu → one of its entries, through the photo-library
// permission screen when it asks.
void openVideoMenuEntry(QQuickWindow& window, const QString& entry) {
    // An ASSERT that fails leaves only this helper; the caller's next line still runs, so a
    // failure here can be followed by others in the same journey.
    ASSERT_TRUE(AppJourney::clickText(window, QStringLiteral("Video Transcoding")))
        << AppJourney::shownTexts(window).join(u'|').toStdString();
    ASSERT_TRUE(AppJourney::clickText(window, entry)) << AppJourney::shownTexts(window).join(u'|').toStdString();
    // Presses through at most three permission screens, one a round. A round that sees no button
    // on top within its 1000 ms ends the helper, which is the normal way out.
    for (int screen = 0; screen < 3; ++screen) {
        QQuickItem* button = nullptr;
        if (!AppJourney::waitFor(
                [&] {
                    // An item can exist in the tree while hidden or covered, so finding it is not
                    // enough. Each poll sets button afresh, and a label that has gone out of sight
                    // is not clicked.
                    QQuickItem* label = AppJourney::find(window, QStringLiteral("permissionButtonLabel"));
                    button = label && AppJourney::showsOnTop(window, *label) ? label : nullptr;
                    return button != nullptr;
                },
                1000))
            return;
        AppJourney::click(window, *button);
        // qWait keeps the event loop running, which the fade needs; without the pause the next
        // round could find the label of the screen just answered.
        QTest::qWait(400);  // the overlay fades out
    }
}

// An absent or covered text reads as the empty string, so waiting for a given message also waits
// for it to be visible.
QString hudText(QQuickWindow& window) {
    QQuickItem* text = AppJourney::find(window, QStringLiteral("progressHudText"));
    return text && AppJourney::showsOnTop(window, *text) ? text->property("text").toString() : QString();
}

TEST(TranscodingJourney, LibraryPickAddTranscodeShowsSavedAndKeepsTheMovie) {
    AppJourney journey;
    const std::string movie = journey.home().file("spatial.mov");
    // The empty string is the fixture writer's success; any other text fails the test and is
    // printed with it.
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, movie), "");
    ASSERT_FALSE(addToLibrary(movie).empty());
    ASSERT_EQ(libraryAssets().size(), 1u);

    // An ASSERT inside the lambda ends the lambda, not the test, so the library checks after run
    // are still made.
    journey.run([&](QQuickWindow& window) {
        openVideoMenuEntry(window, QStringLiteral("Pick from Spatial Album"));
        // The number in the button's label follows the selection: Add(0) before the click on the
        // cell, Add(1) after it, so finding Add(1) proves that the cell was picked.
        ASSERT_TRUE(AppJourney::waitFor([&] { return AppJourney::shownText(window, QStringLiteral("Add(0)")); }))
            << "the picker shows; " << AppJourney::shownTexts(window).join(u'|').toStdString();
        QQuickItem* cell = AppJourney::find(window, QStringLiteral("pickerCell"));
        ASSERT_NE(cell, nullptr);
        AppJourney::click(window, *cell);
        ASSERT_TRUE(AppJourney::clickText(window, QStringLiteral("Add(1)")));
        ASSERT_TRUE(AppJourney::waitFor([&] { return !AppJourney::find(window, QStringLiteral("pickerGrid")); }))
            << "Add closes the picker";
        ASSERT_TRUE(AppJourney::clickText(window, QStringLiteral("Transcoding"), 30000))
            << "the single screen opens; " << AppJourney::shownTexts(window).join(u'|').toStdString();
        EXPECT_TRUE(AppJourney::waitFor([&] { return hudText(window) == QStringLiteral("Saved To Photo Album"); },
                                        kConversionMs))
            << "seen last: " << hudText(window).toStdString();
    });
    const auto assets = libraryAssets();
    // One asset is the movie added beforehand, the other is the conversion's result: 1 + 1 = 2.
    ASSERT_EQ(assets.size(), 2u) << "the converted movie joins the library";
    for (const PhotoAssetRecord& asset : assets)
        EXPECT_GT(fs::file_size(asset.path), 0u);
}

TEST(TranscodingJourney, PickerCancelLeavesThePickerAndNothingBeneathReacts) {
    AppJourney journey;
    const std::string movie = journey.home().file("spatial.mov");
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, movie), "");
    ASSERT_FALSE(addToLibrary(movie).empty());

    journey.run([&](QQuickWindow& window) {
        openVideoMenuEntry(window, QStringLiteral("Pick from Spatial Album"));
        QQuickItem* cancel = nullptr;
        // The predicate also stores the item it finds, so cancel is set once the wait succeeds;
        // the ASSERT keeps a null pointer from the lines below.
        ASSERT_TRUE(AppJourney::waitFor([&] { return (cancel = AppJourney::shownText(window, QStringLiteral("Cancel"))); }))
            << AppJourney::shownTexts(window).join(u'|').toStdString();
        // The left end of "Cancel", over the home screen's settings button.
        AppJourney::clickAt(window, cancel->mapToScene(QPointF(3, cancel->height() / 2)));
        EXPECT_TRUE(AppJourney::waitFor([&] { return !AppJourney::find(window, QStringLiteral("pickerGrid")); }))
            << "Cancel closes the picker";
        // Gives a click that leaked through time to open the settings page; checking at once could
        // pass before that page appeared.
        QTest::qWait(500);
        EXPECT_TRUE(AppJourney::shownText(window, QStringLiteral("Video Transcoding")))
            << "the home screen shows again; " << AppJourney::shownTexts(window).join(u'|').toStdString();
        EXPECT_FALSE(AppJourney::shownText(window, QStringLiteral("Settings"))) << "the settings page did not open";
    });
    EXPECT_EQ(libraryAssets().size(), 1u);
}

TEST(TranscodingJourney, ThreeMovFilesOpenTheBatchWhichSavesThemAll) {
    AppJourney journey;
    const fs::path folder = journey.home().path() / "Movies";
    fs::create_directories(folder);
    for (const char* name : {"CLIP1.MOV", "CLIP2.MOV", "clip3.MOV"})
        ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, (folder / name).string()), "");
    // The temporary stream closes at the end of the statement, so the text file is complete before
    // the folder is listed.
    std::ofstream(folder / "notes.txt") << "not a movie";

    journey.run([&](QQuickWindow& window) {
        openVideoMenuEntry(window, QStringLiteral("Pick from Files"));
        const QStringList listed = AppJourney::chooseFilesIn(QString::fromStdString(folder.string()));
        EXPECT_EQ(listed, (QStringList{"CLIP1.MOV", "CLIP2.MOV", "clip3.MOV"}))
            << "the movie filter shows upper-case names and hides the rest";
        ASSERT_TRUE(AppJourney::clickText(window, QStringLiteral("Batch Transcoding"), 30000))
            << "the batch page opens; " << AppJourney::shownTexts(window).join(u'|').toStdString();
        EXPECT_TRUE(AppJourney::waitFor([&] { return hudText(window) == QStringLiteral("Saved To Photo Album"); },
                                        3 * kConversionMs))
            << "seen last: " << hudText(window).toStdString();
    });
    // These movies came from a folder and were not added as assets first, so three results make
    // three, not six.
    EXPECT_EQ(libraryAssets().size(), 3u) << "the three converted movies are in the library";
}

TEST(TranscodingJourney, AnUnreadableMovieShowsAFailureAndNoDetails) {
    AppJourney journey;
    const fs::path folder = journey.home().path() / "Movies";
    fs::create_directories(folder);
    const std::string whole = journey.home().file("whole.mov");
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, whole), "");
    const std::string bytes = test::readFileBytes(whole);
    // The name still passes the movie filter, so the file can be chosen and the failure comes from
    // reading its cut-off content.
    std::ofstream(folder / "BROKEN.MOV", std::ios::binary) << bytes.substr(0, bytes.size() / 2);

    journey.run([&](QQuickWindow& window) {
        openVideoMenuEntry(window, QStringLiteral("Pick from Files"));
        EXPECT_EQ(AppJourney::chooseFilesIn(QString::fromStdString(folder.string()), false),
                  QStringList{QStringLiteral("BROKEN.MOV")});
        EXPECT_TRUE(AppJourney::waitFor([&] { return hudText(window) == QStringLiteral("Cannot read BROKEN.MOV"); }))
            << "seen last: " << hudText(window).toStdString();
        QTest::qWait(300);
        for (const char* invented : {"Transcoding", "MV-HEVC", "0 x 0", "0 FPS"})
            EXPECT_FALSE(AppJourney::shownText(window, QString::fromLatin1(invented))) << invented;
    });
    EXPECT_TRUE(libraryAssets().empty());
}

}  // namespace
}  // namespace lumo
