/*
 * Loads the info cards and the badge from short QML snippets into a window and reads back what
 * their items show. The C++ model is passed in as a required property of the root, and items are
 * found by their objectName. Texts and visibility are read straight after a change, as QML
 * bindings update at once; the card's height is waited for, as layout comes later. The screen's
 * ok() has to be checked before items are looked up.
 */
#include "image/ImageInfoModel.h"
#include "transcoding/support/Patience.h"
#include "ui/support/QmlScreen.h"
#include "video/VideoInfoModel.h"

#include <gtest/gtest.h>
#include <QFontInfo>
#include <QQuickItem>

namespace lumo {
namespace {

// A missing item reads as "<missing>" instead of crashing, so a failed comparison tells an absent
// item from an empty text.
QString textOf(const test::QmlScreen& screen, const char* objectName) {
    const QQuickItem* item = screen.find(QString::fromLatin1(objectName));
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

TEST(InfoCardScreenTest, PhotoCardShowsNamePillAndDetail) {
    ImageInfoModel photo(Image3DFormat::fsbs, ImageCompressFormat::jpg);
    photo.setFileName(QStringLiteral("Lake.jpg"));
    photo.setResolutionDetail(QSizeF(4032, 1512));
    photo.setFileSizeDisplayString(QStringLiteral("2.1 MB"));
    // A required property must get its value when the object is created, so the key in the map has
    // to match the name declared here. The model is declared before the screen and so outlives it.
    test::QmlScreen screen(R"(
    id: root
    required property QtObject photo
    ImageInfoView { objectName: "card"; width: 354; x: 18; y: 40; model: root.photo }
)",
                           QSize(390, 300), {{"photo", QVariant::fromValue<QObject*>(&photo)}},
                           "import Lumo.Transcoding");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    screen.grab(QStringLiteral("transcoding_image_info_card"));
    EXPECT_EQ(textOf(screen, "cardName"), "Lake.jpg");
    EXPECT_EQ(textOf(screen, "cardLayout"), "3D FSBS");
    EXPECT_EQ(textOf(screen, "cardRowText"), "4032 x 1512  •  2.1 MB");

    // Changed after loading, so the pill's new text must come through the binding to the model.
    photo.setImage3DFormat(Image3DFormat::SpatialPhoto);
    EXPECT_EQ(textOf(screen, "cardLayout"), "Spatial Photo");
}

TEST(InfoCardScreenTest, MovieCardShowsDetailsOnlyWhenAsked) {
    // No file name is set on this model, which is why the card's name is expected to read
    // "Unknown".
    VideoInfoModel movie(QUuid::createUuid(), MediaSource::fileApp, std::nullopt, Video3DFormat::mvhevc,
                         ProjectionType::flat, 16.0 / 9.0, ResolutionType::res_original, QSizeF(1920, 1080),
                         VideoFPSType::fps_30, 30.0f, 20'000'000.0f, VideoBitrateType::best, VideoCodec::h265, 2.0,
                         QStringLiteral("12 MB"), VideoFileType::MOV, false, std::nullopt, std::nullopt, false);
    test::QmlScreen screen(R"(
    id: root
    required property QtObject movie
    property bool detail: true
    VideoInfoView { objectName: "card"; width: 354; x: 18; y: 40; model: root.movie; showDetail: root.detail }
)",
                           QSize(390, 300), {{"movie", QVariant::fromValue<QObject*>(&movie)}},
                           "import Lumo.Transcoding");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    screen.grab(QStringLiteral("transcoding_video_info_card"));
    EXPECT_EQ(textOf(screen, "cardName"), "Unknown");
    EXPECT_EQ(textOf(screen, "cardLayout"), "MV-HEVC");
    QQuickItem* size = screen.find("cardSize");
    QQuickItem* rate = screen.find("cardRate");
    ASSERT_TRUE(size && rate);
    // Compared with the model's own summaries: this tests that the card passes them on, not how
    // they are worded.
    EXPECT_EQ(size->property("text").toString(), movie.sizeSummary());
    EXPECT_EQ(rate->property("text").toString(), movie.rateSummary());
    EXPECT_TRUE(size->isVisible());
    // Taken while both detail rows are shown, as the height the shortened card has to fall below.
    const qreal tall = screen.find("card")->height();

    // The snippet's root is the window itself, so its detail property is set there and reaches the
    // card through showDetail.
    screen.window()->setProperty("detail", false);
    EXPECT_FALSE(size->isVisible());
    EXPECT_FALSE(rate->isVisible());
    // The card ends after its header once the column is laid out again.
    QQuickItem* card = screen.find("card");
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return card->height() < tall; }, test::kHangMs)) << card->height();
}

TEST(InfoCardScreenTest, BadgeUsesABoldCondensedFaceAndNeverWraps) {
    test::QmlScreen screen(R"(
    BadgeView { objectName: "badge"; x: 10; y: 10; text: "SPATIAL VIDEO 3D"; fontSize: 14;
                fontColor: "white"; backgroundColor: "#ff0000" }
)",
                           QSize(120, 60), {}, "import Lumo.Transcoding");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    const QImage image = screen.grab(QStringLiteral("transcoding_badge"));
    const QQuickItem* label = screen.find("badgeText");
    ASSERT_NE(label, nullptr);
    // QFontInfo reports the font actually in use, while QFont would just repeat the requested
    // family and so hide a substitution.
    const QFontInfo face(label->property("font").value<QFont>());
    EXPECT_EQ(face.family(), "DejaVu Sans Condensed");
    EXPECT_TRUE(face.bold());
    // Wider than the window rather than wrapped or cut.
    const QQuickItem* badge = screen.find("badge");
    // The badge starts at x 10 in a window 120 wide, which leaves it 110. Two lines at size 14
    // would take 28 before any line spacing, so a height under 30 means one line.
    EXPECT_GT(badge->width(), 100);
    EXPECT_LT(label->height(), 30);
    // The square lies 2 pixels inside the badge's corner and holds 6 x 6 = 36 pixels. At least 21
    // must be pure red, so up to 15 may differ, for example at a rounded corner.
    EXPECT_GT(test::countPixels(image, QRect(12, 12, 6, 6), QColor("#ff0000")), 20);
}

}  // namespace
}  // namespace lumo
