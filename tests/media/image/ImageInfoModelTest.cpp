/*
 * Checks the model of one picture: the texts it derives from a file URL and a pixel size, its
 * equality and hash, its aspect ratio, the size a layout conversion gives, and its thumbnail. The
 * small helpers build a model from layout, compression and optional size, and wait for the
 * thumbnail's future. Tests that need real bytes write them into a temporary directory first; the
 * equality test gets by with URLs of paths it never creates. Absent values are empty optionals
 * throughout, so many checks are about what is shown or returned when nothing was set.
 */
#include "image/ImageInfoModel.h"

#include "files/FileHelpers.h"
#include "support/PhotoFixtures.h"
#include "support/TemporaryDirectory.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>

namespace lumo {
namespace {

// The size goes in through its setter, as the constructor takes just the layout and the
// compression; nullopt leaves the model without a size. The model is a QObject, which can't be
// copied, hence the pointer.
std::unique_ptr<ImageInfoModel> model(Image3DFormat format, ImageCompressFormat compression = ImageCompressFormat::jpg,
                                      std::optional<QSizeF> size = std::nullopt) {
    auto made = std::make_unique<ImageInfoModel>(format, compression);
    made->setResolutionDetail(size);
    return made;
}

// Blocks the test's thread until the future is done. An empty optional is the model's answer for
// "no thumbnail".
std::optional<QImage> thumbnailOf(const ImageInfoModel& info) {
    QFuture<std::optional<QImage>> future = info.thumbnailImage();
    future.waitForFinished();
    return future.result();
}

// Has margins on all three channels, because JPEG and HEIC are lossy and a decoded red is seldom
// exactly (255, 0, 0).
bool isRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

TEST(ImageInfoModelTest, SettingTheFileUrlFillsNameAndSizeTextAndClearsThem) {
    test::TemporaryDirectory directory;
    const std::string path = directory.file("holiday photo.JPG");
    // The stream is a temporary, closed at the end of this statement, so all 3000 bytes are in the
    // file before the model asks for its size. The content needn't be a picture here.
    std::ofstream(path) << std::string(3000, 'x');
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));

    ImageInfoModel info(Image3DFormat::mono, ImageCompressFormat::jpg);
    EXPECT_FALSE(info.fileURL());
    EXPECT_FALSE(info.fileName());
    EXPECT_FALSE(info.fileSizeDisplayString());
    EXPECT_EQ(info.fileDisplayName(), "Unknown");

    // The spy is attached before the first URL, so it counts both changes: none to a name, and the
    // name back to none.
    QSignalSpy names(&info, &ImageInfoModel::fileNameChanged);
    info.setFileURL(url);
    EXPECT_EQ(info.fileName(), std::optional<QString>(QStringLiteral("holiday photo.JPG")));
    // The expected text comes from the same helper the rest of the code uses, so a change in how
    // sizes are worded doesn't break this test.
    EXPECT_EQ(info.fileSizeDisplayString(), std::optional<QString>(fileSizeText(url)));
    EXPECT_EQ(info.fileDisplayName(), "holiday photo.JPG");
    info.setFileURL(std::nullopt);
    EXPECT_FALSE(info.fileName());
    EXPECT_FALSE(info.fileSizeDisplayString());
    EXPECT_EQ(names.count(), 2);
}

TEST(ImageInfoModelTest, Summaries) {
    // The width 4032.7 has to show as 4032: the fraction is cut off, not rounded up to 4033.
    auto input = model(Image3DFormat::fsbs, ImageCompressFormat::jpg, QSizeF(4032.7, 3024));
    input->setFileSizeDisplayString(QStringLiteral("2.1 MB"));
    EXPECT_EQ(input->sizeSummary(), "4032 x 3024 • 2.1 MB");
    EXPECT_EQ(input->sizeSummaryCompact(), input->sizeSummary());
    EXPECT_EQ(input->rateSummary(), input->sizeSummary());
    EXPECT_EQ(input->inputSummary(), "3D FSBS • 4032 x 3024 • 2.1 MB");

    auto unsized = model(Image3DFormat::mono);
    // Without a size both numbers read as zero, and the separator stays even though no file size
    // text follows it.
    EXPECT_EQ(unsized->sizeSummary(), "0 x 0 • ");
    EXPECT_EQ(unsized->inputSummary(), "2D • 0 x 0 • ");

    // A spatial photo's output summary leaves the compression out, even with png set, while the
    // fsbs one below names JPG. Swapping the eyes turns L/R into R/L.
    auto pairOutput = model(Image3DFormat::SpatialPhoto, ImageCompressFormat::png);
    EXPECT_EQ(pairOutput->outputSummary(), "Spatial Photo • L/R");
    auto swapped = model(Image3DFormat::fsbs, ImageCompressFormat::jpg);
    swapped->setSwapLeftRightEyes(true);
    EXPECT_EQ(swapped->outputSummary(), "3D FSBS • JPG • R/L");
    EXPECT_EQ(swapped->kind(), TranscodingInfoProtocol::Kind::Image);
}

// Layout, compression, size and eye order differ between the two models on purpose, so equality
// can rest on the URL alone. Equal models must also hash alike, or a hash container would fail to
// find them.
TEST(ImageInfoModelTest, EqualAndHashedByFileUrlOnly) {
    auto a = model(Image3DFormat::fsbs, ImageCompressFormat::jpg, QSizeF(10, 10));
    auto b = model(Image3DFormat::mono, ImageCompressFormat::png);
    b->setSwapLeftRightEyes(true);
    EXPECT_TRUE(*a == *b) << "two models without a URL are equal";
    EXPECT_EQ(qHash(*a), qHash(*b));
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/nowhere/a.heic"));
    a->setFileURL(url);
    EXPECT_FALSE(*a == *b);
    b->setFileURL(url);
    EXPECT_TRUE(*a == *b) << "same URL, different layouts";
    EXPECT_EQ(qHash(*a), qHash(*b));
    b->setFileURL(QUrl::fromLocalFile(QStringLiteral("/nowhere/b.heic")));
    EXPECT_FALSE(*a == *b);
}

TEST(ImageInfoModelTest, AspectRatio) {
    // 4000 / 1000 is exactly 4 in a float, so a plain equality check is enough. A zero width, a
    // zero height and a missing size all give no ratio rather than 0 or a division by zero.
    EXPECT_EQ(model(Image3DFormat::mono, ImageCompressFormat::jpg, QSizeF(4000, 1000))->aspectRatio(), 4.0f);
    EXPECT_FALSE(model(Image3DFormat::mono, ImageCompressFormat::jpg, QSizeF(0, 1000))->aspectRatio());
    EXPECT_FALSE(model(Image3DFormat::mono, ImageCompressFormat::jpg, QSizeF(1000, 0))->aspectRatio());
    EXPECT_FALSE(model(Image3DFormat::mono)->aspectRatio());
}

TEST(ImageInfoModelTest, OutputSize) {
    using F = Image3DFormat;
    struct Row {
        F input;
        std::optional<QSizeF> size;
        F output;
        QSizeF expected;
    };
    // Without an input size the result is 0 x 0. A spatial photo holds one eye per image, so going
    // to another layout doubles the width: 4000 becomes 8000, even for the top-bottom ones and
    // mono. The other way, fsbs halves the width to 2000 and fou halves the height to 1500,
    // whereas hsbs, hou and mono keep 4000 x 3000. Between two layouts that aren't spatial photos
    // nothing changes.
    const QSizeF s(4000, 3000);
    const Row rows[] = {
        {F::fsbs, std::nullopt, F::SpatialPhoto, QSizeF(0, 0)},
        {F::SpatialPhoto, std::nullopt, F::fsbs, QSizeF(0, 0)},
        {F::SpatialPhoto, s, F::SpatialPhoto, QSizeF(4000, 3000)},
        {F::SpatialPhoto, s, F::hsbs, QSizeF(8000, 3000)},
        {F::SpatialPhoto, s, F::fsbs, QSizeF(8000, 3000)},
        {F::SpatialPhoto, s, F::hou, QSizeF(8000, 3000)},
        {F::SpatialPhoto, s, F::fou, QSizeF(8000, 3000)},
        {F::SpatialPhoto, s, F::mono, QSizeF(8000, 3000)},
        {F::hsbs, s, F::fou, QSizeF(4000, 3000)},
        {F::fsbs, s, F::hou, QSizeF(4000, 3000)},
        {F::mono, s, F::fsbs, QSizeF(4000, 3000)},
        {F::hsbs, s, F::SpatialPhoto, QSizeF(4000, 3000)},
        {F::hou, s, F::SpatialPhoto, QSizeF(4000, 3000)},
        {F::mono, s, F::SpatialPhoto, QSizeF(4000, 3000)},
        {F::fsbs, s, F::SpatialPhoto, QSizeF(2000, 3000)},
        {F::fou, s, F::SpatialPhoto, QSizeF(4000, 1500)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(image3DFormat::rawValue(row.input).toStdString() + " -> " +
                     image3DFormat::rawValue(row.output).toStdString());
        auto output = model(row.output, ImageCompressFormat::jpg, QSizeF(1, 1));  // never read
        EXPECT_EQ(ImageInfoModel::outputSize(*model(row.input, ImageCompressFormat::jpg, row.size), *output),
                  row.expected);
    }
}

TEST(ImageInfoModelTest, ThumbnailsAreUprightAndAtMost240Pixels) {
    test::TemporaryDirectory directory;
    struct Row {
        const char* name;
        const char* type;
        int width;
        int height;
        int orientation;
        QSize expected;
    };
    // 960 x 480 is scaled by 240 / 960 to 240 x 120. Orientation 6 is a quarter turn, so width and
    // height change places as well: 120 x 240.
    const Row rows[] = {
        {"wide.jpg", "public.jpeg", 960, 480, 1, QSize(240, 120)},
        {"turned.jpg", "public.jpeg", 960, 480, 6, QSize(120, 240)},
        {"small.png", "public.png", 64, 32, 1, QSize(64, 32)},  // never enlarged
        {"turned.heic", "public.heic", 128, 64, 6, QSize(64, 128)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::PhotoFixtureOptions options;
        options.typeIdentifier = row.type;
        options.width = row.width;
        options.height = row.height;
        options.orientation = row.orientation;
        const std::string path = directory.file(row.name);
        // The fixture writer returns an error text, and an empty one means success.
        ASSERT_EQ(test::writePhotoFixture(path, options), "");
        ImageInfoModel info(Image3DFormat::mono, ImageCompressFormat::jpg);
        info.setFileURL(QUrl::fromLocalFile(QString::fromStdString(path)));
        const std::optional<QImage> thumbnail = thumbnailOf(info);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->size(), row.expected);
        // The stored top-left quarter is red; turned a quarter clockwise it is top-right.
        const int w = thumbnail->width();
        const int h = thumbnail->height();
        // Samples lie an eighth in from the edges, the middle of a corner quarter, away from
        // borders that scaling and compression blur. For 240 x 120 the red point is (30, 15) and
        // the other (210, 15). If a picture weren't turned, its red would still be at the top left
        // and both checks would fail.
        const QPoint redCorner = row.orientation == 6 ? QPoint(w * 7 / 8, h / 8) : QPoint(w / 8, h / 8);
        const QPoint otherCorner = row.orientation == 6 ? QPoint(w / 8, h / 8) : QPoint(w * 7 / 8, h / 8);
        EXPECT_TRUE(isRed(thumbnail->pixel(redCorner)));
        EXPECT_FALSE(isRed(thumbnail->pixel(otherCorner)));
    }
}

TEST(ImageInfoModelTest, NoThumbnailWithoutAPicture) {
    ImageInfoModel none(Image3DFormat::mono, ImageCompressFormat::jpg);
    QFuture<std::optional<QImage>> future = none.thumbnailImage();
    // Checked before anything waits, so a future that merely finishes soon may not pass.
    EXPECT_TRUE(future.isFinished()) << "no file: ready at once";
    EXPECT_FALSE(future.result());

    test::TemporaryDirectory directory;
    const std::string path = directory.file("notes.jpg");
    // The name promises a JPEG but the bytes aren't one; the future must still finish, with an
    // empty result.
    std::ofstream(path) << "not a picture";
    ImageInfoModel text(Image3DFormat::mono, ImageCompressFormat::jpg);
    text.setFileURL(QUrl::fromLocalFile(QString::fromStdString(path)));
    EXPECT_FALSE(thumbnailOf(text));
}

}  // namespace
}  // namespace lumo
