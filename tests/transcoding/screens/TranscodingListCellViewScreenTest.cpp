/*
 * Renders rows of the batch list in a real QML window and compares them with the task models
 * behind them. The tests build TranscodingTaskModel objects on the stack, hand them to the QML as
 * plain object pointers and then read item properties or pixels of a grabbed picture. The tasks
 * are declared before the screen, so they outlive the rows that point to them. One test covers the
 * thumbnail, the duration badge and the summaries, the other a long failure message.
 */
#include "model/InstalledDepthModel.h"
#include "task/TranscodingTaskModel.h"
#include "support/TemporaryDirectory.h"
#include "transcoding/support/Patience.h"
#include "transcoding/support/WholeText.h"
#include "ui/support/QmlScreen.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QUrl>

#include <gtest/gtest.h>

#include <limits>

namespace lumo {
namespace {

// Only the length differs between the movies of these tests; the rest describes an ordinary half
// side-by-side 1920x1080 movie. NaN is accepted here and stands for a length that is not known.
std::shared_ptr<VideoInfoModel> movie(double seconds) {
    return std::make_shared<VideoInfoModel>(QUuid::createUuid(), MediaSource::fileApp, std::nullopt,
                                            Video3DFormat::hsbs, ProjectionType::flat, 16.0 / 9.0,
                                            ResolutionType::res_original, QSizeF(1920, 1080), VideoFPSType::fps_60,
                                            60.0f, 20'000'000.0f, VideoBitrateType::best, VideoCodec::h264, seconds,
                                            QString(), VideoFileType::MP4, false, std::nullopt, std::nullopt, false);
}

// The index counts the matches of findAll, which the tests take to come in the order of the rows,
// so 2 is the photo. It has to be in range, as QList::at does not tolerate anything else.
QString text(const test::QmlScreen& screen, const char* name, int index) {
    return screen.findAll(QString::fromLatin1(name)).at(index)->property("text").toString();
}

// A movie, a movie of unknown length and a photo in rows.
TEST(TranscodingListCellViewScreenTest, RowsShowBadgeSummariesAndFollowTheOutput) {
    TranscodingTaskModel video(movie(83.456), SettingsModel());
    TranscodingTaskModel unknown(movie(std::numeric_limits<double>::quiet_NaN()), SettingsModel());
    auto photoInput = std::make_shared<ImageInfoModel>(Image3DFormat::fsbs, ImageCompressFormat::jpg);
    photoInput->setResolutionDetail(QSizeF(1920, 1080));
    // A red picture, so its cut corners show against the black list.
    test::TemporaryDirectory folder;
    const QString red = QString::fromStdString(folder.file("red.png"));
    QImage picture(400, 400, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The file has to exist before its URL reaches the model and the row starts to load it.
    ASSERT_TRUE(picture.save(red));
    photoInput->setFileURL(QUrl::fromLocalFile(red));
    TranscodingTaskModel photo(photoInput, SettingsModel());

    test::QmlScreen screen(R"(
    Rectangle { anchors.fill: parent; color: "black" }
    required property var video
    required property var unknown
    required property var photo
    Column {
        width: parent.width
        TranscodingListCellView { width: parent.width; task: video }
        TranscodingListCellView { width: parent.width; task: unknown }
        TranscodingListCellView { width: parent.width; task: photo }
    }
)",
                           QSize(390, 240),
                           {{"video", QVariant::fromValue<QObject*>(&video)},
                            {"unknown", QVariant::fromValue<QObject*>(&unknown)},
                            {"photo", QVariant::fromValue<QObject*>(&photo)}},
                           "import Lumo.Transcoding");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    QQuickItem* thumbnail = screen.findAll("rowThumbnailImage").at(2);
    // Until the picture is loaded the thumbnail has nothing red to show, and the pixel checks
    // below would fail for the wrong reason.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return thumbnail->property("loaded").toBool(); }, test::kHangMs));
    const QImage shot = screen.grab(QStringLiteral("transcoding_rows"));

    // The thumbnail's corners are rounded (6 points): the very corner shows
    // the list behind, a little further in the picture itself.
    const QRect frame = test::QmlScreen::sceneRect(thumbnail).toRect();
    // The grab may have more pixels than the window has points. With a picture 780 pixels wide the
    // scale is 2, and point 10 is read at pixel 20.
    const qreal scale = qreal(shot.width()) / 390.0;
    auto at = [&](qreal x, qreal y) { return shot.pixelColor(QPoint(int(x * scale), int(y * scale))); };
    for (const QPointF corner : {QPointF(frame.left(), frame.top()), QPointF(frame.right(), frame.top()),
                                 QPointF(frame.left(), frame.bottom()), QPointF(frame.right(), frame.bottom())}) {
        SCOPED_TRACE(testing::Message() << corner.x() << "," << corner.y());
        // Points from a corner towards the middle: (1, 1) at the top left, (-1, -1) at the bottom
        // right. With a radius of 6 the point half a unit in lies about 7.8 from the arc's centre
        // and is cut away, while 6 units in is that centre itself.
        const QPointF inward(corner.x() < frame.center().x() ? 1 : -1, corner.y() < frame.center().y() ? 1 : -1);
        EXPECT_LT(at(corner.x() + 0.5 * inward.x(), corner.y() + 0.5 * inward.y()).red(), 128) << "the corner is cut";
        EXPECT_GT(at(corner.x() + 6 * inward.x(), corner.y() + 6 * inward.y()).red(), 200) << "inside, the picture";
    }
    EXPECT_GT(at(frame.center().x(), frame.center().y()).red(), 200);

    const auto badges = screen.findAll("durationBadge");
    ASSERT_EQ(badges.size(), 3);
    EXPECT_TRUE(badges[0]->isVisible());
    // The badge's first child is its text; 83.456 seconds are cut to 83, which reads 1:23.
    EXPECT_EQ(badges[0]->childItems().at(0)->property("text").toString(), "1:23");
    // The NaN length must come out as zero rather than as a garbled number.
    EXPECT_EQ(badges[1]->childItems().at(0)->property("text").toString(), "0:00");
    EXPECT_FALSE(badges[2]->isVisible());

    EXPECT_EQ(text(screen, "rowTitle", 2), photoInput->fileDisplayName());
    EXPECT_TRUE(text(screen, "rowInput", 2).endsWith(photoInput->inputSummary()));

    // A change of the output (from its page or the batch sheet) redoes the line.
    const QString before = text(screen, "rowOutput", 2);
    auto output = photo.imageOutput();
    // Switching to whichever of the two formats is not set makes this a real change whatever the
    // task started with; setting the same value again could leave the line as it was.
    output->setImage3DFormat(output->image3DFormat() == Image3DFormat::fsbs ? Image3DFormat::hsbs
                                                                            : Image3DFormat::fsbs);
    // Read without waiting: the line has to follow the model's change signal at once.
    EXPECT_TRUE(text(screen, "rowOutput", 2).endsWith(output->outputSummary()));
    EXPECT_NE(text(screen, "rowOutput", 2), before);
}

// Why a photo was not converted is read whole: the missing depth model's
// message ends in the file the user is to put in place, a long path the row
// wraps instead of cutting. The row is as wide as the batch list makes it.
TEST(TranscodingListCellViewScreenTest, AFailureIsShownWhole) {
    auto photoInput = std::make_shared<ImageInfoModel>(Image3DFormat::mono, ImageCompressFormat::jpg);
    TranscodingTaskModel photo(photoInput, SettingsModel());
    const QString reason = InstalledDepthModel::missingText(QString(), QDir::homePath());
    // Makes sure the message really ends in the long path, so that a row cutting off its end
    // cannot pass unnoticed.
    ASSERT_TRUE(reason.endsWith(QStringLiteral("/DepthAnythingV2SmallF16.mlmodelc/model.onnx"))) << reason.toStdString();
    photo.setFailureReason(reason);

    test::QmlScreen screen(R"(
    Rectangle { anchors.fill: parent; color: "black" }
    required property var photo
    Column {
        x: 10
        width: parent.width - 20
        TranscodingListCellView { objectName: "failedRow"; width: parent.width; task: photo }
    }
)",
                           QSize(390, 400), {{"photo", QVariant::fromValue<QObject*>(&photo)}},
                           "import Lumo.Transcoding");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    QQuickItem* failure = screen.find(QStringLiteral("rowFailure"));
    ASSERT_NE(failure, nullptr);
    // An item that has not been laid out yet has no height, and measuring its text then would
    // prove nothing.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return failure->isVisible() && failure->height() > 0; }));
    screen.grab(QStringLiteral("transcoding_row_failure"));
    EXPECT_EQ(failure->property("text").toString(), reason);
    EXPECT_EQ(test::wholeTextProblem(*failure).toStdString(), "");
    // The row makes room for every line: the next row starts below them.
    const QRectF row = test::QmlScreen::sceneRect(screen.find(QStringLiteral("failedRow")));
    // Measures the text's contentHeight and not the item's own height, because lines can run out
    // below an item that is too low. The half point allows for rounding.
    const QRectF lines = failure->mapRectToScene(QRectF(0, 0, failure->width(), failure->property("contentHeight").toReal()));
    EXPECT_LE(lines.bottom(), row.bottom() + 0.5);
}

}  // namespace
}  // namespace lumo
