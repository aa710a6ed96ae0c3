/*
 * Tests the path from a photo to a stereo HEIC on disk, using a small generated depth model. The
 * fixture writes that model once for the suite, and `loadedWarp` hands a test a warp that has
 * reached the ready state, which `process` needs for an encoded photo. Written files are read back
 * in two ways: by a probe that exposes the boxes and pixels, and by the application's own image
 * source. The remaining tests cover failures, default output names, and the order of load, cancel
 * and reload.
 */
#include "warp/DepthWarp.h"

#include "depth3d/support/DepthModelFiles.h"
#include "image/ImageDestination.h"
#include "image/ImageSource.h"
#include "support/StillImageProbe.h"
#include "support/TemporaryDirectory.h"
#include "warp/StereoHeicWriter.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>

namespace lumo {
namespace {

// Binary mode and stream-buffer iterators keep each byte as it is, with no newline translation or
// skipped whitespace. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A grey photo with a white square (nearer, to the generated model).
cv::Mat squarePhoto(int width, int height) {
    cv::Mat photo(height, width, CV_8UC3, cv::Scalar(60, 60, 60));
    // A quarter of the shorter side: for 480 x 320 that is 80, covering columns 200 to 279 and
    // rows 120 to 199. The middle row thus crosses the square, which the centroid checks rely on.
    const int side = std::min(width, height) / 4;
    photo(cv::Rect(width / 2 - side / 2, height / 2 - side / 2, side, side)).setTo(cv::Scalar(255, 255, 255));
    return photo;
}

// The column where a row of a decoded view crosses from dark to light.
double risingEdge(const test::HeifImageProbe& image, int y, int from, int to) {
    const uint8_t* row = image.bgra.data() + size_t(y) * size_t(image.width) * 4;
    for (int x = from; x < to; ++x) {
        const double a = row[x * 4 + 1];
        const double b = row[(x + 1) * 4 + 1];
        if (a < 128 && b >= 128)
            return x + (128 - a) / (b - a);
    }
    return -1;
}

double whiteCentroid(const test::HeifImageProbe& image, int y) {
    const uint8_t* row = image.bgra.data() + size_t(y) * size_t(image.width) * 4;
    double sum = 0;
    double count = 0;
    for (int x = 0; x < image.width; ++x) {
        // A hard threshold rather than a weight: the grey background of about 60, with its
        // compression noise, would otherwise pull the centroid towards the middle of the picture.
        const double weight = row[x * 4 + 1] > 200 ? 1 : 0;
        sum += weight * x;
        count += weight;
    }
    return count > 0 ? sum / count : -1;
}

// What every stereo HEIC of the warp holds, read with libheif.
void expectStereoPair(const test::HeifProbe& probe, int width, int height) {
    ASSERT_TRUE(probe.ok()) << probe.error;
    ASSERT_EQ(probe.images.size(), 2u);
    for (const test::HeifImageProbe& image : probe.images) {
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        ASSERT_TRUE(image.intrinsics);
        // A 3 x 3 matrix row by row, with focal length 2016 and centre (2016, 1512). The same
        // numbers are expected for 480 x 320 and 640 x 96, so they are not scaled to the photo.
        const std::array<double, 9> expected{2016, 0, 2016, 0, 2016, 1512, 0, 0, 1};
        for (size_t index = 0; index < expected.size(); ++index)
            EXPECT_NEAR((*image.intrinsics)[index], expected[index], 1e-3) << "intrinsics " << index;
        // Four bytes per pixel without row padding, which is what the row arithmetic of
        // `risingEdge` and `whiteCentroid` above assumes.
        EXPECT_EQ(image.bgra.size(), size_t(width) * size_t(height) * 4);
    }
    EXPECT_EQ(probe.primaryItemId, probe.images[0].itemId);
    // The positions are optional, so their presence is asserted before they are dereferenced. The
    // first image sits at the origin and the second 19240 micrometres, or 19.24 mm, along x.
    ASSERT_TRUE(probe.images[0].positionMicrometers);
    ASSERT_TRUE(probe.images[1].positionMicrometers);
    EXPECT_EQ(*probe.images[0].positionMicrometers, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(*probe.images[1].positionMicrometers, (std::array<int32_t, 3>{19240, 0, 0}));
    ASSERT_EQ(probe.groups.size(), 1u);
    EXPECT_EQ(probe.groups[0].type, "ster");
    // The order of the ids matters: the left view comes first, and it is also the primary item.
    EXPECT_EQ(probe.groups[0].entities, (std::vector<uint32_t>{probe.images[0].itemId, probe.images[1].itemId}));
}

// Splits its state by lifetime: the model directory is static and shared by the suite, while the
// output directory is a plain member. As gtest builds a new fixture object for each test, outputs
// of one test do not show up in another, and `FailuresWriteNothing` can list its whole directory.
class DepthWarpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_models = std::make_unique<test::TemporaryDirectory>();
        ASSERT_TRUE(test::writeDepthModel(s_models->file("depth.onnx")));
    }
    // Releases the shared directory while the suite is being torn down instead of leaving it to
    // static destruction at exit.
    static void TearDownTestSuite() { s_models.reset(); }

    // Turns the asynchronous load into a blocking one. The callback goes in before `loadModel` so
    // that the result cannot be missed, and `get` then waits for the first reported state, which
    // must be Ready.
    static std::shared_ptr<DepthWarp> loadedWarp() {
        Result<std::shared_ptr<DepthWarp>> warp = DepthWarp::create(std::make_shared<CommandQueue>("test"));
        EXPECT_TRUE(warp.ok());
        std::promise<DepthWarp::State> loaded;
        warp.value()->setCallback([&loaded](const DepthWarp::State& state) { loaded.set_value(state); });
        warp.value()->loadModel(s_models->file("depth.onnx"));
        EXPECT_EQ(loaded.get_future().get().kind, DepthWarp::StateKind::Ready);
        // The callback refers to the local promise, so it has to be removed before this function
        // returns; a later state change would otherwise reach a destroyed object.
        warp.value()->setCallback({});
        return warp.value();
    }

    test::TemporaryDirectory m_directory;
    static std::unique_ptr<test::TemporaryDirectory> s_models;
};

// A static data member that is not inline needs this one definition outside the class.
std::unique_ptr<test::TemporaryDirectory> DepthWarpTest::s_models;

TEST_F(DepthWarpTest, JpegAndHeicPhotosBecomeStereoPairs) {
    const int width = 480;
    const int height = 320;
    const cv::Mat photo = squarePhoto(width, height);
    ASSERT_TRUE(cv::imwrite(m_directory.file("photo.jpg"), photo));
    {
        // The JPEG is written straight from the three-channel picture, but the HEIC destination
        // takes a BGRA buffer, so the photo is converted and copied row by row, whatever the
        // stride of either side.
        cv::Mat bgra;
        cv::cvtColor(photo, bgra, cv::COLOR_BGR2BGRA);
        PixelBufferRef buffer = PixelBuffer::create(PixelFormat::BGRA32, width, height);
        for (int y = 0; y < height; ++y)
            std::memcpy(buffer->row(0, y), bgra.ptr(y), size_t(width) * 4);
        auto destination = ImageDestination::create(m_directory.file("photo.heic"), "public.heic", 1);
        ASSERT_TRUE(destination.ok());
        destination.value()->addImage(Image(buffer), ImageProperties{});
        ASSERT_TRUE(destination.value()->finalize().ok());
    }

    std::shared_ptr<DepthWarp> warp = loadedWarp();
    for (const char* name : {"photo.jpg", "photo.heic"}) {
        SCOPED_TRACE(name);
        // The input's full name stays in the output name, giving `photo.jpg.stereo.heic` and
        // `photo.heic.stereo.heic`, so the second round does not overwrite the first.
        const std::string output = m_directory.file(std::string(name) + ".stereo.heic");
        Result<std::string> written = warp->process(fileBytes(m_directory.file(name)), output);
        ASSERT_TRUE(written.ok()) << written.error().description;
        EXPECT_EQ(written.value(), output);
        const test::HeifProbe probe = test::probeHeif(output);
        expectStereoPair(probe, width, height);
        // The white square is nearest: further right in the left view.
        const double left = whiteCentroid(probe.images[0], height / 2);
        const double right = whiteCentroid(probe.images[1], height / 2);
        // Depth 1 would part the views by 2 * 0.0275 * 480 = 26.4 pixels. The depth here comes
        // from the model and is not known exactly, so the check asks for the direction and a clear
        // distance.
        EXPECT_GT(left - right, 4.0) << "left " << left << ", right " << right;
    }
}

// What the application's own image source reads back from a written pair:
// the group of the container and, per view, what it says of itself.
TEST_F(DepthWarpTest, WrittenPairReadsBackThroughTheImageSource) {
    const int width = 240;
    const int height = 160;
    ASSERT_TRUE(cv::imwrite(m_directory.file("photo.jpg"), squarePhoto(width, height)));
    std::shared_ptr<DepthWarp> warp = loadedWarp();
    const std::string output = m_directory.file("pair.heic");
    Result<std::string> written = warp->process(fileBytes(m_directory.file("photo.jpg")), output);
    ASSERT_TRUE(written.ok()) << written.error().description;

    Result<std::unique_ptr<ImageSource>> source = ImageSource::open(output);
    ASSERT_TRUE(source.ok()) << source.error().description;
    ASSERT_EQ(source.value()->count(), 2);
    // Container level first: two images, the first of them primary, in a single stereo group whose
    // left and right indices follow the order of the file.
    const ImageContainerProperties& container = source.value()->containerProperties();
    EXPECT_EQ(container.primaryImage, 0);
    EXPECT_EQ(container.imageCount, 2);
    ASSERT_EQ(container.groups.size(), 1u);
    EXPECT_EQ(container.groups[0].type, ImageGroupType::StereoPair);
    EXPECT_EQ(container.groups[0].leftIndex, 0);
    EXPECT_EQ(container.groups[0].rightIndex, 1);
    EXPECT_EQ(container.groups[0].index, (std::vector<int64_t>{0, 1}));

    struct View {
        int index;
        StereoView eye;
    };
    // The views differ here just in index and eye; the size, the group and the camera model
    // checked below are the same for both.
    for (const View& view : {View{0, StereoView::Left}, View{1, StereoView::Right}}) {
        SCOPED_TRACE(view.index);
        Result<ImageProperties> properties = source.value()->propertiesAtIndex(view.index);
        ASSERT_TRUE(properties.ok()) << properties.error().description;
        const ImageProperties& image = properties.value();
        EXPECT_EQ(image.pixelWidth, width);
        EXPECT_EQ(image.pixelHeight, height);
        EXPECT_EQ(image.depth, 8);
        // Orientation 1 means the pixels are stored upright, so a reader has nothing to turn.
        EXPECT_EQ(image.effectiveOrientation(), 1);
        EXPECT_EQ(image.makerApple, (std::map<std::string, double>{{"25", 0}, {"54", 5048}, {"76", 1}}));
        ASSERT_TRUE(image.group);
        EXPECT_EQ(image.group->type, ImageGroupType::StereoPair);
        EXPECT_EQ(image.group->eye, view.eye);
        EXPECT_EQ(image.group->index, (std::vector<int64_t>{0, 1}));
        ASSERT_TRUE(image.heif);
        ASSERT_TRUE(image.heif->extrinsics);
        // The identity matrix: the two cameras look in the same direction and differ in position
        // alone.
        EXPECT_EQ(image.heif->extrinsics->rotation, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
        ASSERT_TRUE(image.heif->model);
        const std::array<double, 9> intrinsics{2016, 0, 2016, 0, 2016, 1512, 0, 0, 1};
        for (size_t at = 0; at < intrinsics.size(); ++at)
            EXPECT_NEAR(image.heif->model->intrinsics[at], intrinsics[at], 1e-3) << "intrinsics " << at;
        // The picture decodes at its size.
        Result<Image> picture = source.value()->imageAtIndex(view.index);
        ASSERT_TRUE(picture.ok()) << picture.error().description;
    }
    // The camera positions (0 and 19.24 mm), which libheif does not report,
    // straight from the boxes.
    const test::HeifProbe probe = test::probeHeif(output);
    ASSERT_TRUE(probe.ok()) << probe.error;
    ASSERT_EQ(probe.images.size(), 2u);
    // An optional is compared with a plain value here. An empty one is unequal to any array, so a
    // missing position fails the check without being dereferenced.
    EXPECT_EQ(probe.images[0].positionMicrometers, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(probe.images[1].positionMicrometers, (std::array<int32_t, 3>{19240, 0, 0}));
}

// Passes its own depth map to `process` instead of letting the model estimate one, which makes the
// expected shift exact enough to measure in the decoded file.
TEST_F(DepthWarpTest, RightViewIsDisplacedAgainstTheLeftByTwiceKcW) {
    // A vertical edge and a constant depth 0.5: each view moves it by
    // 0.0275 * 0.5 * 640 = 8.8 pixels, in opposite directions.
    const int width = 640;
    const int height = 96;
    PixelBufferRef photo = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = photo->row(0, y) + x * 4;
            // The edge lies between columns 319 and 320. Levels 20 and 235 average 127.5, so the
            // crossing of 128 falls almost exactly halfway, at 319.5.
            pixel[0] = pixel[1] = pixel[2] = x < 320 ? 20 : 235;
            pixel[3] = 255;
        }
    std::shared_ptr<DepthWarp> warp = loadedWarp();
    const std::string output = m_directory.file("edge.heic");
    Result<std::string> written = warp->process(photo, cv::Mat(height, width, CV_32FC1, cv::Scalar(0.5f)), output);
    ASSERT_TRUE(written.ok()) << written.error().description;
    const test::HeifProbe probe = test::probeHeif(output);
    expectStereoPair(probe, width, height);
    for (int y : {20, 48, 70}) {
        // The edge should appear near 328.3 on the left and 310.7 on the right, both well within
        // the searched columns 250 to 400.
        const double left = risingEdge(probe.images[0], y, 250, 400);
        const double right = risingEdge(probe.images[1], y, 250, 400);
        // Twice 8.8 is 17.6. The midpoint check after it adds that the views move equally far: if
        // one took the whole shift, the midpoint would be off by 8.8. The tolerance of 1.5 leaves
        // room for lossy coding.
        EXPECT_NEAR(left - right, 17.6, 1.5) << "row " << y;
        EXPECT_NEAR((left + right) / 2, 319.5, 1.5) << "row " << y;
    }
}

TEST_F(DepthWarpTest, FailuresWriteNothing) {
    Result<std::shared_ptr<DepthWarp>> unloaded = DepthWarp::create(nullptr);
    ASSERT_TRUE(unloaded.ok());
    // A valid photo, so the first failure can be put down to the missing model and the last one to
    // the output path.
    const std::vector<uint8_t> jpeg = [] {
        std::vector<uint8_t> bytes;
        cv::imencode(".jpg", squarePhoto(64, 48), bytes);
        return bytes;
    }();
    Result<std::string> notReady = unloaded.value()->process(jpeg, m_directory.file("not-ready.heic"));
    ASSERT_FALSE(notReady.ok());
    EXPECT_EQ(notReady.error().code, int64_t(DepthWarp::ErrorCode::ModelNotReady));

    std::shared_ptr<DepthWarp> warp = loadedWarp();
    const std::string text = "no picture here";
    Result<std::string> undecodable =
        warp->process(std::vector<uint8_t>(text.begin(), text.end()), m_directory.file("undecodable.heic"));
    ASSERT_FALSE(undecodable.ok());
    EXPECT_EQ(undecodable.error().code, int64_t(DepthWarp::ErrorCode::UndecodablePhoto));

    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // it is used. A regular file cannot act as a directory, so no output can be created below it.
    std::ofstream(m_directory.file("a-file")) << "x";
    Result<std::string> unwritable = warp->process(jpeg, m_directory.file("a-file") + "/out.heic");
    ASSERT_FALSE(unwritable.ok());
    EXPECT_EQ(unwritable.error().domain, StereoHeicWriter::kErrorDomain);
    EXPECT_EQ(unwritable.error().code, 0);
    EXPECT_EQ(unwritable.error().description, "Failed to create image destination");

    // Lists what remains after the three attempts. Just the file made by the test itself may be
    // there: a failed `process` must not leave an empty or partial output.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_directory.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a-file"});
}

TEST_F(DepthWarpTest, DefaultOutputNamesDoNotCollide) {
    // A set drops duplicates, so 20 names made in quick succession must leave 20 entries.
    std::set<std::string> names;
    for (int index = 0; index < 20; ++index) {
        const std::string name = StereoHeicWriter::defaultOutputURL();
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test.
        EXPECT_NE(std::filesystem::path(name).filename().string().rfind("image_", 0), std::string::npos);
        EXPECT_EQ(std::filesystem::path(name).extension(), ".heic");
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);
}

TEST_F(DepthWarpTest, ModelLoadsOnceAndAFailedLoadCanBeRetried) {
    Result<std::shared_ptr<DepthWarp>> warp = DepthWarp::create(nullptr);
    ASSERT_TRUE(warp.ok());
    std::promise<DepthWarp::State> failed;
    warp.value()->setCallback([&failed](const DepthWarp::State& state) { failed.set_value(state); });
    warp.value()->loadModel(m_directory.file("missing.onnx"));
    // Waits for the failure to be reported, so the cancel and the second load below come after the
    // first load has ended.
    const DepthWarp::State failure = failed.get_future().get();
    EXPECT_EQ(failure.kind, DepthWarp::StateKind::InitializationError);
    ASSERT_TRUE(failure.error);

    warp.value()->cancelModelLoading();
    std::promise<DepthWarp::State> loaded;
    int calls = 0;
    // Replaces the first callback before loading again, because its promise is already set and a
    // second `set_value` would throw. For the same reason this one sets its promise on the first
    // call alone; further calls just raise the count, which the last check compares with 1.
    warp.value()->setCallback([&](const DepthWarp::State& state) {
        if (++calls == 1)
            loaded.set_value(state);
    });
    warp.value()->loadModel(s_models->file("depth.onnx"));
    warp.value()->loadModel(s_models->file("depth.onnx"));  // started already: nothing
    EXPECT_EQ(loaded.get_future().get().kind, DepthWarp::StateKind::Ready);
    // The state that can be queried must agree with the one handed to the callback.
    EXPECT_EQ(warp.value()->state().kind, DepthWarp::StateKind::Ready);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace lumo
