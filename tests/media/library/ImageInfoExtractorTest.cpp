/*
 * Checks how picture files and photo library assets become image models: stored pixel size,
 * guessed 3D layout, Exif dictionaries, and the thread a model belongs to. The first tests write
 * fixture files and read them back; the next group alters bytes of good files to see that damaged
 * or exaggerated headers cost no more than the data they spoil. The last tests go through a shared
 * test library, where order, progress reports and failed downloads matter. Messages on stderr are
 * captured where their text is part of the expected result.
 */
#include "library/ImageInfoExtractor.h"

#include "files/FileHelpers.h"
#include "library/ResourceLoader.h"
#include "photos/PhotoLibrary.h"
#include "support/PhotoFixtures.h"
#include "support/library/SharedTestLibrary.h"
#include "support/TemporaryDirectory.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <thread>

using namespace lumo;

namespace {

QUrl urlOf(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failed
// write the path is still returned, and the failure is recorded under the file's name.
std::string photo(const test::TemporaryDirectory& directory, const std::string& name,
                  const test::PhotoFixtureOptions& options) {
    const std::string path = directory.file(name);
    EXPECT_EQ(test::writePhotoFixture(path, options), "") << name;
    return path;
}

test::PhotoFixtureOptions sized(const char* type, int width, int height) {
    test::PhotoFixtureOptions options;
    options.typeIdentifier = type;
    options.width = width;
    options.height = height;
    return options;
}

TEST(ImageInfoExtractorTest, LayoutFromStereoPairElseShapeAndAlwaysJpg) {
    test::TemporaryDirectory directory;
    test::PhotoFixtureOptions pair = sized("public.heic", 400, 100);  // ratio 4: fsbs if it were no pair
    pair.imageCount = 2;
    pair.stereoPair = true;
    const std::string text = directory.file("notes.txt");
    std::ofstream(text) << "no picture here, just words";
    struct Row {
        std::string name;
        std::string path;
        Image3DFormat expected;
        std::optional<QSizeF> size;
    };
    // The photos are written while this table is being initialised, so they exist before the loop
    // starts. The layout follows width / height: 4000 / 1000 = 4 is side by side, 3000 / 4000 =
    // 0.75 is top-bottom, and both 4000 / 3000 and exactly 2000 / 1000 are still mono. The stereo
    // pair has ratio 4 as well, but being a pair wins over the shape.
    const Row rows[] = {
        {"4000x1000", photo(directory, "a.jpg", sized("public.jpeg", 4000, 1000)), Image3DFormat::fsbs,
         QSizeF(4000, 1000)},
        {"3000x4000", photo(directory, "b.jpg", sized("public.jpeg", 3000, 4000)), Image3DFormat::fou,
         QSizeF(3000, 4000)},
        {"4000x3000", photo(directory, "c.jpg", sized("public.jpeg", 4000, 3000)), Image3DFormat::mono,
         QSizeF(4000, 3000)},
        {"2000x1000", photo(directory, "d.png", sized("public.png", 2000, 1000)), Image3DFormat::mono,
         QSizeF(2000, 1000)},
        {"square", photo(directory, "e.heic", sized("public.heic", 64, 64)), Image3DFormat::mono, QSizeF(64, 64)},
        {"stereo pair", photo(directory, "pair.heic", pair), Image3DFormat::SpatialPhoto, QSizeF(400, 100)},
        {"not an image", text, Image3DFormat::mono, std::nullopt},
        {"missing", directory.file("gone.jpg"), Image3DFormat::mono, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::internal::CaptureStderr();
        const auto info = ImageInfoExtractor::makeImageInfo(urlOf(row.path));
        const std::string console = testing::internal::GetCapturedStderr();
        EXPECT_EQ(info->image3DFormat(), row.expected);
        EXPECT_EQ(info->imageCompressFormat(), ImageCompressFormat::jpg);
        // A file that can't be read as a picture still yields a model, with mono as its layout and
        // no size.
        EXPECT_EQ(info->resolutionDetail(), row.size);
        EXPECT_EQ(info->fileName(), std::optional<QString>(urlOf(row.path).fileName()));
        EXPECT_EQ(info->fileSizeDisplayString(), std::optional<QString>(fileSizeText(urlOf(row.path))));
        // A model made from a plain file has no tie to the photo library.
        EXPECT_FALSE(info->localIdentifier());
        EXPECT_FALSE(info->phAsset());
        if (!row.size) {
            EXPECT_NE(console.find("无法创建图像源"), std::string::npos) << console;
        }
    }
}

TEST(ImageInfoExtractorTest, PixelSizeIsAsStoredWhateverTheOrientation) {
    test::TemporaryDirectory directory;
    test::PhotoFixtureOptions jpeg = sized("public.jpeg", 96, 48);
    jpeg.orientation = 6;
    test::PhotoFixtureOptions heic = sized("public.heic", 128, 64);
    heic.orientation = 6;  // a rotation property: libheif shows it 64 x 128
    // Turned upright the sizes would read 48 x 96 and 64 x 128; the stored ones are wanted.
    EXPECT_EQ(ImageInfoExtractor::pixelSize(urlOf(photo(directory, "turned.jpg", jpeg))), QSizeF(96, 48));
    EXPECT_EQ(ImageInfoExtractor::pixelSize(urlOf(photo(directory, "turned.heic", heic))), QSizeF(128, 64));
    // Reads turned.jpg as written two statements above. Its stored ratio of 96 / 48 = 2 is mono,
    // whereas the upright ratio would be 0.5, on the tall side.
    EXPECT_EQ(ImageInfoExtractor::makeImageInfo(urlOf(directory.file("turned.jpg")))->image3DFormat(),
              Image3DFormat::mono);
}

TEST(ImageInfoExtractorTest, ExifDictionariesOfEveryImage) {
    test::TemporaryDirectory directory;
    test::PhotoFixtureOptions pair = sized("public.heic", 64, 48);
    pair.imageCount = 2;
    pair.stereoPair = true;
    // The fixture adds the image's index to the text, giving "lens 0" and "lens 1". Reading the
    // first image twice would therefore show.
    pair.exifText = {{"LensModel", "lens"}};
    const auto dictionaries = ImageInfoExtractor::exifDictionaries(urlOf(photo(directory, "pair.heic", pair)));
    ASSERT_EQ(dictionaries.size(), 2u);
    EXPECT_EQ(dictionaries[0].first, 0);
    EXPECT_EQ(dictionaries[1].first, 1);
    EXPECT_EQ(dictionaries[0].second.value(QStringLiteral("LensModel")), QVariant(QStringLiteral("lens 0")));
    EXPECT_EQ(dictionaries[1].second.value(QStringLiteral("LensModel")), QVariant(QStringLiteral("lens 1")));

    testing::internal::CaptureStderr();
    EXPECT_TRUE(ImageInfoExtractor::exifDictionaries(urlOf(directory.file("gone.heic"))).empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to create image source."), std::string::npos);
}

TEST(ImageInfoExtractorTest, ModelsMadeOffTheMainThreadBelongToItAndAreReleasedThere) {
    // Qt keeps references to argc and argv, so these locals are declared before the application
    // and outlive it.
    int argc = 1;
    char name[] = "media_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    test::TemporaryDirectory directory;
    const std::string path = photo(directory, "a.jpg", sized("public.jpeg", 64, 48));
    std::shared_ptr<ImageInfoModel> model;
    // Joining at once makes the model safe to read here, and it also proves that creation doesn't
    // wait for the main thread, which is blocked in join.
    std::thread([&] { model = ImageInfoExtractor::makeImageInfo(urlOf(path)); }).join();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->thread(), application.thread());
    bool destroyed = false;
    // Without a context object the lambda runs directly in whichever thread destroys the model.
    QObject::connect(model.get(), &QObject::destroyed, [&] { destroyed = true; });
    std::thread([&] { model.reset(); }).join();
    EXPECT_FALSE(destroyed) << "let go of on another thread: deleted by the main thread's loop";
    // No event loop runs in this test, so the posted deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(destroyed);
}

// --- Hostile headers ------------------------------------------------------

// Big-endian TIFF bytes built field by field.
struct Tiff {
    // The header: "MM" for big-endian, the number 42, and 8 as the offset of the first directory,
    // which starts right behind these eight bytes. Offsets in the entries count from the start of
    // this block.
    std::vector<uint8_t> bytes{'M', 'M', 0, 42, 0, 0, 0, 8};
    Tiff& u16(uint16_t v) {
        bytes.insert(bytes.end(), {uint8_t(v >> 8), uint8_t(v)});
        return *this;
    }
    Tiff& u32(uint32_t v) {
        bytes.insert(bytes.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        return *this;
    }
    // One directory entry is 12 bytes: tag, type, count, and a value or an offset to it. A value
    // shorter than four bytes sits at the front of the field, so a single 16-bit 6 is passed as
    // 0x00060000.
    Tiff& entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { return u16(tag).u16(type).u32(count).u32(value); }
};

// This is the highest resident size so far, which never falls again; Linux gives it in kilobytes.
// Only a difference between two calls says something about the work in between.
long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ImageInfoExtractorTest, HostileExifLosesOnlyTheExif) {
    test::TemporaryDirectory directory;
    const std::vector<uint8_t> clean = test::readBytes(photo(directory, "clean.jpg", sized("public.jpeg", 64, 48)));
    struct Row {
        const char* name;
        std::vector<uint8_t> tiff;
    };
    // Each block replaces the Exif of an otherwise good JPEG. In the overflow row the Exif
    // directory starts at 8 + 2 + 12 + 4 = 26, and its first entry claims 0x20000000 rationals of
    // eight bytes: exactly 2^32 bytes, which wraps to 0 in 32 bits.
    const Row rows[] = {
        // IFD0 says five entries; the block ends after one.
        {"truncated IFD", Tiff().u16(5).entry(0x0112, 3, 1, 0x00060000).bytes},
        // A make far past the end; the Exif directory past the end.
        {"offsets past the end", Tiff().u16(2).entry(0x010F, 2, 200, 0x7FFFFFF0).entry(0x8769, 4, 1, 0xFFFFFFF0).u32(0).bytes},
        // The Exif directory is IFD0 itself.
        {"IFD loop", Tiff().u16(1).entry(0x8769, 4, 1, 8).u32(8).bytes},
        // Counts whose byte sizes overflow 32 bits.
        {"count overflow", Tiff().u16(1).entry(0x8769, 4, 1, 26).u32(0)
                               .u16(2).entry(0x829D, 5, 0x20000000, 16).entry(0xA434, 2, 0xFFFFFFFF, 16).u32(0).bytes},
        {"no TIFF at all", {'E', 'x', 'i', 'f'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = directory.file(std::string(row.name) + ".jpg");
        ASSERT_TRUE(test::writeBytes(path, test::withJpegExifPayload(clean, row.tiff)));
        // Makes sure that the payload went in; otherwise the row would just test the good file
        // again.
        ASSERT_NE(test::readBytes(path), clean);
        EXPECT_EQ(ImageInfoExtractor::pixelSize(urlOf(path)), QSizeF(64, 48));
        // The loop may run zero times. If a dictionary does come back, it must not hold the two
        // values whose counts were made up.
        for (const auto& [index, dictionary] : ImageInfoExtractor::exifDictionaries(urlOf(path))) {
            EXPECT_FALSE(dictionary.contains(QStringLiteral("FNumber")));
            EXPECT_FALSE(dictionary.contains(QStringLiteral("LensModel")));
        }
        auto info = ImageInfoExtractor::makeImageInfo(urlOf(path));
        QFuture<std::optional<QImage>> thumbnail = info->thumbnailImage();
        thumbnail.waitForFinished();
        // The picture data is untouched, so size and thumbnail have to come out as for a file with
        // good Exif.
        ASSERT_TRUE(thumbnail.result());
        EXPECT_EQ(thumbnail.result()->size(), QSize(64, 48));
    }
    // These read the files the loop has written, named after their rows, so renaming a row means
    // changing the name here too.
    EXPECT_TRUE(ImageInfoExtractor::exifDictionaries(urlOf(directory.file("IFD loop.jpg"))).empty());
    EXPECT_TRUE(ImageInfoExtractor::exifDictionaries(urlOf(directory.file("truncated IFD.jpg"))).empty());
    // An Exif directory that lies outside the block is no Exif, not an empty one.
    EXPECT_TRUE(ImageInfoExtractor::exifDictionaries(urlOf(directory.file("offsets past the end.jpg"))).empty());
}

// Offsets in the block are worked out by hand. Six entries take 2 + 6 x 12 + 4 = 78 bytes, so the
// values begin at 26 + 78 = 104, and the eight bytes of the rational put the four area numbers at
// 112. One more entry means raising the count and moving both offsets by 12.
TEST(ImageInfoExtractorTest, EveryEntryOfTheExifDirectoryIsInTheDictionary) {
    test::TemporaryDirectory directory;
    const std::vector<uint8_t> clean = test::readBytes(photo(directory, "clean.jpg", sized("public.jpeg", 64, 48)));
    // IFD0 (8..26) points at the Exif directory (26..104); two values lie after it.
    const std::vector<uint8_t> tiff = Tiff()
                                          .u16(1).entry(0x8769, 4, 1, 26).u32(0)
                                          .u16(6)
                                          .entry(0x829D, 5, 1, 104)         // FNumber, from the tag table
                                          .entry(0x8827, 3, 1, 200u << 16)  // ISOSpeedRatings
                                          .entry(0x9000, 7, 4, 0x30323332)  // ExifVersion "0232"
                                          .entry(0x9101, 7, 4, 0x01020300)  // ComponentsConfiguration
                                          .entry(0x9214, 3, 4, 112)         // SubjectArea, four numbers
                                          .entry(0xC000, 4, 1, 7)           // a tag we have no name for
                                          .u32(0)
                                          .u32(28).u32(10)
                                          .u16(10).u16(20).u16(30).u16(40)
                                          .bytes;
    const std::string path = directory.file("many tags.jpg");
    ASSERT_TRUE(test::writeBytes(path, test::withJpegExifPayload(clean, tiff)));
    const auto dictionaries = ImageInfoExtractor::exifDictionaries(urlOf(path));
    ASSERT_EQ(dictionaries.size(), 1u);
    // 28 / 10 becomes 2.8 and single numbers become doubles, while several numbers become one text
    // joined by spaces. A tag without a name is listed under its hexadecimal number.
    const QVariantMap expected{
        {QStringLiteral("FNumber"), 2.8},
        {QStringLiteral("ISOSpeedRatings"), 200.0},
        {QStringLiteral("ExifVersion"), QStringLiteral("0232")},
        {QStringLiteral("ComponentsConfiguration"), QStringLiteral("1 2 3 0")},
        {QStringLiteral("SubjectArea"), QStringLiteral("10 20 30 40")},
        {QStringLiteral("0xC000"), 7.0},
    };
    EXPECT_EQ(dictionaries.front().first, 0);
    // Comparing the whole map also catches entries that shouldn't be there.
    EXPECT_EQ(dictionaries.front().second, expected);
}

TEST(ImageInfoExtractorTest, PicturesOfEveryReadableFormatHaveTheirSize) {
    test::TemporaryDirectory directory;
    QImage picture(120, 50, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before saving.
    picture.fill(Qt::darkCyan);
    struct Row {
        const char* format;
        const char* suffix;
    };
    // Formats Qt itself writes; the last one under a name that says nothing.
    for (const Row& row : {Row{"BMP", "bmp"}, Row{"PPM", "ppm"}, Row{"XPM", "xpm"}, Row{"BMP", "picture"}}) {
        SCOPED_TRACE(row.suffix);
        const QString path = QString::fromStdString(directory.file(std::string("wide.") + row.suffix));
        ASSERT_TRUE(picture.save(path, row.format));
        // The file called "wide.picture" passes only if the format is found from the content, not
        // from the suffix.
        EXPECT_EQ(ImageInfoExtractor::pixelSize(QUrl::fromLocalFile(path)), QSizeF(120, 50));
        const auto info = ImageInfoExtractor::makeImageInfo(QUrl::fromLocalFile(path));
        EXPECT_EQ(info->resolutionDetail(), QSizeF(120, 50));
        EXPECT_EQ(info->image3DFormat(), Image3DFormat::fsbs);  // 2.4 wide
    }
}

TEST(ImageInfoExtractorTest, DeclaredGiantPicturesAreNeverAllocated) {
    test::TemporaryDirectory directory;
    // A HEIC whose 'ispe' says 100 000 x 100 000.
    std::vector<uint8_t> heic = test::readBytes(photo(directory, "small.heic", sized("public.heic", 64, 48)));
    const uint8_t ispe[] = {'i', 's', 'p', 'e'};
    auto found = std::search(heic.begin(), heic.end(), std::begin(ispe), std::end(ispe));
    ASSERT_NE(found, heic.end());
    // The match points at the four letters of the box type; four more bytes hold version and
    // flags, then come width and height with four bytes each.
    const size_t at = size_t(found - heic.begin()) + 8;  // past the version and flags
    // Writes both numbers big-endian: 100000 is 0x000186A0, so the shifts 24, 16, 8 and 0 give 00
    // 01 86 A0.
    for (size_t side = 0; side < 2; ++side)
        for (size_t i = 0; i < 4; ++i)
            heic[at + side * 4 + i] = uint8_t(100000u >> (24 - 8 * i));
    const std::string giantHeic = directory.file("giant.heic");
    ASSERT_TRUE(test::writeBytes(giantHeic, heic));
    // A JPEG whose frame header says 65 000 x 65 000.
    std::vector<uint8_t> jpeg = test::readBytes(photo(directory, "small.jpg", sized("public.jpeg", 64, 48)));
    // Starts behind the two-byte start marker and looks for the baseline frame header FF C0. After
    // it come two bytes of length and one of precision, so the height is at i + 5 and the width at
    // i + 7; 0xFDE8 is 65000. The bound keeps these writes inside the buffer.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = jpeg[i + 7] = 0xFD;
            jpeg[i + 6] = jpeg[i + 8] = 0xE8;
            break;
        }
    const std::string giantJpeg = directory.file("giant.jpg");
    ASSERT_TRUE(test::writeBytes(giantJpeg, jpeg));

    // Taken after the fixtures are written, so the memory they needed isn't counted.
    const long before = peakResidentKilobytes();
    for (const std::string& path : {giantHeic, giantJpeg}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        auto info = ImageInfoExtractor::makeImageInfo(urlOf(path));
        testing::internal::GetCapturedStderr();
        QFuture<std::optional<QImage>> thumbnail = info->thumbnailImage();
        thumbnail.waitForFinished();
        EXPECT_FALSE(thumbnail.result());
        EXPECT_EQ(info->imageCompressFormat(), ImageCompressFormat::jpg);
        EXPECT_TRUE(info->image3DFormat() == Image3DFormat::mono);
        EXPECT_FALSE(info->resolutionDetail()) << "a size above the readers' limits is no size";
    }
    // At four bytes a pixel, 65000 x 65000 would need about 17 GB, far beyond the 256 MB of growth
    // allowed here.
    EXPECT_LT(peakResidentKilobytes() - before, 256 * 1024) << "no picture-sized allocation";
}

// --- From the photo library --------------------------------------------------

class LibraryImageInfoExtractorTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a library that
    // failed to open.
    void SetUp() override { ASSERT_EQ(m_shared.error(), ""); }
    // Runs before the fixture's members are destroyed, so the loader's work ends while the library
    // still exists.
    void TearDown() override { ResourceLoader::waitUntilIdle(); }
    // Numbered source names keep one photo from overwriting another. The result is the asset's
    // identifier, and the creation date decides its place in an extraction.
    std::string add(const test::PhotoFixtureOptions& options, int64_t creationDateMs, bool notLocal = false) {
        const std::string source = m_shared.folder().file("source-" + std::to_string(m_next++) + ".jpg");
        EXPECT_EQ(test::writePhotoFixture(source, options), "");
        return m_shared.add(AssetResourceType::photo, source, creationDateMs, notLocal);
    }
    std::string pathOf(const std::string& identifier) { return m_shared.record(identifier).path; }

    test::SharedTestLibrary m_shared;
    int m_next = 0;
};

TEST_F(LibraryImageInfoExtractorTest, UrlsWinAndIdentifiersComeNewestFirstWithProgressPerItem) {
    constexpr int64_t kDay = 24 * 3600 * 1000;
    // Added, and later listed, in an order that isn't by date, so neither insertion order nor list
    // order can pass for newest first.
    const std::string monday = add(sized("public.jpeg", 400, 100), 1 * kDay);
    const std::string wednesday = add(sized("public.jpeg", 100, 400), 3 * kDay);
    const std::string tuesday = add(sized("public.jpeg", 200, 200), 2 * kDay);
    const QStringList identifiers{QString::fromStdString(monday), QStringLiteral("no-such-asset"),
                                  QString::fromStdString(wednesday), QString::fromStdString(tuesday)};

    // Tuesday before Monday: files keep the order they are given in. The identifiers passed along
    // must then be ignored, which the two models and the missing local identifier show.
    const QList<QUrl> urls{urlOf(pathOf(tuesday)), urlOf(pathOf(monday))};
    int calls = 0;
    auto fromFiles = ImageInfoExtractor::extractImageInfos(urls, identifiers, [&](int, int, double, bool) { ++calls; });
    ASSERT_EQ(fromFiles.models.size(), 2u);
    EXPECT_EQ(fromFiles.models[0]->image3DFormat(), Image3DFormat::mono);
    EXPECT_EQ(fromFiles.models[1]->image3DFormat(), Image3DFormat::fsbs);
    EXPECT_FALSE(fromFiles.models[0]->localIdentifier());
    EXPECT_EQ(calls, 0) << "no progress for files";
    EXPECT_TRUE(ImageInfoExtractor::extractImageInfos(std::nullopt, QStringList{}, [&](int, int, double, bool) {
                    ++calls;
                }).models.empty());
    EXPECT_EQ(calls, 0);

    std::vector<std::tuple<int, int, double, bool>> reports;
    testing::internal::CaptureStderr();
    // An empty URL list counts as no URLs, so the identifiers are used.
    auto fromLibrary = ImageInfoExtractor::extractImageInfos(
        QList<QUrl>{}, identifiers,
        [&](int position, int count, double progress, bool failed) { reports.emplace_back(position, count, progress, failed); });
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_EQ(fromLibrary.models.size(), 3u);
    const Image3DFormat expected[] = {Image3DFormat::fou, Image3DFormat::mono, Image3DFormat::fsbs};
    const std::string order[] = {wednesday, tuesday, monday};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fromLibrary.models[i]->image3DFormat(), expected[i]);
        EXPECT_EQ(fromLibrary.models[i]->localIdentifier(), std::optional<QString>(QString::fromStdString(order[i])));
        ASSERT_TRUE(fromLibrary.models[i]->phAsset());
        EXPECT_EQ(fromLibrary.models[i]->phAsset()->localIdentifier, order[i]);
    }
    // The unknown identifier is dropped before counting: it isn't among the failures, and the
    // reports below speak of 3 items, not 4.
    EXPECT_TRUE(fromLibrary.failedLocalIdentifiers.isEmpty());
    // Positions count from zero in the callback, while the console line counts from one and ends
    // with 3/3.
    const std::vector<std::tuple<int, int, double, bool>> expectedReports{
        {0, 3, 1.0, false}, {1, 3, 1.0, false}, {2, 3, 1.0, false}};
    EXPECT_EQ(reports, expectedReports);
    EXPECT_NE(console.find("iCloud图片文件下载进度: 3/3 100%"), std::string::npos) << console;
}

TEST_F(LibraryImageInfoExtractorTest, AFailedDownloadIsReportedPerItemAndYieldsNoModel) {
    // The lost photo is newer, so it comes first at position 0 although its identifier is passed
    // second.
    const std::string lost = add(sized("public.jpeg", 400, 100), 2000, true);
    const std::string kept = add(sized("public.jpeg", 100, 400), 1000, true);
    std::filesystem::remove(pathOf(lost));  // the copy to download from is gone
    std::vector<std::tuple<int, double, bool>> reports;
    testing::internal::CaptureStderr();
    auto extraction = ImageInfoExtractor::extractImageInfos(
        std::nullopt, QStringList{QString::fromStdString(kept), QString::fromStdString(lost)},
        [&](int position, int, double progress, bool failed) { reports.emplace_back(position, progress, failed); });
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_EQ(extraction.models.size(), 1u);
    EXPECT_EQ(extraction.models[0]->image3DFormat(), Image3DFormat::fou);
    EXPECT_EQ(extraction.failedLocalIdentifiers, QStringList{QString::fromStdString(lost)});
    // Only the first and last reports are compared, which leaves room for partial progress in
    // between. The check for an empty list guards front() and back().
    ASSERT_FALSE(reports.empty());
    // A failed item also ends at progress 1.0; the flag alone tells it from a finished one, and
    // the next item still goes ahead.
    EXPECT_EQ(reports.front(), std::make_tuple(0, 1.0, true));
    EXPECT_EQ(reports.back(), std::make_tuple(1, 1.0, false));
    EXPECT_NE(console.find("Error: "), std::string::npos) << console;
}

}  // namespace
