// Image files through the platform layer: HEIC, JPEG and PNG written by
// ImageDestination read back independently (libheif, OpenCV, our own small
// Exif reader) and through ImageSource; Exif and orientation round trips;
// hostile files refused.

#include "image/ExifMetadata.h"
#include "image/ImageDestination.h"
#include "image/ImageOperations.h"
#include "image/ImageOrientation.h"
#include "image/ImageSource.h"
#include "support/InheritedDescriptors.h"
#include "support/MovieProbe.h"
#include "support/StillImageProbe.h"
#include "image/StereoMakerNote.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace lumo::test {
namespace {

// A picture whose every pixel differs from its neighbours in a way that
// shows turns and mirrors: a horizontal ramp in red, a vertical one in blue.
PixelBufferRef gradient(int width, int height) {
    // The ramps run from 40 to 210, away from black and white, where clipping in the colour
    // conversion would blur the comparison. Red depends on x alone and blue on y alone, so swapped
    // or reversed axes are visible in the values.
    auto buffer = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = buffer->row(0, y) + size_t(x) * 4;
            // Multiplying before dividing keeps the integer ramp smooth, and max avoids a division
            // by zero for a side of one pixel: with width 64, x = 63 gives 40 + 170 * 63 / 63 =
            // 210, and with width 1 the value is 40.
            p[0] = uint8_t(40 + 170 * y / std::max(1, height - 1));
            p[1] = 90;
            p[2] = uint8_t(40 + 170 * x / std::max(1, width - 1));
            p[3] = 255;
        }
    return buffer;
}

// Copies row by row, because a buffer's rows may be further apart in memory than width * 4 bytes.
// The result has no gaps, which is the layout that psnr and the direct comparisons in these tests
// use.
std::vector<uint8_t> bgraOf(const PixelBuffer& buffer) {
    std::vector<uint8_t> bgra(size_t(buffer.width()) * buffer.height() * 4);
    for (int y = 0; y < buffer.height(); ++y)
        std::memcpy(bgra.data() + size_t(y) * buffer.width() * 4, buffer.row(0, y), size_t(buffer.width()) * 4);
    return bgra;
}

// Truncating matters because tests write different contents to one path in a loop; without it a
// short file would keep the tail of a longer one. The stream closes on return, so the bytes are in
// the file before it is opened again.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that can't be opened gives an empty vector and no error, so a missing file shows up in
// the comparison or search that follows.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The group and HEIF fields stay unset, and tests that need them add them afterwards.
ImageProperties describedProperties(int orientation) {
    ImageProperties properties;
    properties.orientation = orientation;
    properties.tiff = TiffProperties{};
    properties.tiff->make = "Lumo";
    properties.tiff->model = "StereoShooter";
    properties.tiff->software = "1.0.0";
    // The values cover different ways of storing: 1/120 has no exact decimal form, -0.5 needs a
    // signed number, and the rest includes whole numbers and text.
    properties.exif = ExifDictionary{{"ExposureTime", 1.0 / 120}, {"FNumber", 1.8}, {"ExposureBiasValue", -0.5},
                                     {"FocalLenIn35mmFilm", 26.0}, {"LensModel", std::string("back camera")},
                                     {"DateTimeDigitized", std::string("2024:05:06 07:08:09")}};
    return properties;
}

// --- HEIC ------------------------------------------------------------------------

TEST(ImageFileTest, HeicPicturesOfAnySizeReadBackAsWritten) {
    TemporaryDirectory folder;
    // Odd sides need padding to even ones for 4:2:0 and cropping on the way back; 9 x 5 and 1 x 1
    // are smaller than a coding block, and 130 x 16 is much wider than it is high.
    for (const auto& [width, height] : {std::pair{64, 48}, std::pair{63, 47}, std::pair{9, 5}, std::pair{1, 1},
                                        std::pair{130, 16}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::string path = folder.file("picture.heic");
        // The count given here is a promise: finalize fails unless that many images have been
        // added, as DestinationsFailCleanly shows. The order is create, addImage, finalize, and
        // the picture is looked for under its path after that.
        auto destination = ImageDestination::create(path, "public.heic", 1);
        ASSERT_TRUE(destination.ok());
        const PixelBufferRef source = gradient(width, height);
        destination.value()->addImage(Image(source), describedProperties(1));
        ASSERT_TRUE(destination.value()->finalize().ok());

        // The file is first read by libheif, so an error shared by our writer and our reader can't
        // hide itself.
        const HeifProbe probe = probeHeif(path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        ASSERT_EQ(probe.images.size(), 1u);
        EXPECT_EQ(probe.images[0].width, width);
        EXPECT_EQ(probe.images[0].height, height);
        EXPECT_FALSE(probe.images[0].hasAlpha);
        // Tiny pictures lose more to 4:2:0 chroma on this steep ramp.
        EXPECT_GT(psnr(probe.images[0].bgra, bgraOf(*source), width, height), width < 16 ? 24 : 35);
        // The last pixel is the source's last pixel, not padding.
        const size_t last = (size_t(width) * height - 1) * 4;
        // last + 2 is the red byte of the bottom right pixel. Red peaks in the last column (210,
        // or 40 in the picture one pixel wide), so a reader that shows too much or too little is
        // off by more than the tolerance on steep ramps.
        EXPECT_NEAR(probe.images[0].bgra[last + 2], bgraOf(*source)[last + 2], 12);

        auto read = ImageSource::open(path);
        ASSERT_TRUE(read.ok());
        auto image = read.value()->imageAtIndex(0);
        ASSERT_TRUE(image.ok());
        EXPECT_EQ(image.value().width(), width);
        EXPECT_EQ(image.value().height(), height);
    }
}

// Orientation becomes irot/imir (which libheif applies) and comes back as
// the stored picture with its orientation.
TEST(ImageFileTest, OrientationsTravelAsHeifTransforms) {
    TemporaryDirectory folder;
    // The sides differ so that a quarter turn changes the shape as well as the contents.
    const PixelBufferRef stored = gradient(48, 32);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string path = folder.file("turned.heic");
        auto destination = ImageDestination::create(path, "public.heic", 1);
        ASSERT_TRUE(destination.ok());
        destination.value()->addImage(Image(stored), describedProperties(orientation));
        ASSERT_TRUE(destination.value()->finalize().ok());

        // libheif returns the picture already turned, so it is compared with a turned source: for
        // orientations 5 to 8 that is 32 x 48 instead of 48 x 32.
        const PixelBufferRef shown = ImageOperations::applyOrientation(stored, orientation);
        const HeifProbe probe = probeHeif(path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        // The sizes are asserted, not just expected, since psnr below compares two arrays laid out
        // for the same width and height.
        ASSERT_EQ(probe.images[0].width, shown->width());
        ASSERT_EQ(probe.images[0].height, shown->height());
        EXPECT_GT(psnr(probe.images[0].bgra, bgraOf(*shown), shown->width(), shown->height()), 35);
        ASSERT_TRUE(probe.images[0].exif);
        // The Exif block keeps the original number even though the transform boxes say the same
        // thing, so a program must not apply both.
        EXPECT_EQ(probe.images[0].exif->orientation, orientation);

        auto read = ImageSource::open(path);
        ASSERT_TRUE(read.ok());
        auto image = read.value()->imageAtIndex(0);
        ASSERT_TRUE(image.ok());
        EXPECT_EQ(image.value().orientation(), orientation);
        // ImageSource hands out the stored, unturned pixels with the orientation beside them; the
        // comparison is therefore with the original 48 x 32 picture, not with the shown one.
        EXPECT_GT(psnr(bgraOf(*image.value().pixelBuffer()), bgraOf(*stored), 48, 32), 35);
    }
}

TEST(ImageFileTest, OrientationTableAgreesWithItsInverse) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        // Splits the orientation into turns and a mirror, the two operations HEIF can store.
        // fromSteps has to put them together again into the same number.
        const auto transform = ImageOrientation::heifTransform(orientation);
        std::vector<ImageOrientation::Step> steps;
        // Steps are listed in the order of application, turn before mirror. The order can't be
        // changed freely: a quarter turn followed by a mirror differs from the mirror followed by
        // the turn. Steps that do nothing are left out, so orientation 1 gives an empty list.
        if (transform.quarterTurnsAntiClockwise)
            steps.push_back({transform.quarterTurnsAntiClockwise, ImageOrientation::Mirror::Unset});
        if (transform.mirror != ImageOrientation::Mirror::Unset)
            steps.push_back({0, transform.mirror});
        EXPECT_EQ(ImageOrientation::fromSteps(steps), orientation);
        const PixelBufferRef picture = gradient(6, 4);
        // No encoder is involved, so the bytes must match exactly. In a 6 x 4 gradient all pixels
        // differ, which means that a wrong inverse can't pass by coincidence.
        const PixelBufferRef back = ImageOperations::applyOrientation(
            ImageOperations::applyOrientation(picture, orientation), ImageOrientation::inverse(orientation));
        EXPECT_EQ(bgraOf(*back), bgraOf(*picture));
    }
}

TEST(ImageFileTest, StereoPairsKeepTheirMetadata) {
    TemporaryDirectory folder;
    const std::string path = folder.file("pair.heic");
    auto destination = ImageDestination::create(path, "public.heic", 2);
    ASSERT_TRUE(destination.ok());
    ImageContainerProperties container;
    ImageContainerGroup pair;
    pair.type = ImageGroupType::StereoPair;
    // Storing the right eye first separates position from role: code that took image 0 for the
    // left eye would pass with the usual order and fails with this one.
    pair.leftIndex = 1;  // the right eye is stored first here
    pair.rightIndex = 0;
    pair.disparityAdjustment = -390;
    container.groups.push_back(pair);
    container.primaryImage = 1;
    // The container's properties refer to images by index before any has been added; the indexes
    // are those of the addImage calls below.
    destination.value()->setProperties(container);
    for (int index = 0; index < 2; ++index) {
        ImageProperties properties = describedProperties(1);
        properties.heif.emplace();
        // The matrix runs row by row: focal lengths of 1500 at positions 0 and 4, the principal
        // point (32, 24) at positions 2 and 5. That point is the centre of the 64 x 48 picture.
        properties.heif->model = CameraModel{{1500, 0, 32, 0, 1500, 24, 0, 0, 1}, CameraModelType::SimplifiedPinhole};
        CameraExtrinsics extrinsics;
        // Image 0 is the right eye, so it carries the distance from the left one at zero. 19.24 mm
        // is stored in whole micrometres, which the probe sees as 19240.
        extrinsics.positionMillimetres = std::array<double, 3>{index == 0 ? 19.24 : 0.0, 0, 0};
        properties.heif->extrinsics = extrinsics;
        properties.makerApple = {{"54", 5048}};
        destination.value()->addImage(Image(gradient(64, 48)), properties);
    }
    ASSERT_TRUE(destination.value()->finalize().ok());

    const HeifProbe probe = probeHeif(path, false);
    ASSERT_TRUE(probe.ok()) << probe.error;
    ASSERT_EQ(probe.groups.size(), 1u);
    // The group lists the left eye first, whatever the order in the file, so image 1's item
    // precedes image 0's.
    EXPECT_EQ(probe.groups[0].entities, (std::vector<uint32_t>{probe.images[1].itemId, probe.images[0].itemId}));
    EXPECT_EQ(probe.primaryItemId, probe.images[1].itemId);
    EXPECT_EQ(probe.images[0].positionMicrometers, (std::array<int32_t, 3>{19240, 0, 0}));
    ASSERT_TRUE(probe.images[1].intrinsics);
    // Index 0 is the horizontal focal length and index 5 (row 1, column 2) the vertical principal
    // point. The tolerance covers rounding in the stored form.
    EXPECT_NEAR((*probe.images[1].intrinsics)[0], 1500, 1e-3);
    EXPECT_NEAR((*probe.images[1].intrinsics)[5], 24, 1e-3);

    auto read = ImageSource::open(path);
    ASSERT_TRUE(read.ok());
    const auto& groups = read.value()->containerProperties().groups;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].leftIndex, 1);
    EXPECT_EQ(groups[0].rightIndex, 0);
    EXPECT_EQ(groups[0].disparityAdjustment, -390);
    EXPECT_EQ(read.value()->containerProperties().primaryImage, 1);
    const ImageProperties right = read.value()->propertiesAtIndex(0).value();
    ASSERT_TRUE(right.group);
    // The image's own group was not set before writing. Its eye follows from the container's pair,
    // where rightIndex is 0.
    EXPECT_EQ(right.group->eye, StereoView::Right);
    EXPECT_EQ(right.makerApple.at("54"), 5048);
    ASSERT_TRUE(right.exif);
    EXPECT_EQ(std::get<std::string>(right.exif->at("LensModel")), "back camera");
}

// --- JPEG and PNG ----------------------------------------------------------------------

TEST(ImageFileTest, JpegAndPngCarryExifAndStayOpaque) {
    TemporaryDirectory folder;
    for (const char* type : {"public.jpeg", "public.png"}) {
        SCOPED_TRACE(type);
        // "public." has seven letters, so type[7] is the first letter of the format: j for JPEG, p
        // for PNG.
        const std::string path = folder.file(std::string("picture") + (type[7] == 'j' ? ".jpg" : ".png"));
        auto destination = ImageDestination::create(path, type, 1);
        ASSERT_TRUE(destination.ok());
        PixelBufferRef source = gradient(40, 30);
        // Row 3, byte 3 is the alpha of that row's first pixel. One pixel is enough, because a
        // writer that looked for transparency would find it and produce four channels instead of
        // the three expected below.
        source->row(0, 3)[3] = 0;  // a transparent pixel does not make the file transparent
        destination.value()->addImage(Image(source), describedProperties(6));
        ASSERT_TRUE(destination.value()->finalize().ok());

        const PictureProbe probe = probePicture(path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        EXPECT_EQ(probe.channels, 3);
        // Orientation 6 would show the picture as 30 x 40. A width of 40 proves that the pixels
        // were written unturned and the turn was left to the Exif tag.
        EXPECT_EQ(probe.width, 40);
        // The limit has to hold for JPEG, which loses detail; PNG is lossless and clears it
        // easily.
        EXPECT_GT(psnr(probe.bgra, bgraOf(*source), 40, 30), 30);
        ASSERT_TRUE(probe.exif);
        // 0x010F is the TIFF tag for the maker and 0x0131 the one for the software.
        EXPECT_EQ(probe.exif->textOf(0x010F), "Lumo");
        EXPECT_EQ(probe.exif->textOf(0x0131), "1.0.0");
        EXPECT_EQ(probe.exif->orientation, 6);

        auto read = ImageSource::open(path);
        ASSERT_TRUE(read.ok());
        auto image = read.value()->imageAtIndex(0);
        ASSERT_TRUE(image.ok());
        EXPECT_EQ(image.value().orientation(), 6);
        EXPECT_EQ(image.value().width(), 40);  // stored, not turned
        const auto& exif = *image.value().properties().exif;
        // Exposure time is stored as a fraction of whole numbers, so it comes back close to 1/120
        // and is compared with a tolerance, while -0.5 is exact in binary.
        EXPECT_NEAR(std::get<double>(exif.at("ExposureTime")), 1.0 / 120, 1e-9);
        EXPECT_DOUBLE_EQ(std::get<double>(exif.at("ExposureBiasValue")), -0.5);
        EXPECT_EQ(std::get<std::string>(exif.at("DateTimeDigitized")), "2024:05:06 07:08:09");
    }
}

// --- Exif ------------------------------------------------------------------------------

TEST(ImageFileTest, ExifRoundTripsAndSurvivesDamage) {
    ImageProperties properties = describedProperties(3);
    ImageGroupMembership group;
    group.type = ImageGroupType::StereoPair;
    group.eye = StereoView::Right;
    // index, baseline and the disparity here belong to the image's own membership, not to the pair
    // in the container, which is filled in separately below.
    group.index = {0, 1};
    group.baselineMicrometers = 19240;
    group.disparityAdjustment = -12;
    properties.group = group;
    // The first entry has the value 0, which must be kept as an entry and not be taken for a
    // missing one; the whole map is compared afterwards.
    properties.makerApple = {{"25", 0}, {"54", 5048}, {"76", 1}};
    ImageContainerGroup pair;
    pair.disparityAdjustment = -390;
    const std::vector<uint8_t> tiff = ExifMetadata::encode(properties, &pair);

    auto decoded = ExifMetadata::decode(tiff);
    ASSERT_TRUE(decoded.ok());
    const ImageProperties& back = decoded.value().properties;
    EXPECT_EQ(back.orientation, 3);
    EXPECT_EQ(back.tiff->model, "StereoShooter");
    EXPECT_EQ(back.group->eye, StereoView::Right);
    EXPECT_EQ(back.group->index, (std::vector<int64_t>{0, 1}));
    // Two disparity adjustments travel in one block: -12 of the image's membership and -390 of the
    // pair. Different numbers make a mix-up between them visible.
    EXPECT_EQ(back.group->disparityAdjustment, -12);
    EXPECT_EQ(back.makerApple, properties.makerApple);
    EXPECT_EQ(decoded.value().pairDisparityAdjustment, -390);
    EXPECT_NEAR(std::get<double>(back.exif->at("FNumber")), 1.8, 1e-9);

    // Every truncation and every flipped byte is either refused or read, never a crash.
    for (size_t length = 0; length < tiff.size(); length += 3)
        (void)ExifMetadata::decode(std::span(tiff.data(), length));
    for (size_t at = 0; at < tiff.size(); ++at) {
        // Starting from the intact block each time keeps the damage to one byte at a time.
        std::vector<uint8_t> damaged = tiff;
        damaged[at] ^= 0xFF;
        (void)ExifMetadata::decode(damaged);
    }
    // A TIFF block must open with II or MM to give its byte order; with XX the numbers behind it
    // can't be read at all.
    EXPECT_FALSE(ExifMetadata::decode(std::vector<uint8_t>{'X', 'X', 0, 42, 0, 0, 0, 8}).ok());
    // An Exif directory pointer that is no offset (-8 as a signed long or a
    // signed rational) points nowhere: the block reads without an Exif directory.
    for (const uint8_t type : {uint8_t(9), uint8_t(10)}) {
        // After the eight-byte header comes a directory with one entry, tag 0x8769, the Exif
        // pointer, whose value field is bytes 18 to 21. Bytes 22 to 25 say that no directory
        // follows, and bytes 26 to 33 hold the fraction -8/1. Type 9 is a signed long, which fits
        // the value field, so -8 (0xFFFFFFF8) stands there directly.
        std::vector<uint8_t> pointer = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x87, 0x69, 0, type, 0, 0, 0, 1,
                                        0xFF, 0xFF, 0xFF, 0xF8, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xF8, 0, 0, 0, 1};
        // A signed rational takes eight bytes and doesn't fit the four-byte value field, so the
        // field holds the offset of the fraction instead.
        if (type == 10)
            pointer[18] = pointer[19] = pointer[20] = 0, pointer[21] = 26;  // the rational -8/1 after the directory
        SCOPED_TRACE(int(type));
        auto decoded = ExifMetadata::decode(pointer);
        ASSERT_TRUE(decoded.ok()) << decoded.error().description;
        EXPECT_FALSE(decoded.value().properties.exif);
    }
    // Five letters of a signature with nothing behind them are no maker note; the decoder must
    // check the length before reading on.
    EXPECT_FALSE(StereoMakerNote::decode(std::vector<uint8_t>{'A', 'p', 'p', 'l', 'e'}));
}

// --- Destinations ------------------------------------------------------------------------

TEST(ImageFileTest, DestinationsFailCleanly) {
    TemporaryDirectory folder;
    // A folder that doesn't exist is reported by create, before any image has been encoded, and as
    // an Io error, unlike the unsupported type below, which is the caller's mistake.
    EXPECT_EQ(ImageDestination::create("/nonexistent-folder/x.heic", "public.heic", 1).error().kind, ErrorKind::Io);
    EXPECT_EQ(ImageDestination::create(folder.file("x.gif"), "com.compuserve.gif", 1).error().kind,
              ErrorKind::InvalidInput);
    // JPEG holds a single picture here, so announcing two is refused at the start rather than at
    // finalize.
    EXPECT_FALSE(ImageDestination::create(folder.file("x.jpg"), "public.jpeg", 2).ok());

    // Fewer images than announced: no file, and no temporary file left.
    const std::string path = folder.file("short.heic");
    {
        // The block ends the destination's life before the folder is inspected, since clean-up may
        // be left to its destructor. The second block below depends on that entirely: it never
        // calls finalize.
        auto destination = ImageDestination::create(path, "public.heic", 2);
        ASSERT_TRUE(destination.ok());
        destination.value()->addImage(Image(gradient(16, 16)), {});
        EXPECT_FALSE(destination.value()->finalize().ok());
    }
    {
        auto abandoned = ImageDestination::create(path, "public.heic", 1);
        ASSERT_TRUE(abandoned.ok());
    }
    // Also covers the refused creates above, which used names in the same folder and must not have
    // left anything there.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// A program started while a photo is being written (a mail client, a file
// manager, opened from the application) holds nothing of it: the file the
// encoder writes is open in this process alone, and goes when it is done.
TEST(ImageFileTest, AProgramStartedWhileAPhotoIsWrittenDoesNotHoldItsFile) {
    TemporaryDirectory folder;
    auto destination = ImageDestination::create(folder.file("20240102030405.HEIC"), "public.heic", 1);
    ASSERT_TRUE(destination.ok()) << destination.error().description;
    destination.value()->addImage(Image(gradient(16, 16)), {});
    // Lists the folder before finalize to prove that the encoder's file already exists. Without
    // that, finding no held descriptor below would mean nothing.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        written.push_back(entry.path().filename().string());
    ASSERT_EQ(written.size(), 1u) << "the encoder's file is not there";

    const std::vector<std::string> held = descriptorsAStartedProgramHoldsUnder(folder.path().string());
    // The streamed text is evaluated only when the expectation fails, so front() isn't called on
    // an empty list.
    EXPECT_TRUE(held.empty()) << "the started program holds " << held.front();
    // The destination stays open while the other program is started and must still be able to
    // finish its file afterwards.
    EXPECT_TRUE(destination.value()->finalize().ok());
}

// --- Hostile files -------------------------------------------------------------------------

TEST(ImageFileTest, SourcesRefuseHostileFiles) {
    TemporaryDirectory folder;
    const std::string heic = folder.file("good.heic");
    {
        auto destination = ImageDestination::create(heic, "public.heic", 1);
        ASSERT_TRUE(destination.ok());
        destination.value()->addImage(Image(gradient(32, 32)), describedProperties(1));
        ASSERT_TRUE(destination.value()->finalize().ok());
    }
    const std::vector<uint8_t> good = readFile(heic);
    const std::string png = folder.file("good.png");
    {
        auto destination = ImageDestination::create(png, "public.png", 1);
        ASSERT_TRUE(destination.ok());
        destination.value()->addImage(Image(gradient(8, 8)), {});
        ASSERT_TRUE(destination.value()->finalize().ok());
    }
    // Starts from a real PNG and changes only the size fields. The signature takes 8 bytes, the
    // chunk length and name another 8, so the width is at 16 and the height at 20; 0xEA60 is
    // 60000.
    std::vector<uint8_t> hugePng = readFile(png);
    // IHDR width and height: 60000 x 60000.
    for (size_t at : {size_t(16), size_t(20)}) {
        hugePng[at] = 0;
        hugePng[at + 1] = 0;
        hugePng[at + 2] = 0xEA;
        hugePng[at + 3] = 0x60;
    }
    // A bare JPEG: start marker, one frame header claiming 60000 x 60000 with a single component,
    // and the end marker. It contains no picture data, so the declared size is all a reader has to
    // go by.
    const std::vector<uint8_t> hugeJpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0xEA, 0x60, 0xEA, 0x60, 1, 1, 0x11, 0,
                                           0xFF, 0xD9};
    auto withIspe = [&](uint32_t width, uint32_t height) {
        std::vector<uint8_t> bytes = good;
        const auto at = size_t(std::search(bytes.begin(), bytes.end(), "ispe", "ispe" + 4) - bytes.begin()) + 8;
        for (int i = 0; i < 4; ++i) {
            // Both sizes are big-endian, with the height four bytes after the width: 60000 is
            // written as 0, 0, 0xEA, 0x60.
            bytes[at + size_t(i)] = uint8_t(width >> (24 - 8 * i));
            bytes[at + 4 + size_t(i)] = uint8_t(height >> (24 - 8 * i));
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"truncated HEIC", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 3))},
        {"HEIC with a huge declared size", withIspe(60000, 60000)},
        {"HEIC with a larger declared size than coded", withIspe(8000, 8000)},
        {"ftyp and nothing else", std::vector<uint8_t>(good.begin(), good.begin() + 24)},
        {"PNG with a huge header", hugePng},
        {"JPEG with a huge frame", hugeJpeg},
        {"unknown bytes", std::vector<uint8_t>(100, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("hostile.bin");
        writeFile(path, c.bytes);
        auto source = ImageSource::open(path);
        // Refusal may come at open or, for damage that shows up later, at imageAtIndex. Either is
        // accepted, so the table doesn't tie a case to one of the two.
        if (!source.ok())
            continue;  // refused at once
        // Whatever opened must refuse or decode a bounded picture.
        for (int index = 0; index < source.value()->count(); ++index) {
            auto image = source.value()->imageAtIndex(index);
            if (image.ok()) {
                // Widening to 64 bits before multiplying keeps the check honest: 60000 * 60000 is
                // 3.6 billion, more than a 32-bit int can hold.
                EXPECT_LE(uint64_t(image.value().width()) * image.value().height(), ImageSource::kMaxPixels);
            }
        }
    }
    EXPECT_FALSE(ImageSource::open(folder.file("missing.heic")).ok());
}

// A HEIC cut anywhere in its first few kilobytes (a copy that stopped short)
// gives an error or what survives, never a crash.
TEST(ImageFileTest, EveryCutOfAHeicIsRefusedOrRead) {
    TemporaryDirectory folder;
    const std::string heic = folder.file("pair.heic");
    {
        auto destination = ImageDestination::create(heic, "public.heic", 2);
        ASSERT_TRUE(destination.ok());
        destination.value()->addImage(Image(gradient(32, 32)), describedProperties(1));
        // Two pictures give the container more structure to cut through than one would.
        destination.value()->addImage(Image(gradient(32, 32)), describedProperties(1));
        ASSERT_TRUE(destination.value()->finalize().ok());
    }
    const std::vector<uint8_t> whole = readFile(heic);
    const std::string path = folder.file("cut.heic");
    int opened = 0;
    // Every length is tried, starting with the empty file. The cap bounds the run time, as each
    // pass writes a file and opens it.
    for (size_t length = 0; length < std::min<size_t>(whole.size(), 4096); ++length) {
        writeFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(length)));
        auto source = ImageSource::open(path);
        if (!source.ok()) {
            // The file exists and can be read, so a cut must be reported as bad input and not as
            // an Io error.
            EXPECT_EQ(source.error().kind, ErrorKind::InvalidInput) << length << ": " << source.error().description;
            continue;
        }
        ++opened;
        // Opening reads the structure, while a missing piece of picture data may not be noticed
        // until decoding. Each picture of an opened file is therefore asked for, and both outcomes
        // are accepted.
        for (int index = 0; index < source.value()->count(); ++index)
            (void)source.value()->imageAtIndex(index);
    }
    // At least one cut must have been refused. Otherwise the loop would also pass with a source
    // that opens anything.
    EXPECT_LT(opened, int(std::min<size_t>(whole.size(), 4096))) << "short files are refused";
    // The complete file opens, so the refusals above come from the cuts and not from the way it
    // was written.
    EXPECT_TRUE(ImageSource::open(heic).ok());
}

}  // namespace
}  // namespace lumo::test
