/*
 * Checks the texts of the info cards without any QML. The static functions are run over tables of
 * values and expected strings; then an InfoCardTexts object is given a photo or a movie model and
 * read again after the model changes. No event loop runs between change and read, so the texts
 * must be current at once. The object must also cope with its model being destroyed first.
 */
#include "cards/InfoCardTexts.h"

#include "image/ImageInfoModel.h"
#include "video/VideoInfoModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <variant>

namespace lumo {
namespace {

// Both parts are optional, as a model may not know them yet; the expected text still has the
// bullet.
struct DetailCase {
    std::optional<QSizeF> size;
    std::optional<QString> fileSize;
    QString expected;
};

// The quotes make trailing blanks visible in the test output, as in "0 x 0  •  ".
void PrintTo(const DetailCase& c, std::ostream* os) { *os << '"' << c.expected.toStdString() << '"'; }

class ImageDetailTest : public testing::TestWithParam<DetailCase> {};

// Two blanks each side of the bullet; missing parts read 0 x 0 and nothing.
TEST_P(ImageDetailTest, JoinsSizeAndFileSize) {
    EXPECT_EQ(InfoCardTexts::imageDetailText(GetParam().size, GetParam().fileSize), GetParam().expected);
}

// Fractions are cut, not rounded: 1920.9 reads 1920, where rounding would give 1921. A present but
// null file size reads the same as an absent one. The "%1 KB" case would break if the file size
// were inserted before a later arg() call, which would replace its %1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageDetailTest,
    testing::Values(DetailCase{QSizeF(4032, 3024), QStringLiteral("2.1 MB"), QStringLiteral("4032 x 3024  •  2.1 MB")},
                    DetailCase{std::nullopt, std::nullopt, QStringLiteral("0 x 0  •  ")},
                    DetailCase{QSizeF(1920.9, 1080.2), QString(), QStringLiteral("1920 x 1080  •  ")},
                    // A size text that looks like a placeholder is shown as it stands.
                    DetailCase{QSizeF(8, 6), QStringLiteral("%1 KB"), QStringLiteral("8 x 6  •  %1 KB")}));

// The variant lets one table cover photo and movie layouts, although they are separate enums.
struct LayoutCase {
    std::variant<Image3DFormat, Video3DFormat> format;
    QString pill;
};

// Index 0 is the photo enum. The prefix tells the two cases apart that both expect "2D".
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << (c.format.index() == 0 ? "photo " : "movie ") << c.pill.toStdString();
}

class LayoutPillTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutPillTest, NamesTheLayout) {
    // The generic lambda is compiled once for each enum in the variant, so the matching layoutText
    // overload is picked by type.
    const QString pill = std::visit([](auto format) { return InfoCardTexts::layoutText(format); }, GetParam().format);
    EXPECT_EQ(pill, GetParam().pill);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutPillTest,
                         testing::Values(LayoutCase{Image3DFormat::SpatialPhoto, "Spatial Photo"},
                                         LayoutCase{Image3DFormat::fsbs, "3D FSBS"},
                                         LayoutCase{Image3DFormat::mono, "2D"},
                                         LayoutCase{Video3DFormat::mvhevc, "MV-HEVC"},
                                         LayoutCase{Video3DFormat::hou, "3D HOU"},
                                         LayoutCase{Video3DFormat::mono, "2D"}));

TEST(InfoCardTextsTest, PhotoCardFollowsItsModel) {
    ImageInfoModel photo(Image3DFormat::hsbs, ImageCompressFormat::jpg);
    InfoCardTexts texts;
    texts.setModel(&photo);
    // A model with nothing filled in still gives a name and a detail line; the size summary
    // belongs to movies and stays empty for a photo.
    EXPECT_EQ(texts.name(), "Unknown");
    EXPECT_EQ(texts.layoutName(), "3D HSBS");
    EXPECT_EQ(texts.imageDetail(), "0 x 0  •  ");
    EXPECT_TRUE(texts.sizeSummary().isEmpty());

    photo.setFileName(QStringLiteral("IMG_0001.HEIC"));
    photo.setResolutionDetail(QSizeF(4032, 3024));
    photo.setFileSizeDisplayString(QStringLiteral("2.1 MB"));
    photo.setImage3DFormat(Image3DFormat::SpatialPhoto);
    EXPECT_EQ(texts.name(), "IMG_0001.HEIC");
    EXPECT_EQ(texts.layoutName(), "Spatial Photo");
    EXPECT_EQ(texts.imageDetail(), "4032 x 3024  •  2.1 MB");
}

TEST(InfoCardTextsTest, MovieCardShowsTheModelsSummariesAndForgetsAModelThatGoes) {
    // Declared outside the block so that it outlives the movie, whose destructor runs at the
    // closing brace.
    InfoCardTexts texts;
    {
        VideoInfoModel movie(QUuid::createUuid(), MediaSource::fileApp, std::nullopt, Video3DFormat::mvhevc,
                             ProjectionType::flat, 16.0 / 9.0, ResolutionType::res_original, QSizeF(1920, 1080),
                             VideoFPSType::fps_30, 30.0f, 20'000'000.0f, VideoBitrateType::best, VideoCodec::h265, 2.0,
                             QStringLiteral("12 MB"), VideoFileType::MOV, false, std::nullopt, std::nullopt, false);
        texts.setModel(&movie);
        EXPECT_EQ(texts.name(), "Unknown");
        EXPECT_EQ(texts.layoutName(), "MV-HEVC");
        EXPECT_EQ(texts.sizeSummary(), movie.sizeSummary());
        // The movie summary has one blank on each side of the bullet, where the photo detail has
        // two.
        EXPECT_TRUE(texts.sizeSummary().startsWith("1920 x 1080 • 12 MB"));
        EXPECT_EQ(texts.rateSummary(), movie.rateSummary());
        EXPECT_TRUE(texts.imageDetail().isEmpty());

        movie.setFormat(Video3DFormat::mono);
        movie.setFpsDetail(60.0f);
        EXPECT_EQ(texts.layoutName(), "2D");
        EXPECT_EQ(texts.rateSummary(), movie.rateSummary());
    }
    // The pointer must be cleared when the model goes, or the next read would use a dead object.
    // The name is then empty, unlike the "Unknown" of a model without a file name.
    EXPECT_EQ(texts.model(), nullptr);
    EXPECT_TRUE(texts.name().isEmpty());
}

}  // namespace
}  // namespace lumo
