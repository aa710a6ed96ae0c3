/*
 * Checks the depth model wrapper from its input and output features, through the conversions
 * between images and tensors, to whole predictions on small ONNX models generated at test time.
 * The conversion tests call MLModel directly with hand-computed numbers, while the prediction
 * tests compare against a depth map worked out with OpenCV from the same pixels. Tests on the
 * DepthModelTest fixture share one generated model, stored both as a plain file and inside a model
 * directory. Tests that need a different or damaged model write it to a temporary directory of
 * their own.
 */
#include "model/DepthAnythingV2SmallF16.h"

#include "depth3d/support/DepthModelFiles.h"
#include "ml/MLDictionaryFeatureProvider.h"
#include "ml/MLModel.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

namespace lumo {
namespace {

constexpr int kWidth = DepthAnythingV2SmallF16Input::kWidth;
constexpr int kHeight = DepthAnythingV2SmallF16Input::kHeight;

// Members are in the memory order of a BGRA32 pixel, so that a whole pixel can be copied as four
// bytes. The brace lists in the tests read the same way: {0, 0, 255, 255} is opaque red.
struct Bgra {
    uint8_t b, g, r, a;
};

PixelBufferRef filledBuffer(int width, int height, Bgra colour) {
    PixelBufferRef buffer = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    for (int y = 0; y < height; ++y) {
        // Each row is looked up through row(), so the fill does not rely on one row starting where
        // the previous one ends.
        uint8_t* row = buffer->row(0, y);
        for (int x = 0; x < width; ++x)
            std::memcpy(row + x * 4, &colour, 4);
    }
    return buffer;
}

// Nothing is clipped, so the rectangle has to lie inside the buffer. The right and bottom edges
// are exclusive: Rect(7, 3, 1, 1) changes just the pixel at column 7, row 3.
void fillRect(PixelBuffer& buffer, cv::Rect rect, Bgra colour) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x)
            std::memcpy(buffer.row(0, y) + x * 4, &colour, 4);
    }
}

// What the generated model computes for `buffer`, mapped onto 0 to 1: the
// 3x3 mean of the luma (zero padding) plus the row gradient.
cv::Mat expectedDepth(const PixelBuffer& buffer) {
    cv::Mat luma(kHeight, kWidth, CV_32FC1);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* pixel = buffer.row(0, y) + x * 4;
            // Red is byte 2 and blue byte 0. White gives 0.299 + 0.587 + 0.114 = 1, pure red
            // 0.299.
            luma.at<float>(y, x) = (0.299f * pixel[2] + 0.587f * pixel[1] + 0.114f * pixel[0]) / 255.f;
        }
    }
    cv::Mat blurred;
    // This is a plain sum, divided by 9 below, with cells beyond the border counted as zero. A
    // corner of a white picture has four cells inside and so ends at 4/9, not 1.
    cv::boxFilter(luma, blurred, CV_32F, cv::Size(3, 3), cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
    blurred /= 9.f;
    for (int y = 0; y < kHeight; ++y)
        blurred.row(y) += test::kDepthModelRowStep * float(y);
    double minimum = 0;
    double maximum = 0;
    cv::minMaxLoc(blurred, &minimum, &maximum);
    // Even a black picture has a range to divide by, because the row gradient runs from 0 to 0.001
    // * (kHeight - 1).
    return (blurred - minimum) / (maximum - minimum);
}

class DepthModelTest : public ::testing::Test {
protected:
    // gtest calls this once, before the suite's first test. The directory must exist before the
    // model is written, and the model before it is copied.
    static void SetUpTestSuite() {
        s_directory = std::make_unique<test::TemporaryDirectory>();
        ASSERT_TRUE(test::writeDepthModel(s_directory->file("depth.onnx")));
        // A model directory as the download installs it.
        std::filesystem::create_directory(s_directory->path() / "DepthAnythingV2SmallF16.mlmodelc");
        // The copy has the same bytes under the file name MLModel::kModelFileName, so loading by
        // file and loading by directory can be held to the same result.
        std::filesystem::copy_file(s_directory->path() / "depth.onnx",
                                   s_directory->path() / "DepthAnythingV2SmallF16.mlmodelc" / MLModel::kModelFileName);
    }
    // Destroys the directory object right after the suite's last test, rather than with the other
    // statics at program exit.
    static void TearDownTestSuite() { s_directory.reset(); }

    static std::string modelPath() { return s_directory->file("depth.onnx"); }
    static std::string modelDirectory() { return s_directory->file("DepthAnythingV2SmallF16.mlmodelc"); }

    // ASSERT_TRUE needs a function returning void, so a failed load is recorded with EXPECT_TRUE
    // here.
    static DepthAnythingV2SmallF16 loadModel() {
        Result<DepthAnythingV2SmallF16> model = DepthAnythingV2SmallF16::create(modelDirectory());
        EXPECT_TRUE(model.ok()) << (model.ok() ? "" : model.error().description);
        return model.value();
    }

    // Static because gtest builds a new fixture object for each test, while the model files serve
    // them all.
    static std::unique_ptr<test::TemporaryDirectory> s_directory;
};

std::unique_ptr<test::TemporaryDirectory> DepthModelTest::s_directory;

TEST(DepthAnythingV2SmallF16InputTest, OffersOnlyTheImageFeature) {
    PixelBufferRef buffer = filledBuffer(kWidth, kHeight, {0, 0, 0, 255});
    const DepthAnythingV2SmallF16Input input(buffer);
    EXPECT_EQ(input.featureNames(), (std::set<std::string>{"image"}));
    const std::optional<MLFeatureValue> image = input.featureValueForName("image");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->type(), MLFeatureValue::Type::ImageBuffer);
    EXPECT_EQ(image->imageBufferValue(), buffer);
    // Near misses count as misses: "Image" differs in case and "image " by a trailing space.
    for (const char* other : {"depth", "Image", "", "image "}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(input.featureValueForName(other));
    }
}

TEST(DepthAnythingV2SmallF16OutputTest, BuiltFromADepthImageOffersDepth) {
    cv::Mat depth(4, 6, CV_32FC1, cv::Scalar(0.25f));
    const DepthAnythingV2SmallF16Output output(depth);
    EXPECT_EQ(output.featureNames(), (std::set<std::string>{"depth"}));
    // Equal data pointers show that the output shares the caller's pixels instead of copying them.
    EXPECT_EQ(output.depth().data, depth.data);
    EXPECT_FALSE(output.featureValueForName("image"));
}

TEST(DepthAnythingV2SmallF16InputTest, ImageFilesAreStretchedToTheModelSize) {
    test::TemporaryDirectory directory;
    // Left half red, right half blue, 200 x 100.
    cv::Mat picture(100, 200, CV_8UC3, cv::Scalar(0, 0, 255));
    // OpenCV colours are in B, G, R order, so this half is blue and the rest stays red.
    picture(cv::Rect(100, 0, 100, 100)).setTo(cv::Scalar(255, 0, 0));
    // PNG is lossless, which lets the checks below ask for exact colours.
    ASSERT_TRUE(cv::imwrite(directory.file("two.png"), picture));

    Result<DepthAnythingV2SmallF16Input> input = DepthAnythingV2SmallF16Input::fromImageFile(directory.file("two.png"));
    ASSERT_TRUE(input.ok()) << input.error().description;
    const PixelBufferRef& image = input.value().image();
    ASSERT_EQ(image->width(), kWidth);
    ASSERT_EQ(image->height(), kHeight);
    // Both samples lie 10 pixels in from an edge on the middle row, far from the colour boundary,
    // where scaling may mix red and blue.
    const uint8_t* left = image->row(0, kHeight / 2) + 10 * 4;
    const uint8_t* right = image->row(0, kHeight / 2) + (kWidth - 10) * 4;
    // The bytes are widened to int so that a failure prints numbers, not characters. Alpha must be
    // 255 although the picture has three channels.
    EXPECT_EQ((std::vector<int>{left[0], left[1], left[2], left[3]}), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ((std::vector<int>{right[0], right[1], right[2], right[3]}), (std::vector<int>{255, 0, 0, 255}));

    // A file that is no image leaves the input as it was.
    std::ofstream(directory.file("not.png")) << "not an image";
    // The failing call is made on a copy, so the buffer in the untouched original can be compared
    // with what the copy holds afterwards.
    DepthAnythingV2SmallF16Input kept = input.value();
    EXPECT_FALSE(kept.setImageFromFile(directory.file("not.png")).ok());
    EXPECT_EQ(kept.image(), image);
}

TEST(MLModelTensorTest, KnownPixelsGiveKnownNormalisedValuesInRgbOrder) {
    const MLModelDescription description = DepthAnythingV2SmallF16::modelDescription();
    ASSERT_EQ(description.imageInputs.size(), 1u);
    const MLImageInputDescription& input = description.imageInputs[0];
    PixelBufferRef buffer = filledBuffer(kWidth, kHeight, {0, 0, 0, 255});
    // Alpha is 0 while the colours are expected at full strength, so alpha must not scale them.
    fillRect(*buffer, cv::Rect(7, 3, 1, 1), {51, 102, 255, 0});  // B 0.2, G 0.4, R 1.0
    Result<cv::Mat> tensor = MLModel::imageTensor(input, *buffer);
    ASSERT_TRUE(tensor.ok()) << tensor.error().description;
    const cv::Mat& values = tensor.value();
    ASSERT_EQ(values.dims, 4);
    EXPECT_EQ((std::vector<int>{values.size[0], values.size[1], values.size[2], values.size[3]}),
              (std::vector<int>{1, 3, kHeight, kWidth}));
    auto at = [&](int channel, int y, int x) {
        // Values are stored one whole channel after another: at(1, 3, 7) reads element (kHeight +
        // 3) * kWidth + 7.
        return values.ptr<float>()[(size_t(channel) * kHeight + size_t(y)) * kWidth + size_t(x)];
    };
    // Each value is (byte / 255 - mean) / deviation with the channel's own constants. Red 255
    // gives about 2.249, green 102 gives -0.25 and blue 51 about -0.916, so swapped channels would
    // show.
    EXPECT_NEAR(at(0, 3, 7), (1.0f - 0.485f) / 0.229f, 1e-5);
    EXPECT_NEAR(at(1, 3, 7), (0.4f - 0.456f) / 0.224f, 1e-5);
    EXPECT_NEAR(at(2, 3, 7), (0.2f - 0.406f) / 0.225f, 1e-5);
    // Black elsewhere.
    EXPECT_NEAR(at(0, 0, 0), -0.485f / 0.229f, 1e-5);
    EXPECT_NEAR(at(2, kHeight - 1, kWidth - 1), -0.406f / 0.225f, 1e-5);

    // imageTensor does not rescale or convert: a buffer one column too narrow is refused, and so
    // is one of the right size in another pixel format.
    EXPECT_FALSE(MLModel::imageTensor(input, *filledBuffer(kWidth - 1, kHeight, {0, 0, 0, 255})).ok());
    EXPECT_FALSE(MLModel::imageTensor(input, *PixelBuffer::create(PixelFormat::YUV420BiPlanar8, kWidth, kHeight)).ok());
}

TEST(MLModelTensorTest, DepthIsMappedOntoZeroToOnePerImage) {
    const MLFloatImageOutputDescription depth{"depth", true};
    struct Case {
        const char* name;
        std::vector<float> values;
        std::vector<float> expected;
    };
    // In "spread" the minimum is 2 and the maximum 6, so 5 becomes (5 - 2) / 4 = 0.75. "constant"
    // has no range to divide by and must come out as zeros, not NaN.
    const std::vector<Case> cases = {
        {"spread", {2, 4, 6, 5}, {0, 0.5f, 1, 0.75f}},
        {"negative", {-1, 0, 1, 0}, {0, 0.5f, 1, 0.5f}},
        {"constant", {3, 3, 3, 3}, {0, 0, 0, 0}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The same four numbers are offered as [1, 2, 2] and as [1, 1, 2, 2], and both must give
        // the same 2 x 2 image.
        for (int rank : {3, 4}) {
            const std::vector<int> shape = rank == 3 ? std::vector<int>{1, 2, 2} : std::vector<int>{1, 1, 2, 2};
            // This Mat constructor wraps the vector's memory without copying it, hence the
            // const_cast. The row outlives the Mat.
            cv::Mat tensor(rank, shape.data(), CV_32F, const_cast<float*>(row.values.data()));
            Result<cv::Mat> image = MLModel::floatImage(depth, tensor);
            ASSERT_TRUE(image.ok()) << image.error().description;
            ASSERT_EQ(image.value().rows, 2);
            ASSERT_EQ(image.value().cols, 2);
            for (int index = 0; index < 4; ++index)
                EXPECT_NEAR(image.value().at<float>(index / 2, index % 2), row.expected[size_t(index)], 1e-6);
        }
    }
    // The dimensions before height and width have to be 1: neither a batch of two nor a second
    // channel is a single depth image.
    const int wrongShape[] = {2, 2, 2};
    EXPECT_FALSE(MLModel::floatImage(depth, cv::Mat(3, wrongShape, CV_32F, cv::Scalar(0))).ok());
    const int twoChannels[] = {1, 2, 2, 2};
    EXPECT_FALSE(MLModel::floatImage(depth, cv::Mat(4, twoChannels, CV_32F, cv::Scalar(0))).ok());
}

TEST_F(DepthModelTest, GeneratedModelGivesTheExpectedDepth) {
    PixelBufferRef buffer = filledBuffer(kWidth, kHeight, {0, 0, 0, 255});
    fillRect(*buffer, cv::Rect(300, 100, 120, 80), {255, 255, 255, 255});
    fillRect(*buffer, cv::Rect(40, 250, 60, 60), {0, 0, 255, 255});
    const cv::Mat expected = expectedDepth(*buffer);

    for (const std::string& path : {modelPath(), modelDirectory()}) {
        SCOPED_TRACE(path);
        Result<DepthAnythingV2SmallF16> model = DepthAnythingV2SmallF16::create(path);
        ASSERT_TRUE(model.ok()) << model.error().description;
        Result<DepthAnythingV2SmallF16Output> output = model.value().predict(DepthAnythingV2SmallF16Input(buffer));
        ASSERT_TRUE(output.ok()) << output.error().description;
        const cv::Mat depth = output.value().depth();
        ASSERT_EQ(depth.rows, kHeight);
        ASSERT_EQ(depth.cols, kWidth);
        // (300, 100) is the white rectangle's top left corner: four of its nine cells are white,
        // giving 4/9 + 0.001 * 100, about 0.544, before the mapping. (360, 140) and (70, 280) lie
        // inside the white and the red rectangle, and (200, 200) on the black ground.
        for (const cv::Point point : {cv::Point(0, 0), cv::Point(360, 140), cv::Point(300, 100), cv::Point(70, 280),
                                      cv::Point(517, 391), cv::Point(200, 200)}) {
            SCOPED_TRACE(::testing::Message() << "at " << point.x << "," << point.y);
            EXPECT_NEAR(depth.at<float>(point), expected.at<float>(point), 1e-4);
        }
        double minimum = 0;
        double maximum = 0;
        // The extremes are taken over the whole image, so this checks the mapping where the
        // sampled points do not reach.
        cv::minMaxLoc(depth, &minimum, &maximum);
        EXPECT_FLOAT_EQ(float(minimum), 0.f);
        EXPECT_FLOAT_EQ(float(maximum), 1.f);
    }
}

TEST_F(DepthModelTest, FourDimensionalDepthOutputReadsTheSame) {
    test::TemporaryDirectory directory;
    test::DepthModelOptions options;
    options.rank = 4;
    ASSERT_TRUE(test::writeDepthModel(directory.file("rank4.onnx"), options));
    Result<DepthAnythingV2SmallF16> rank4 = DepthAnythingV2SmallF16::create(directory.file("rank4.onnx"));
    ASSERT_TRUE(rank4.ok()) << rank4.error().description;
    PixelBufferRef buffer = filledBuffer(kWidth, kHeight, {0, 0, 0, 255});
    fillRect(*buffer, cv::Rect(10, 10, 50, 50), {0, 255, 0, 255});
    Result<DepthAnythingV2SmallF16Output> first = rank4.value().predict(buffer);
    Result<DepthAnythingV2SmallF16Output> second = loadModel().predict(buffer);
    ASSERT_TRUE(first.ok() && second.ok());
    // NORM_INF is the largest difference at a single pixel, so 0.0 asks for identical values. The
    // two models are generated with options that differ in rank alone.
    EXPECT_EQ(cv::norm(first.value().depth(), second.value().depth(), cv::NORM_INF), 0.0);
}

TEST_F(DepthModelTest, BatchGivesOneOutputPerInputInOrder) {
    const DepthAnythingV2SmallF16 model = loadModel();
    // The squares cover columns 40 to 69, 240 to 269 and 440 to 469. As the ranges do not overlap,
    // outputs in the wrong order would put the brightest pixel outside its range.
    const std::vector<int> squareX = {40, 240, 440};
    std::vector<DepthAnythingV2SmallF16Input> inputs;
    for (int x : squareX) {
        PixelBufferRef buffer = filledBuffer(kWidth, kHeight, {0, 0, 0, 255});
        fillRect(*buffer, cv::Rect(x, 10, 30, 30), {255, 255, 255, 255});
        inputs.emplace_back(buffer);
    }
    Result<std::vector<DepthAnythingV2SmallF16Output>> outputs = model.predictions(inputs, MLPredictionOptions{});
    ASSERT_TRUE(outputs.ok()) << outputs.error().description;
    ASSERT_EQ(outputs.value().size(), 3u);
    for (size_t index = 0; index < squareX.size(); ++index) {
        SCOPED_TRACE(index);
        // The square lifts its own top rows above the rows around it.
        const cv::Mat depth = outputs.value()[index].depth();
        // Row 20 crosses the squares, which cover rows 10 to 39. Within one row the gradient is
        // the same everywhere, so the square alone decides the maximum: the mean is 1 well inside
        // it and 0 on black.
        const cv::Mat topRow = depth.row(20);
        cv::Point brightest;
        cv::minMaxLoc(topRow, nullptr, nullptr, nullptr, &brightest);
        EXPECT_GE(brightest.x, squareX[index]);
        EXPECT_LT(brightest.x, squareX[index] + 30);
    }
}

TEST_F(DepthModelTest, AsynchronousFormsGiveTheSameResult) {
    PixelBufferRef buffer = filledBuffer(kWidth, kHeight, {10, 200, 30, 255});
    fillRect(*buffer, cv::Rect(100, 100, 40, 40), {250, 250, 250, 255});
    const DepthAnythingV2SmallF16 model = loadModel();
    Result<DepthAnythingV2SmallF16Output> direct = model.predict(buffer);
    ASSERT_TRUE(direct.ok());

    std::future<Result<DepthAnythingV2SmallF16>> loaded =
        DepthAnythingV2SmallF16::loadAsync(modelDirectory(), MLModelConfiguration{});
    Result<DepthAnythingV2SmallF16> asyncModel = loaded.get();
    ASSERT_TRUE(asyncModel.ok()) << asyncModel.error().description;
    Result<DepthAnythingV2SmallF16Output> predicted =
        asyncModel.value().predictAsync(DepthAnythingV2SmallF16Input(buffer), MLPredictionOptions{}).get();
    ASSERT_TRUE(predicted.ok()) << predicted.error().description;
    EXPECT_EQ(cv::norm(direct.value().depth(), predicted.value().depth(), cv::NORM_INF), 0.0);

    // The callback captures this promise by reference, and get() below waits for it, so the
    // promise stays in scope until the result is in. The missing file has to arrive as a failed
    // Result, and a second call would make set_value throw.
    std::promise<bool> called;
    DepthAnythingV2SmallF16::load(modelPath() + ".missing", MLModelConfiguration{},
                                  [&called](Result<DepthAnythingV2SmallF16> result) { called.set_value(result.ok()); });
    EXPECT_FALSE(called.get_future().get());
}

TEST_F(DepthModelTest, WrongInputsFailThePrediction) {
    const DepthAnythingV2SmallF16 model = loadModel();
    // Width and height are swapped, so the number of pixels is right and just the shape is wrong.
    EXPECT_FALSE(model.predict(filledBuffer(kHeight, kWidth, {0, 0, 0, 255})).ok());
    EXPECT_FALSE(model.predict(PixelBufferRef{}).ok());
}

TEST_F(DepthModelTest, BadModelsAreRefusedWithoutACrash) {
    test::TemporaryDirectory directory;
    std::ifstream original(modelPath(), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    // Keeps the first third of the model. The temporary stream is closed at the end of the
    // statement, so the file is complete before a model is loaded from it.
    std::ofstream(directory.file("truncated.onnx"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 3));
    std::string corrupt = bytes;
    // Flips bits in every seventh byte, starting with the first, and leaves the length as it was.
    for (size_t index = 0; index < corrupt.size(); index += 7)
        corrupt[index] = char(corrupt[index] ^ 0x5a);
    std::ofstream(directory.file("corrupt.onnx"), std::ios::binary).write(corrupt.data(), std::streamsize(corrupt.size()));
    // Opening the stream is enough to create the file, which stays at zero bytes.
    std::ofstream(directory.file("empty.onnx"), std::ios::binary);
    // This model and the next are well formed and differ from the expected one in a feature name,
    // so they must be refused for that name and not as unreadable files.
    test::DepthModelOptions otherInput;
    otherInput.inputName = "pixel_values";
    ASSERT_TRUE(test::writeDepthModel(directory.file("other-input.onnx"), otherInput));
    test::DepthModelOptions noDepth;
    noDepth.outputName = "predicted_depth";
    ASSERT_TRUE(test::writeDepthModel(directory.file("no-depth.onnx"), noDepth));

    struct Case {
        const char* file;
        ErrorKind kind;
        // A part of the description that must appear, which ties each refusal to its own cause and
        // leaves the rest of the wording free.
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {"truncated.onnx", ErrorKind::InvalidInput, "not a model"},
        {"corrupt.onnx", ErrorKind::InvalidInput, "not a model"},
        {"empty.onnx", ErrorKind::InvalidInput, "not a model"},
        {"other-input.onnx", ErrorKind::InvalidInput, "no input \"image\""},
        {"no-depth.onnx", ErrorKind::InvalidInput, "no output \"depth\""},
        {"missing.onnx", ErrorKind::Io, "No model file"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.file);
        Result<DepthAnythingV2SmallF16> model = DepthAnythingV2SmallF16::create(directory.file(row.file));
        // An unexpected success ends the test here, because the checks below read error().
        ASSERT_FALSE(model.ok());
        EXPECT_EQ(model.error().kind, row.kind);
        EXPECT_EQ(model.error().domain, MLModel::kErrorDomain);
        EXPECT_NE(model.error().description.find(row.mentions), std::string::npos) << model.error().description;
    }
}

TEST(DepthAnythingV2SmallF16OutputTest, AnOutputWithoutDepthGivesNoImage) {
    auto provider = std::make_shared<MLDictionaryFeatureProvider>(std::map<std::string, MLFeatureValue>{
        {"predicted_depth", MLFeatureValue::withFloatImage(cv::Mat(2, 2, CV_32FC1, cv::Scalar(1)))}});
    const DepthAnythingV2SmallF16Output output(provider);
    // The names are those of the provider, even when "depth" is not among them.
    EXPECT_EQ(output.featureNames(), (std::set<std::string>{"predicted_depth"}));
    // A missing depth shows as an empty Mat, so callers have to test empty() before reading
    // pixels.
    EXPECT_TRUE(output.depth().empty());
}

}  // namespace
}  // namespace lumo
