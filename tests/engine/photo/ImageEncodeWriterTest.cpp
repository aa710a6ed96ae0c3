// The stereo photo writer: every entry point writes a HEIC whose stereo
// pair, camera metadata, Exif and eye pictures agree, read back with libheif.

#include "engine/photo/ImageEncodeTestSupport.h"
#include "stage/MetalHandle.h"
#include "facade/SpatialEngineError.h"
#include "image/ImageSource.h"
#include "support/StillImageProbe.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumo::test {
namespace {

// Drives ImageEncode from synthetic eye pictures to a finished stereo HEIC, then reads the file
// back with probeHeif or the engine's ImageSource, or examines the error the completion received.
// The write helper picks an entry point and runs it through runPhotoOperation, which expects the
// completion to run before the call returns, so a test can open the file straight away.
// cameraPhoto, calibration and cameraFrames build inputs that call for no zoom, so the written
// pictures can be compared directly with eyeBgra. Where a shift or an enlargement is tested,
// coordinateBgra takes the place of an eye picture, because its colours tell where a pixel came
// from. The tests share only these builders and constants, and the files they produce go to a
// TemporaryDirectory of their own.
constexpr int kWidth = 96;
// Width and height differ, so exchanged dimensions show up in the size checks. coordinateBgra
// limits both: 2 * x and 3 * y must fit in a byte, which holds up to a width of 128 and a height
// of 86.
constexpr int kHeight = 64;
// Lowest accepted likeness in decibels, where higher means closer. HEIC compression is lossy here,
// so written pictures are compared by PSNR and not byte for byte.
constexpr double kMatchPsnr = 30;

// Unset takes the zero value, so a value-initialised WriterCase names no entry point. write then
// calls nothing and returns no error, and such a case would fail only when its file is probed.
enum class EntryPoint { Unset = 0, UltraWidePhotos, TelephotoPhotos, UltraWideBuffers, LeftRightBuffers };

// One row of the parameterised test. The name becomes part of the gtest test name, so it must be
// unique and hold only letters, digits and underscores.
struct WriterCase {
    const char* name;
    EntryPoint entry;
    // Goes into the setting's inverse field. When true, the left slot must show the right camera's
    // picture and the right slot the left's, while the group and the camera positions stay as they
    // were.
    bool inverse;
};

// Photos as the camera hands them over: the ultra-wide one with its
// clean-aperture region, both with Exif.
Image cameraPhoto(StereoView eye, const char* lens) {
    // The picture is the same one eyeBgra gives the tests later, so a written slot can be matched
    // to the eye that went in.
    Image photo(bufferFromBgra(eyeBgra(eye, kWidth, kHeight), kWidth, kHeight));
    // LensModel differs per photo, which lets a test tell whose Exif ended up in which slot.
    // ISOSpeed is there to be dropped: KeepsTheListedExifEntriesOfEachPhoto checks that it does
    // not reach the file.
    photo.properties().exif = ExifDictionary{{"FNumber", 1.8},
                                             {"LensModel", std::string(lens)},
                                             {"FocalLenIn35mmFilm", 26.0},
                                             {"ISOSpeed", 100.0}};
    // Added whichever lens is named. With a width of 1.0 the ultra-wide entry point accepts the
    // photo and leaves its framing alone; with no region, or a width of zero or less, it reports
    // error 990.
    photo.properties().regions.push_back(ImageRegion{"CleanAperture", 0, 0, 1.0, 1.0});
    return photo;
}

// Calibration with a focal length of 2000 on both axes and the principal point in the middle of
// the picture. Indices go column first, so the centre sits at (2, 0) and (2, 1). Reference
// dimensions are left unset, and calibrationImage then returns its picture unchanged; tests that
// need an alignment or a zoom add the dimensions and a distortion centre themselves.
CameraCalibrationData calibration() {
    CameraCalibrationData data;
    data.intrinsicMatrix.at(0, 0) = 2000;
    data.intrinsicMatrix.at(1, 1) = 2000;
    data.intrinsicMatrix.at(2, 0) = kWidth / 2.0f;
    data.intrinsicMatrix.at(2, 1) = kHeight / 2.0f;
    return data;
}

// Camera frames with equal intrinsics, so the frame stage does not zoom.
std::pair<SampleBufferRef, SampleBufferRef> cameraFrames() {
    // A new camera for each call makes this its first pair, to match the frame 0 that eyeBgra
    // renders for comparison.
    SyntheticStereoCamera camera(kWidth, kHeight, 30);
    auto [left, right] = camera.nextPair();
    // The braced list copies the two references, not the frames, so attachments set through the
    // loop variable are also seen through the left and right returned below.
    for (const auto& frame : {left, right}) {
        Matrix3x3 intrinsics;
        intrinsics.at(0, 0) = 2000;
        intrinsics.at(1, 1) = 2000;
        intrinsics.at(2, 0) = kWidth / 2.0f;
        intrinsics.at(2, 1) = kHeight / 2.0f;
        frame->imageBuffer()->attachments().intrinsicMatrix = intrinsics;
        frame->imageBuffer()->attachments().exif["FocalLenIn35mmFilm"] = 26;
    }
    return {left, right};
}

// Sends the left eye as the first picture and the right eye as the second, whichever entry point
// is chosen; the exchange of eyes is left to the setting. An empty result means that the operation
// reported no error.
std::optional<Error> write(ImageEncode& encode, EntryPoint entry, std::shared_ptr<ImageSetting> setting) {
    switch (entry) {
    case EntryPoint::UltraWidePhotos:
        return runPhotoOperation([&](ImageEncode::Completion done) {
            encode.creatDualWideHEICUltraWide(cameraPhoto(StereoView::Left, "ultra wide"),
                                              cameraPhoto(StereoView::Right, "wide"), setting, done);
        });
    case EntryPoint::TelephotoPhotos:
        return runPhotoOperation([&](ImageEncode::Completion done) {
            encode.creatDualHEICTelephoto(cameraPhoto(StereoView::Left, "tele"), calibration(),
                                          cameraPhoto(StereoView::Right, "wide"), calibration(), setting, done);
        });
    // The braces give left and right a scope of their own. Without them the later case labels
    // would jump over an initialised declaration, which C++ does not allow.
    case EntryPoint::UltraWideBuffers: {
        auto [left, right] = cameraFrames();
        return runPhotoOperation(
            [&](ImageEncode::Completion done) { encode.creatDualWideHEICUltraWide(left, right, setting, done); });
    }
    case EntryPoint::LeftRightBuffers: {
        auto [left, right] = cameraFrames();
        return runPhotoOperation(
            [&](ImageEncode::Completion done) { encode.encodeStereoImageWithLeftBuffer(left, right, setting, done); });
    }
    case EntryPoint::Unset:
        break;
    }
    return std::nullopt;
}

// gtest finds this by argument-dependent lookup when it prints a parameter, so it has to stay in
// the namespace of WriterCase. Without it gtest would fall back to dumping the bytes of the
// struct.
void PrintTo(const WriterCase& c, std::ostream* out) {
    *out << c.name;
}

class StereoWriterTest : public ::testing::TestWithParam<WriterCase> {};

// Runs once per case and expects the same structure from all of them; only the choice of eye
// picture depends on the case. Fatal assertions guard the counts and optionals that later lines
// index or dereference, and plain expectations cover the rest, so one run can show several
// mismatches.
TEST_P(StereoWriterTest, WritesAPairWhoseGroupAndPicturesAgree) {
    const WriterCase& c = GetParam();
    TemporaryDirectory folder;
    const std::string path = folder.file("pair.heic");
    // Declared before encode, and therefore destroyed after it.
    MetalHandle stage;
    ImageEncode encode(stage);
    const auto error = write(encode, c.entry, captureSetting(path, kWidth, kHeight, c.inverse));
    ASSERT_FALSE(error) << error->description;

    const HeifProbe probe = probeHeif(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_EQ(probe.brand, "heic");
    ASSERT_EQ(probe.images.size(), 2u);
    ASSERT_EQ(probe.groups.size(), 1u);
    ASSERT_EQ(probe.groups[0].type, "ster");
    ASSERT_EQ(probe.groups[0].entities.size(), 2u);
    // The group lists item ids, left eye first, and the pictures are looked up by those ids.
    // Taking images[0] and images[1] instead would not show that the group points at the right
    // items.
    const HeifImageProbe* left = probe.image(probe.groups[0].entities[0]);
    const HeifImageProbe* right = probe.image(probe.groups[0].entities[1]);
    ASSERT_TRUE(left && right);
    // The left eye is image 0 and the primary image.
    EXPECT_EQ(left->itemId, probe.images[0].itemId);
    EXPECT_EQ(probe.primaryItemId, left->itemId);

    // Row by row, with the focal lengths at elements 0 and 4 and the centre at elements 2 and 5.
    // The values are fixed: they follow neither the 96 x 64 picture nor the focal length of 2000
    // in the inputs.
    const std::array<double, 9> intrinsics = {2016, 0, 2016, 0, 2016, 1512, 0, 0, 1};
    const std::array<double, 9> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Slot {
        const HeifImageProbe* image;
        StereoView eye;
        int32_t positionX;
    };
    // Positions are in micrometres and belong to the slot, not to the picture in it. The left slot
    // is the origin and the right one lies 19240 along x, even when the eyes are exchanged.
    for (const Slot& slot : {Slot{left, StereoView::Left, 0}, Slot{right, StereoView::Right, 19240}}) {
        const HeifImageProbe* image = slot.image;
        const StereoView eye = slot.eye;
        const int32_t positionX = slot.positionX;
        SCOPED_TRACE(eye == StereoView::Left ? "left slot" : "right slot");
        EXPECT_EQ(image->width, kWidth);
        EXPECT_EQ(image->height, kHeight);
        ASSERT_TRUE(image->intrinsics);
        for (size_t i = 0; i < 9; ++i)
            EXPECT_NEAR((*image->intrinsics)[i], intrinsics[i], 1e-3) << "element " << i;
        ASSERT_TRUE(image->rotation);
        for (size_t i = 0; i < 9; ++i)
            EXPECT_NEAR((*image->rotation)[i], identity[i], 1e-6);
        ASSERT_TRUE(image->positionMicrometers);
        EXPECT_EQ(*image->positionMicrometers, (std::array<int32_t, 3>{positionX, 0, 0}));
        ASSERT_TRUE(image->exif);
        // The TIFF tags for make, model and software must carry appleMake, appleModel and version
        // from captureSetting, not something taken from the input photos.
        EXPECT_EQ(image->exif->textOf(0x010F), "Lumo");
        EXPECT_EQ(image->exif->textOf(0x0110), "StereoShooter");
        EXPECT_EQ(image->exif->textOf(0x0131), "1.0.0");
        EXPECT_EQ(image->exif->orientation, 1);
        EXPECT_TRUE(image->exif->hasExifDirectory);

        // The slot's picture is its eye's camera, or the other when the eyes are exchanged.
        const StereoView shown = c.inverse ? otherEye(eye) : eye;
        // identify names the eye, and the PSNR below then shows that the picture was neither
        // shifted, zoomed nor badly degraded, which naming the eye alone might miss.
        EXPECT_EQ(eyeOf(image->bgra, image->width, image->height), shown);
        EXPECT_GT(psnr(image->bgra, eyeBgra(shown, kWidth, kHeight), kWidth, kHeight), kMatchPsnr);
    }
}

std::string caseName(const ::testing::TestParamInfo<WriterCase>& info) {
    return info.param.name;
}

// Four entry points, each with the eyes in order and exchanged, make eight cases.
INSTANTIATE_TEST_SUITE_P(EveryEntryPoint, StereoWriterTest,
                         ::testing::Values(WriterCase{"UltraWidePhotos", EntryPoint::UltraWidePhotos, false},
                                           WriterCase{"UltraWidePhotosExchanged", EntryPoint::UltraWidePhotos, true},
                                           WriterCase{"TelephotoPhotos", EntryPoint::TelephotoPhotos, false},
                                           WriterCase{"TelephotoPhotosExchanged", EntryPoint::TelephotoPhotos, true},
                                           WriterCase{"UltraWideBuffers", EntryPoint::UltraWideBuffers, false},
                                           WriterCase{"UltraWideBuffersExchanged", EntryPoint::UltraWideBuffers, true},
                                           WriterCase{"LeftRightBuffers", EntryPoint::LeftRightBuffers, false},
                                           WriterCase{"LeftRightBuffersExchanged", EntryPoint::LeftRightBuffers, true}),
                         caseName);

// The values HEIF has no field for travel in the Exif maker note and come
// back through the engine's reader.
TEST(StereoWriterMetadataTest, KeepsBaselineDisparityAndMakerEntriesWhereOurReaderFindsThem) {
    TemporaryDirectory folder;
    const std::string path = folder.file("pair.heic");
    MetalHandle stage;
    ImageEncode encode(stage);
    auto setting = captureSetting(path, kWidth, kHeight, false);
    // Differs from the 200 that captureSetting fills in, so finding 321 in the file proves that
    // the value came from this setting.
    setting->horizontalDisparityAdjustment = 321;
    ASSERT_FALSE(write(encode, EntryPoint::LeftRightBuffers, setting));

    auto source = ImageSource::open(path);
    ASSERT_TRUE(source.ok());
    const auto& container = source.value()->containerProperties();
    ASSERT_EQ(container.groups.size(), 1u);
    EXPECT_EQ(container.groups[0].leftIndex, 0);
    EXPECT_EQ(container.groups[0].rightIndex, 1);
    // The group's own adjustment is expected to be -390 although the setting says 321. The
    // setting's value is the one read back from each image's properties below.
    EXPECT_EQ(container.groups[0].disparityAdjustment, -390);
    for (int index : {0, 1}) {
        auto properties = source.value()->propertiesAtIndex(index);
        ASSERT_TRUE(properties.ok());
        ASSERT_TRUE(properties.value().group);
        EXPECT_EQ(properties.value().group->eye, index == 0 ? StereoView::Left : StereoView::Right);
        // The same distance as the right slot's x position in
        // WritesAPairWhoseGroupAndPicturesAgree; a change to the baseline has to be made in both
        // tests.
        EXPECT_EQ(properties.value().group->baselineMicrometers, 19240);
        EXPECT_EQ(properties.value().group->disparityAdjustment, 321);
        EXPECT_EQ(properties.value().makerApple.at("54"), 5048);
        EXPECT_EQ(properties.value().makerApple.at("76"), 1);
    }
}

// The photo entry points keep each camera's lens data in its set.
TEST(StereoWriterMetadataTest, KeepsTheListedExifEntriesOfEachPhoto) {
    TemporaryDirectory folder;
    const std::string path = folder.file("pair.heic");
    MetalHandle stage;
    ImageEncode encode(stage);
    ASSERT_FALSE(write(encode, EntryPoint::TelephotoPhotos, captureSetting(path, kWidth, kHeight, false)));
    auto source = ImageSource::open(path);
    ASSERT_TRUE(source.ok());
    const auto left = source.value()->propertiesAtIndex(0).value();
    const auto right = source.value()->propertiesAtIndex(1).value();
    ASSERT_TRUE(left.exif && right.exif);
    // std::get throws if the entry has another type, so these lines check that text came back as
    // text and a number as a double, besides the values.
    EXPECT_EQ(std::get<std::string>(left.exif->at("LensModel")), "tele");
    EXPECT_EQ(std::get<std::string>(right.exif->at("LensModel")), "wide");
    EXPECT_DOUBLE_EQ(std::get<double>(left.exif->at("FNumber")), 1.8);
    // Entries outside the stereo photo's list are not kept.
    EXPECT_FALSE(left.exif->count("ISOSpeed"));
}

// Only the ultra-wide photo gets the faulty regions. The wide photo keeps the valid one from
// cameraPhoto, so the refusal must come from the first picture.
TEST(StereoWriterFailureTest, RefusesPhotosItCannotZoomAndWritesNothing) {
    TemporaryDirectory folder;
    MetalHandle stage;
    ImageEncode encode(stage);
    struct Case {
        const char* name;
        std::vector<ImageRegion> regions;
    };
    for (const Case& c : {Case{"no region", {}}, Case{"zero width", {ImageRegion{"CleanAperture", 0, 0, 0, 0}}},
                          Case{"negative width", {ImageRegion{"Other", 0, 0, -2, 1}}}}) {
        SCOPED_TRACE(c.name);
        // The path is the same in each round. Since no round may leave a file behind, the
        // existence check below cannot be upset by an earlier one.
        const std::string path = folder.file("pair.heic");
        Image ultraWide = cameraPhoto(StereoView::Left, "ultra wide");
        ultraWide.properties().regions = c.regions;
        const auto error = runPhotoOperation([&](ImageEncode::Completion done) {
            encode.creatDualWideHEICUltraWide(ultraWide, cameraPhoto(StereoView::Right, "wide"),
                                              captureSetting(path, kWidth, kHeight, false), done);
        });
        // errorCode turns a missing error into 0, so an operation that wrongly succeeds fails here
        // with a readable number.
        EXPECT_EQ(errorCode(error), 990);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// Calibrations without focal lengths must not divide by zero: the pair is
// written without a zoom.
TEST(StereoWriterFailureTest, WritesUnzoomedPairsWhenFocalLengthsAreMissing) {
    TemporaryDirectory folder;
    MetalHandle stage;
    ImageEncode encode(stage);
    const std::string telephotoPath = folder.file("telephoto.heic");
    const auto telephotoError = runPhotoOperation([&](ImageEncode::Completion done) {
        encode.creatDualHEICTelephoto(cameraPhoto(StereoView::Left, "tele"), CameraCalibrationData{},
                                      cameraPhoto(StereoView::Right, "wide"), CameraCalibrationData{},
                                      captureSetting(telephotoPath, kWidth, kHeight, false), done);
    });
    EXPECT_FALSE(telephotoError);

    auto [left, right] = cameraFrames();
    // Only the left frame loses its horizontal focal length while the right keeps 2000, so a ratio
    // of the two would contain a zero. The optional matrix may be dereferenced because
    // cameraFrames has filled it.
    left->imageBuffer()->attachments().intrinsicMatrix->at(0, 0) = 0;
    const std::string bufferPath = folder.file("buffers.heic");
    const auto bufferError = runPhotoOperation([&](ImageEncode::Completion done) {
        encode.creatDualWideHEICUltraWide(left, right, captureSetting(bufferPath, kWidth, kHeight, false), done);
    });
    EXPECT_FALSE(bufferError);

    for (const std::string& path : {telephotoPath, bufferPath}) {
        SCOPED_TRACE(path);
        const HeifProbe probe = probeHeif(path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        ASSERT_EQ(probe.images.size(), 2u);
        // The right picture must match the plain eye picture, which shows that the missing focal
        // lengths led to no zoom at all, not to a wrong one.
        EXPECT_GT(psnr(probe.images[1].bgra, eyeBgra(StereoView::Right, kWidth, kHeight), kWidth, kHeight),
                  kMatchPsnr);
    }
}

// A picture whose green is three times its row and blue twice its column.
std::vector<uint8_t> coordinateBgra() {
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = bgra.data() + (size_t(y) * kWidth + x) * 4;
            // Blue / 2 gives the column and green / 3 the row a pixel came from: blue 100 with
            // green 90 means column 50, row 30. The largest values are 190 and 189, so neither
            // wraps, and the gentle slopes survive interpolation and compression.
            p[0] = uint8_t(2 * x);
            p[1] = uint8_t(3 * y);
            p[2] = 100;
            p[3] = 255;
        }
    return bgra;
}

// The telephoto and wide lenses' distortion centres, not their principal
// points, align the two pictures vertically.
TEST(StereoWriterCalibrationTest, TelephotoAlignsTheWidePictureByTheLensDistortionCentres) {
    // Equal focal lengths: no zoom. Both principal points lie in the middle;
    // the wide lens's distortion centre lies 4 rows below it, which moves the
    // wide picture up by 4 rows.
    CameraCalibrationData telephoto = calibration();
    telephoto.intrinsicMatrixReferenceDimensions = Size{double(kWidth), double(kHeight)};
    telephoto.lensDistortionCenter = Point{kWidth / 2.0, kHeight / 2.0};
    // Copying the telephoto calibration leaves the distortion centre as the only difference, so a
    // vertical shift in the result can have no other cause.
    CameraCalibrationData wide = telephoto;
    wide.lensDistortionCenter = Point{kWidth / 2.0, kHeight / 2.0 + 4};

    TemporaryDirectory folder;
    const std::string path = folder.file("telephoto.heic");
    MetalHandle stage;
    ImageEncode encode(stage);
    Image widePhoto(bufferFromBgra(coordinateBgra(), kWidth, kHeight));
    // The coordinate picture takes over the Exif and region of an ordinary wide photo, so the two
    // inputs differ in kind only by their pixels.
    widePhoto.properties() = cameraPhoto(StereoView::Right, "wide").properties();
    const auto error = runPhotoOperation([&](ImageEncode::Completion done) {
        encode.creatDualHEICTelephoto(cameraPhoto(StereoView::Left, "tele"), telephoto, widePhoto, wide,
                                      captureSetting(path, kWidth, kHeight, false), done);
    });
    ASSERT_FALSE(error);
    const HeifProbe probe = probeHeif(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    ASSERT_EQ(probe.images.size(), 2u);
    const std::vector<uint8_t>& written = probe.images[1].bgra;
    ASSERT_EQ(written.size(), size_t(kWidth) * kHeight * 4);
    // The rows stop at 52 because output row y shows source row y + 4, and the last four rows
    // would have no source.
    for (int y : {8, 30, 52})
        for (int x : {10, 50, 80}) {
            const uint8_t* p = written.data() + (size_t(y) * kWidth + x) * 4;
            // At row 30 green should be 3 * 34 = 102. Without the shift it would be 90, well
            // outside the tolerance of 5, which is there for compression loss. Blue must stay at 2
            // * x, so a sideways shift fails too.
            EXPECT_NEAR(p[1], 3 * (y + 4), 5) << "row " << y << " column " << x;
            EXPECT_NEAR(p[0], 2 * x, 5) << "row " << y << " column " << x;
        }
}

TEST(StereoWriterCalibrationTest, CalibrationImageZoomsByTheLensDistortionCentre) {
    // Centre 8 rows below the middle of a 96 x 64 reference: s = (96 + 16) / 96.
    CameraCalibrationData data = calibration();
    data.intrinsicMatrixReferenceDimensions = Size{double(kWidth), double(kHeight)};
    data.lensDistortionCenter = Point{kWidth / 2.0, kHeight / 2.0 + 8};
    // 112 / 96, about 1.167: the 8 rows of offset count twice, and the sum is set against the
    // width, not the height.
    const double s = (kWidth + 16.0) / kWidth;
    const Image result =
        ImageEncode::calibrationImage(Image(bufferFromBgra(coordinateBgra(), kWidth, kHeight)), data);
    ASSERT_FALSE(result.isNull());
    ASSERT_EQ(result.width(), kWidth);
    ASSERT_EQ(result.height(), kHeight);
    // The centred columns of the enlarged picture and its lowest rows.
    const double cropX = kWidth * s / 2 - kWidth / 2.0;
    // The enlarged picture is about 112 x 74.7, and the result keeps 96 x 64 of it. Cropping takes
    // 8 columns off each side, but all of the surplus 10.7 rows off the top.
    const double cropY = kHeight * s - kHeight;
    const std::vector<uint8_t> bgra = bgraFromBuffer(*result.pixelBuffer());
    // (The last row reads past the picture's edge, beyond which is nothing.)
    for (int y : {0, 31, 60})
        for (int x : {0, 47, 95}) {
            const uint8_t* p = bgra.data() + (size_t(y) * kWidth + x) * 4;
            // Maps an output pixel back to its source, working with pixel centres, hence the 0.5
            // added and taken away. Column 0 gives (0.5 + 8) / 1.167 - 0.5, about 6.8, so blue
            // should be near 13.6. For row 0 the source row is about 9.1 and green about 27.
            EXPECT_NEAR(p[0], 2 * ((x + 0.5 + cropX) / s - 0.5), 2.5) << "row " << y << " column " << x;
            EXPECT_NEAR(p[1], 3 * ((y + 0.5 + cropY) / s - 0.5), 3.5) << "row " << y << " column " << x;
        }
    // Without reference dimensions there is nothing to go by: the picture as it is.
    const Image unchanged =
        ImageEncode::calibrationImage(Image(bufferFromBgra(coordinateBgra(), kWidth, kHeight)), calibration());
    // An exact comparison is possible because no file is written and nothing is resampled.
    EXPECT_EQ(bgraFromBuffer(*unchanged.pixelBuffer()), coordinateBgra());
}

TEST(StereoWriterFailureTest, ReportsAnUnwritableDestination) {
    MetalHandle stage;
    ImageEncode encode(stage);
    auto [left, right] = cameraFrames();
    const auto error = runPhotoOperation([&](ImageEncode::Completion done) {
        encode.encodeStereoImageWithLeftBuffer(left, right,
                                               captureSetting("/nonexistent-folder/pair.heic", kWidth, kHeight, false),
                                               done);
    });
    // Fatal, because the lines below dereference the error. Code 990 is also what a refused photo
    // gives, so the description is what tells the two failures apart.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 990);
    EXPECT_EQ(error->domain, kSpatialEngineErrorDomain);
    EXPECT_EQ(error->description, "CGImageDestinationCreateWithURL failed");
}

// Photos taken upside down (orientation 3) are turned upright before they
// are written, and the file says orientation 1.
TEST(StereoWriterOrientationTest, TurnsUpsideDownPhotosUpright) {
    TemporaryDirectory folder;
    const std::string path = folder.file("pair.heic");
    MetalHandle stage;
    ImageEncode encode(stage);
    auto upsideDown = [](StereoView eye) {
        std::vector<uint8_t> bgra = eyeBgra(eye, kWidth, kHeight);
        std::vector<uint8_t> turned(bgra.size());
        const size_t pixels = bgra.size() / 4;
        // Reversing the order of the pixels turns the picture by 180 degrees: pixel 0 takes pixel
        // 6143, the bottom right corner. Four bytes are copied at a time so that the channels
        // within a pixel keep their order.
        for (size_t i = 0; i < pixels; ++i)
            std::memcpy(turned.data() + i * 4, bgra.data() + (pixels - 1 - i) * 4, 4);
        // No region is attached here. The telephoto entry point works without one, unlike the
        // ultra-wide photo entry point.
        Image photo(bufferFromBgra(turned, kWidth, kHeight));
        photo.properties().orientation = 3;
        return photo;
    };
    const auto error = runPhotoOperation([&](ImageEncode::Completion done) {
        encode.creatDualHEICTelephoto(upsideDown(StereoView::Left), calibration(), upsideDown(StereoView::Right),
                                      calibration(), captureSetting(path, kWidth, kHeight, false), done);
    });
    ASSERT_FALSE(error);
    const HeifProbe probe = probeHeif(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    ASSERT_EQ(probe.images.size(), 2u);
    for (size_t slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        const StereoView eye = slot == 0 ? StereoView::Left : StereoView::Right;
        EXPECT_GT(psnr(probe.images[slot].bgra, eyeBgra(eye, kWidth, kHeight), kWidth, kHeight), kMatchPsnr);
        ASSERT_TRUE(probe.images[slot].exif);
        // The pixels are already upright, so a remaining orientation of 3 would make a reader turn
        // them upside down again.
        EXPECT_EQ(probe.images[slot].exif->orientation, 1);
    }
}

// Frames carry their orientation to the file: a reader shows them turned.
TEST(StereoWriterOrientationTest, BuffersKeepTheirOrientation) {
    TemporaryDirectory folder;
    const std::string path = folder.file("pair.heic");
    MetalHandle stage;
    ImageEncode encode(stage);
    auto [left, right] = cameraFrames();
    left->imageBuffer()->attachments().exif["Orientation"] = 6;
    right->imageBuffer()->attachments().exif["Orientation"] = 6;
    ASSERT_FALSE(runPhotoOperation([&](ImageEncode::Completion done) {
        encode.encodeStereoImageWithLeftBuffer(left, right, captureSetting(path, kWidth, kHeight, false), done);
    }));
    const HeifProbe probe = probeHeif(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    ASSERT_EQ(probe.images.size(), 2u);
    for (const HeifImageProbe& image : probe.images) {
        // Turned a quarter clockwise for display.
        EXPECT_EQ(image.width, kHeight);
        EXPECT_EQ(image.height, kWidth);
        ASSERT_TRUE(image.exif);
        EXPECT_EQ(image.exif->orientation, 6);
    }
    auto source = ImageSource::open(path);
    ASSERT_TRUE(source.ok());
    auto stored = source.value()->imageAtIndex(0);
    ASSERT_TRUE(stored.ok());
    // ImageSource hands back the stored pixels with the orientation beside them, so they are
    // compared with the unturned 96 x 64 eye picture.
    EXPECT_EQ(stored.value().orientation(), 6);
    EXPECT_GT(psnr(bgraFromBuffer(*stored.value().pixelBuffer()), eyeBgra(StereoView::Left, kWidth, kHeight), kWidth,
                   kHeight),
              kMatchPsnr);
}

// The setting's size crops each eye to its aspect around the centre.
TEST(StereoWriterSizeTest, CropsToTheSettingsAspect) {
    TemporaryDirectory folder;
    const std::string path = folder.file("pair.heic");
    MetalHandle stage;
    ImageEncode encode(stage);
    ASSERT_FALSE(write(encode, EntryPoint::TelephotoPhotos, captureSetting(path, 64, 64, false)));
    const HeifProbe probe = probeHeif(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    ASSERT_EQ(probe.images.size(), 2u);
    // The wide (right) picture follows the setting; the telephoto keeps its extent.
    EXPECT_EQ(probe.images[1].width, 64);
    EXPECT_EQ(probe.images[1].height, 64);
    // A square from a 96 x 64 picture keeps the full height and loses (96 - 64) / 2 = 16 columns
    // on each side, so the crop starts at column 16, row 0.
    const auto centre = cropBgra(eyeBgra(StereoView::Right, kWidth, kHeight), kWidth, 16, 0, 64, 64);
    EXPECT_GT(psnr(probe.images[1].bgra, centre, 64, 64), kMatchPsnr);
}

}  // namespace
}  // namespace lumo::test
