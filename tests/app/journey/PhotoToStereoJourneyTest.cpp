// A 2D photo made stereo through the running application, as a user does it:
// Home -> Image Transcoding -> Pick from Files -> the photo -> "Transcoding".
// Without the depth model the screen says which model is missing and where
// it goes; with the model in that folder the stereo photo lands in the
// library and nothing is downloaded.

#include "app/journey/JourneyHome.h"
#include "app/journey/JourneyLibrary.h"
#include "app/journey/JourneyWindow.h"
#include "depth3d/support/DepthModelFiles.h"
#include "download/LumoODRManager.h"
#include "image/ImageSource.h"
#include "model/InstalledDepthModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace lumo {
namespace {

using test::JourneyHome;
using test::JourneyLibrary;
using test::JourneyWindow;

// Writes a small two-tone JPEG, feeds its path through the application's window with clicks and
// keys, and decides by the resulting screen text and library contents. The fixture waits for the
// home screen, then its two helpers take the window from there to a started conversion, each step
// waiting for what the step before it brings up. The two tests differ in whether a model file is
// written first. The photo's size and colours are shared knowledge: the second test compares the
// decoded views with them.
constexpr int kPhotoWidth = 320;
constexpr int kPhotoHeight = 240;

// A photo with something near (a bright square) on a darker ground.
QString writePhoto() {
    QImage photo(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    photo.fill(QColor(70, 90, 120));
    QPainter painter(&photo);
    // Covers x 120 to 199 and y 80 to 159, which leaves the borders as plain ground for the colour
    // check in the stereo test.
    painter.fillRect(120, 80, 80, 80, QColor(240, 230, 200));
    // The painter has to let go of the image before it is saved.
    painter.end();
    const QString path = JourneyHome::current().file(QStringLiteral("holiday.jpg"));
    // A fatal assertion cannot be used in a function that returns a value, so a failed save is
    // recorded and the path is still returned.
    EXPECT_TRUE(photo.save(path, "JPEG", 95));
    return path;
}

class PhotoToStereoJourney : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can count on an exposed
    // window showing the home screen.
    void SetUp() override {
        QQuickWindow* window = JourneyWindow::window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test::kHangMs));
        window->requestActivate();
        ASSERT_NE(JourneyWindow::waitForText(QStringLiteral("Image Transcoding")), nullptr)
            << "the home screen shows its rows";
    }

    // Home -> Image Transcoding -> Pick from Files -> the photo, by its path.
    void openSinglePhotoScreen(const QString& photo) {
        QQuickItem* imageRow = JourneyWindow::waitForText(QStringLiteral("Image Transcoding"));
        ASSERT_NE(imageRow, nullptr);
        JourneyWindow::click(imageRow);
        QQuickItem* files = JourneyWindow::waitForText(QStringLiteral("Pick from Files"));
        ASSERT_NE(files, nullptr) << "the image menu opens";
        JourneyWindow::click(files);
        // The file dialog, once it holds the keyboard: the path typed into
        // its location field.
        ASSERT_TRUE(JourneyWindow::waitFor([] {
            // The cast gives null while no modal widget is up or when it is of another kind, so
            // the wait goes on.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Visible is not enough: keys go to the window with focus, and those sent before the
            // dialog has it would miss its location field.
            return dialog && dialog->isVisible() && dialog->windowHandle() &&
                   QGuiApplication::focusWindow() == dialog->windowHandle();
        })) << "no file dialog holds the keyboard";
        JourneyWindow::key(Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(JourneyWindow::waitFor([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }))
            << "the location field takes the keys";
        // Selects whatever the field already holds, so the typed path replaces it instead of being
        // added to it.
        JourneyWindow::key(Qt::Key_A, Qt::ControlModifier);
        ASSERT_TRUE(JourneyWindow::typeIntoField(photo));
        JourneyWindow::key(Qt::Key_Return);
        ASSERT_NE(JourneyWindow::waitForText(QStringLiteral("Transcoding")), nullptr)
            << "the single photo screen shows its button";
    }

    // Expects the screen that openSinglePhotoScreen ends on, and returns right after the click;
    // callers wait for the outcome themselves.
    void startTranscoding() {
        QQuickItem* button = JourneyWindow::waitForText(QStringLiteral("Transcoding"));
        ASSERT_NE(button, nullptr);
        JourneyWindow::click(button);
    }
};

TEST_F(PhotoToStereoJourney, WithoutTheModelTheScreenNamesTheMissingModelAndWhereItGoes) {
    const QString photo = writePhoto();
    // A fatal assertion inside a helper leaves just that helper. The wrapper stops the test too,
    // so no later click lands on the wrong screen.
    ASSERT_NO_FATAL_FAILURE(openSinglePhotoScreen(photo));
    ASSERT_NO_FATAL_FAILURE(startTranscoding());

    QQuickItem* failure = JourneyWindow::waitForText(QStringLiteral("DepthAnythingV2SmallF16"), test::kHangMs, false);
    ASSERT_NE(failure, nullptr) << "a visible failure names the missing model";
    const QString text = failure->property("text").toString();
    EXPECT_TRUE(text.contains(QStringLiteral("~/.local/share/LumoStereoShooter/Models/"
                                             "DepthAnythingV2SmallF16.mlmodelc/model.onnx")))
        << text.toStdString();
    // Read after the failure text has appeared, when the attempt has already given its answer.
    EXPECT_TRUE(JourneyLibrary::assets(PhotoMediaType::image).empty()) << "nothing saved";
    JourneyWindow::window()->grabWindow().save(JourneyHome::current().file(QStringLiteral("missing-model.png")));
}

TEST_F(PhotoToStereoJourney, AModelInTheModelsFolderMakesAStereoPhotoWithoutADownload) {
    const QString modelFolder = JourneyHome::current().dataPath() + QStringLiteral("/LumoStereoShooter/Models/") +
                                QString::fromLatin1(InstalledDepthModel::kResourceName);
    // Creates the missing parent folders as well, and succeeds if the folder is already there.
    ASSERT_TRUE(QDir().mkpath(modelFolder));
    ASSERT_TRUE(test::writeDepthModel((modelFolder + QStringLiteral("/model.onnx")).toStdString()));
    const QString photo = writePhoto();
    ASSERT_NO_FATAL_FAILURE(openSinglePhotoScreen(photo));
    ASSERT_NO_FATAL_FAILURE(startTranscoding());

    // Any image in the library ends this wait, so the count of exactly one is checked separately
    // below.
    ASSERT_TRUE(JourneyWindow::waitFor([] { return !JourneyLibrary::assets(PhotoMediaType::image).empty(); }))
        << "the stereo photo reaches the library";
    EXPECT_FALSE(LumoODRManager::shared().currentRequest()) << "nothing was downloaded";
    EXPECT_EQ(JourneyWindow::visibleText(QStringLiteral("DepthAnythingV2SmallF16"), false), nullptr);

    const std::vector<PhotoAssetRecord> photos = JourneyLibrary::assets(PhotoMediaType::image);
    ASSERT_EQ(photos.size(), 1u);
    Result<std::unique_ptr<ImageSource>> source = ImageSource::open(photos.front().path);
    ASSERT_TRUE(source.ok()) << source.error().description;
    ASSERT_EQ(source.value()->count(), 2);
    // Also guards the groups[0] access on the next line.
    ASSERT_EQ(source.value()->containerProperties().groups.size(), 1u);
    EXPECT_EQ(source.value()->containerProperties().groups[0].type, ImageGroupType::StereoPair);
    // Both views are the photo, shifted by depth: the ground keeps its colour.
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        Result<Image> view = source.value()->imageAtIndex(index);
        ASSERT_TRUE(view.ok()) << view.error().description;
        const PixelBufferRef& pixels = view.value().pixelBuffer();
        ASSERT_EQ(pixels->width(), kPhotoWidth);
        ASSERT_EQ(pixels->height(), kPhotoHeight);
        // Ten pixels of four bytes each put this 40 bytes into the row, at x = 10. The square
        // starts at x = 120, leaving 110 pixels of ground between them for the depth shift.
        const uint8_t* corner = pixels->row(0, 10) + 10 * 4;  // BGRA
        // The ground was filled as red 70, green 90, blue 120, so blue comes first here. JPEG is
        // lossy, hence the margin: blue may lie between 112 and 128.
        EXPECT_NEAR(corner[0], 120, 8);
        EXPECT_NEAR(corner[1], 90, 8);
        EXPECT_NEAR(corner[2], 70, 8);
    }
    JourneyWindow::window()->grabWindow().save(JourneyHome::current().file(QStringLiteral("stereo-saved.png")));
}

}  // namespace
}  // namespace lumo
