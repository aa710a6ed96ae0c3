// The conversion journeys as a user makes them: the real application from
// its start-up path, in a fresh home folder, driven by mouse clicks and keys
// at window coordinates. Each decides by what shows on top in the window and
// by what the photo library keeps.

#include "app/journey/JourneyHome.h"
#include "app/journey/JourneyLibrary.h"
#include "app/journey/JourneyWindow.h"
#include "saving/CaptureSaveTracker.h"
#include "photos/PhotoLibrary.h"
#include "support/LibraryMediaFixtures.h"
#include "support/library/HeldLibraryOpening.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>


namespace lumo {
namespace {

using test::JourneyHome;
using test::JourneyLibrary;
using test::JourneyWindow;
namespace fs = std::filesystem;

constexpr int kConversionMs = 120000;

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
void openVideoMenuEntry(const QString& entry) {
    ASSERT_TRUE(JourneyWindow::clickText(QStringLiteral("Video Transcoding")))
        << JourneyWindow::shownTexts().join(u'|').toStdString();
    ASSERT_TRUE(JourneyWindow::clickText(entry)) << JourneyWindow::shownTexts().join(u'|').toStdString();
    // What the entry opens once nothing is asked any more: a picker or a file dialog.
    const auto entryOpened = [] {
        return JourneyWindow::visibleItem(QStringLiteral("pickerGrid")) || QApplication::activeModalWidget();
    };
    for (int screen = 0; screen < 3; ++screen) {
        // A permission screen that takes a click (its overlay not fading
        // out, its request not running), or the entry's own screen.
        QQuickItem* button = nullptr;
        ASSERT_TRUE(JourneyWindow::waitFor([&] {
            QQuickItem* label = JourneyWindow::visibleItem(QStringLiteral("permissionButtonLabel"));
            QQuickItem* overlay = JourneyWindow::visibleItem(QStringLiteral("permissionView"));
            const bool takesClick = label && JourneyWindow::isOnTop(label) && label->parentItem() &&
                                    label->parentItem()->isEnabled() && overlay && overlay->isEnabled();
            button = takesClick ? label : nullptr;
            return button != nullptr || entryOpened();
        })) << "neither a permission screen nor what the entry opens shows; "
            << JourneyWindow::shownTexts().join(u'|').toStdString();
        if (!button)
            return;
        JourneyWindow::click(button);
    }
}

// The folder the file dialog that shows lists, after it closed it with Cancel;
// empty with a test failure when no dialog showed.
std::string fileDialogFolderThenCancel() {
    QFileDialog* dialog = nullptr;
    if (!JourneyWindow::waitFor([&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        })) {
        ADD_FAILURE() << "no file dialog shows";
        return {};
    }
    const QString folder = QDir::cleanPath(dialog->directory().absolutePath());
    dialog->reject();
    JourneyWindow::waitFor([] { return !QApplication::activeModalWidget(); });
    return folder.toStdString();
}

QString hudText() {
    QQuickItem* text = JourneyWindow::visibleItem(QStringLiteral("progressHudText"));
    return text && JourneyWindow::isOnTop(text) ? text->property("text").toString() : QString();
}

TEST(TranscodingJourney, LibraryPickAddTranscodeShowsSavedAndKeepsTheMovie) {
    const std::string movie = JourneyHome::current().file(QStringLiteral("spatial.mov")).toStdString();
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, movie), "");
    ASSERT_FALSE(addToLibrary(movie).empty());
    ASSERT_EQ(JourneyLibrary::assets().size(), 1u);

    openVideoMenuEntry(QStringLiteral("Pick from Spatial Album"));
    ASSERT_TRUE(JourneyWindow::waitForText(QStringLiteral("Add(0)")) != nullptr)
        << "the picker shows; " << JourneyWindow::shownTexts().join(u'|').toStdString();
    QQuickItem* cell = JourneyWindow::visibleItem(QStringLiteral("pickerCell"));
    ASSERT_NE(cell, nullptr);
    JourneyWindow::click(cell);
    ASSERT_TRUE(JourneyWindow::clickText(QStringLiteral("Add(1)")));
    ASSERT_TRUE(JourneyWindow::waitFor([&] { return !JourneyWindow::visibleItem(QStringLiteral("pickerGrid")); }))
        << "Add closes the picker";
    ASSERT_TRUE(JourneyWindow::clickText(QStringLiteral("Transcoding")))
        << "the single screen opens; " << JourneyWindow::shownTexts().join(u'|').toStdString();
    EXPECT_TRUE(
        JourneyWindow::waitFor([&] { return hudText() == QStringLiteral("Saved To Photo Album"); }, kConversionMs))
        << "seen last: " << hudText().toStdString();
    const auto assets = JourneyLibrary::assets();
    ASSERT_EQ(assets.size(), 2u) << "the converted movie joins the library";
    for (const PhotoAssetRecord& asset : assets)
        EXPECT_GT(fs::file_size(asset.path), 0u);
}

TEST(TranscodingJourney, PickerCancelLeavesThePickerAndNothingBeneathReacts) {
    const std::string movie = JourneyHome::current().file(QStringLiteral("spatial.mov")).toStdString();
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, movie), "");
    ASSERT_FALSE(addToLibrary(movie).empty());

    openVideoMenuEntry(QStringLiteral("Pick from Spatial Album"));
    QQuickItem* cancel = nullptr;
    ASSERT_TRUE((cancel = JourneyWindow::waitForText(QStringLiteral("Cancel"))) != nullptr)
        << JourneyWindow::shownTexts().join(u'|').toStdString();
    // The left end of "Cancel", over the home screen's settings button.
    JourneyWindow::clickAt(cancel->mapToScene(QPointF(3, cancel->height() / 2)));
    EXPECT_TRUE(JourneyWindow::waitFor([&] { return !JourneyWindow::visibleItem(QStringLiteral("pickerGrid")); }))
        << "Cancel closes the picker";
    // A page the click opened beneath would be in by then.
    EXPECT_TRUE(JourneyWindow::waitForPagesAtRest());
    EXPECT_TRUE(JourneyWindow::waitForText(QStringLiteral("Video Transcoding")))
        << "the home screen shows again; " << JourneyWindow::shownTexts().join(u'|').toStdString();
    EXPECT_FALSE(JourneyWindow::waitForText(QStringLiteral("Settings"), 0)) << "the settings page did not open";
    EXPECT_EQ(JourneyLibrary::assets().size(), 1u);
}

// The window never waits for the photo library: with its opening held (a
// disk spinning up, a share that stopped answering), "Pick from Photo
// Library" shows the picker at once, saying the library opens; the window
// draws and its Cancel closes the picker. Opened again and the library let
// through, the picker shows the library's movie.
TEST(TranscodingJourney, ThePickerShowsAndTakesAClickWhileTheLibraryOpens) {
    const std::string movie = JourneyHome::current().file(QStringLiteral("spatial.mov")).toStdString();
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, movie), "");
    ASSERT_FALSE(addToLibrary(movie).empty());
    // Once through the permission screen, the library at hand.
    openVideoMenuEntry(QStringLiteral("Pick from Photo Library"));
    ASSERT_TRUE(JourneyWindow::waitForVisible(QStringLiteral("pickerCell")))
        << JourneyWindow::shownTexts().join(u'|').toStdString();
    QQuickItem* cancel = JourneyWindow::waitForVisible(QStringLiteral("pickerCancel"));
    ASSERT_NE(cancel, nullptr);
    JourneyWindow::click(cancel);
    ASSERT_TRUE(JourneyWindow::waitFor([] { return !JourneyWindow::visibleItem(QStringLiteral("pickerNavigationBar")); }));
    // What the grant started (the pending captures tried again) is over.
    ASSERT_TRUE(JourneyWindow::waitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }));

    // The library is opened afresh from now on, and that opening is held.
    PhotoLibrary::setShared(nullptr);
    test::HeldLibraryOpening held;
    const auto openPicker = [] {
        ASSERT_TRUE(JourneyWindow::clickText(QStringLiteral("Video Transcoding")));
        ASSERT_TRUE(JourneyWindow::clickText(QStringLiteral("Pick from Photo Library")));
    };
    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_TRUE(JourneyWindow::waitFor([&] { return held.entered(); })) << "the picker never opens the library";
    ASSERT_TRUE(held.holding()) << "the window answered only once the library's opening had ended";
    EXPECT_NE(JourneyWindow::waitForText(QStringLiteral("Opening the photo library\u2026")), nullptr)
        << JourneyWindow::shownTexts().join(u'|').toStdString();
    QSignalSpy swapped(JourneyWindow::window(), &QQuickWindow::frameSwapped);
    JourneyWindow::window()->update();
    EXPECT_TRUE(JourneyWindow::waitFor([&] { return swapped.count() > 0; })) << "no frame is drawn";
    cancel = JourneyWindow::waitForVisible(QStringLiteral("pickerCancel"));
    ASSERT_TRUE(JourneyWindow::isOnTop(cancel));
    JourneyWindow::click(cancel);
    EXPECT_TRUE(JourneyWindow::waitFor([] { return !JourneyWindow::visibleItem(QStringLiteral("pickerNavigationBar")); }))
        << "Cancel leaves the picker";
    EXPECT_NE(JourneyWindow::waitForText(QStringLiteral("Video Transcoding")), nullptr);
    EXPECT_TRUE(held.holding()) << "the window answered only once the library's opening had ended";

    ASSERT_NO_FATAL_FAILURE(openPicker());
    EXPECT_NE(JourneyWindow::waitForText(QStringLiteral("Opening the photo library\u2026")), nullptr);
    EXPECT_EQ(JourneyWindow::visibleItem(QStringLiteral("pickerCell")), nullptr);
    held.release();
    EXPECT_NE(JourneyWindow::waitForVisible(QStringLiteral("pickerCell")), nullptr)
        << "the library's movie shows once it is open; " << JourneyWindow::shownTexts().join(u'|').toStdString();
    EXPECT_EQ(JourneyWindow::visibleItem(QStringLiteral("pickerOpening")), nullptr);
    JourneyWindow::window()->grabWindow().save(JourneyHome::current().file(QStringLiteral("picker-opened.png")));
}

TEST(TranscodingJourney, ThreeMovFilesOpenTheBatchWhichSavesThemAll) {
    const fs::path folder = JourneyHome::current().file(QStringLiteral("Movies")).toStdString();
    fs::create_directories(folder);
    for (const char* name : {"CLIP1.MOV", "CLIP2.MOV", "clip3.MOV"})
        ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, (folder / name).string()), "");
    std::ofstream(folder / "notes.txt") << "not a movie";

    openVideoMenuEntry(QStringLiteral("Pick from Files"));
    const QStringList listed = JourneyWindow::chooseFilesIn(QString::fromStdString(folder.string()));
    EXPECT_EQ(listed, (QStringList{"CLIP1.MOV", "CLIP2.MOV", "clip3.MOV"}))
        << "the movie filter shows upper-case names and hides the rest";
    ASSERT_TRUE(JourneyWindow::clickText(QStringLiteral("Batch Transcoding")))
        << "the batch page opens; " << JourneyWindow::shownTexts().join(u'|').toStdString();
    EXPECT_TRUE(JourneyWindow::waitFor([&] { return hudText() == QStringLiteral("Saved To Photo Album"); },
                                       3 * kConversionMs))
        << "seen last: " << hudText().toStdString();
    EXPECT_EQ(JourneyLibrary::assets().size(), 3u) << "the three converted movies are in the library";
}

TEST(TranscodingJourney, AnUnreadableMovieShowsAFailureAndNoDetails) {
    const fs::path folder = JourneyHome::current().file(QStringLiteral("Movies")).toStdString();
    fs::create_directories(folder);
    const std::string whole = JourneyHome::current().file(QStringLiteral("whole.mov")).toStdString();
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, whole), "");
    const std::string bytes = test::readFileBytes(whole);
    std::ofstream(folder / "BROKEN.MOV", std::ios::binary) << bytes.substr(0, bytes.size() / 2);

    openVideoMenuEntry(QStringLiteral("Pick from Files"));
    EXPECT_EQ(JourneyWindow::chooseFilesIn(QString::fromStdString(folder.string()), false),
              QStringList{QStringLiteral("BROKEN.MOV")});
    EXPECT_TRUE(JourneyWindow::waitFor([&] {
        return hudText() ==
               QStringLiteral("Cannot read BROKEN.MOV: it is not a movie with a video track this application can read");
    }))
        << "seen last: " << hudText().toStdString();
    // A page the failure opened would be in by then.
    EXPECT_TRUE(JourneyWindow::waitForPagesAtRest());
    for (const char* invented : {"Transcoding", "MV-HEVC", "0 x 0", "0 FPS"})
        EXPECT_FALSE(JourneyWindow::waitForText(QString::fromLatin1(invented), 0)) << invented;
    EXPECT_TRUE(JourneyLibrary::assets().empty());
}

TEST(TranscodingJourney, TheFileDialogOpensInVideosOrPicturesThenWhereMoviesWereLastPicked) {
    const std::string home = JourneyHome::current().path().toStdString();
    fs::create_directories(home + "/Videos");
    fs::create_directories(home + "/Pictures");
    auto openFiles = [](const char* row) {
        EXPECT_TRUE(JourneyWindow::clickText(QString::fromLatin1(row))) << JourneyWindow::shownTexts().join(u'|').toStdString();
        EXPECT_TRUE(JourneyWindow::clickText(QStringLiteral("Pick from Files")));
    };

    openFiles("Video Transcoding");
    EXPECT_EQ(fileDialogFolderThenCancel(), home + "/Videos");
    openFiles("Image Transcoding");
    EXPECT_EQ(fileDialogFolderThenCancel(), home + "/Pictures");

    // Movies picked elsewhere: the next movie dialog opens there, the image
    // dialog still in Pictures.
    const fs::path folder = JourneyHome::current().file(QStringLiteral("Trip")).toStdString();
    fs::create_directories(folder);
    std::ofstream(folder / "BROKEN.MOV", std::ios::binary) << "not a movie";
    openFiles("Video Transcoding");
    EXPECT_EQ(JourneyWindow::chooseFilesIn(QString::fromStdString(folder.string()), false),
              QStringList{QStringLiteral("BROKEN.MOV")});
    ASSERT_TRUE(JourneyWindow::waitForText(QStringLiteral("Video Transcoding")) != nullptr)
        << "back on the home screen; " << JourneyWindow::shownTexts().join(u'|').toStdString();
    openFiles("Video Transcoding");
    EXPECT_EQ(fileDialogFolderThenCancel(), folder.string());
    openFiles("Image Transcoding");
    EXPECT_EQ(fileDialogFolderThenCancel(), home + "/Pictures");
}

}  // namespace
}  // namespace lumo
