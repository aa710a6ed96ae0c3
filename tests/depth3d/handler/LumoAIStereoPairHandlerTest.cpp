/*
 * Drives the stereo pair handler from setup through model loading to a written HEIC file. A
 * handler needs its depth warp first, then a loaded model, and only then can it convert; the tests
 * check the error given when a step is skipped. Loads run on worker threads while the test thread
 * runs the Qt event loop, which lets the flag changes arrive. Log text captured from stdout shows
 * how many loads really ran when callers overlap. The model file is written once and shared by the
 * suite, while photos and outputs go to a directory of each test's own.
 */
#include "handler/LumoAIStereoPairHandler.h"

#include "depth3d/support/DepthModelFiles.h"
#include "support/StillImageProbe.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace lumo {
namespace {

// Runs `work` on a worker thread, as the callers do, while this (the GUI)
// thread runs its event loop, then lets the last posted changes arrive.
template <typename Work>
auto onWorker(Work work) {
    auto result = std::async(std::launch::async, std::move(work));
    // A zero wait only polls, so the loop keeps handing out events until the work ends. Blocking
    // in get() here would leave events posted to this thread undelivered meanwhile.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The work may post its last events just before it returns, after the loop above has made its
    // final pass. These rounds deliver them, so a test can read the flags straight afterwards.
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get();
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Moves on by one character, so overlapping matches count too: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class LumoAIStereoPairHandlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The directory has to outlive every test that loads from it, so it is held by the suite
        // and released in TearDownTestSuite, not by a single fixture object.
        s_models = std::make_unique<test::TemporaryDirectory>();
        ASSERT_TRUE(test::writeDepthModel(s_models->file("depth.onnx")));
    }
    static void TearDownTestSuite() { s_models.reset(); }

    static std::string modelPath() { return s_models->file("depth.onnx"); }

    std::string photoFile() {
        // cv::Mat takes rows before columns, so this is 160 wide and 120 high. The white square
        // gives the flat picture some edges.
        cv::Mat photo(120, 160, CV_8UC3, cv::Scalar(40, 80, 120));
        photo(cv::Rect(60, 40, 40, 40)).setTo(cv::Scalar(255, 255, 255));
        const std::string path = m_directory.file("photo.png");
        EXPECT_TRUE(cv::imwrite(path, photo));
        return path;
    }

    // The ASSERT returns from this helper alone, so a success passed in fails the test without
    // error() being read, and the calling test carries on.
    static void expectError(const Status& status, int64_t code, const std::string& text) {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().domain, LumoAIStereoPairHandler::kErrorDomain);
        EXPECT_EQ(status.error().code, code);
        EXPECT_EQ(status.error().description, text);
    }

    test::TemporaryDirectory m_directory;
    static std::unique_ptr<test::TemporaryDirectory> s_models;
};

std::unique_ptr<test::TemporaryDirectory> LumoAIStereoPairHandlerTest::s_models;

// The order of the steps is the point: each one removes the cause of the previous error. Without a
// warp, converting gives -1 and loading gives -4; with a warp but no model, converting gives -2;
// with both, an unreadable photo gives -3.
TEST_F(LumoAIStereoPairHandlerTest, ErrorCodesAndTexts) {
    LumoAIStereoPairHandler handler;
    const std::string photo = photoFile();
    const std::string output = m_directory.file("out.heic");

    Result<std::string> noWarp = handler.convertImage(photo, output);
    // expectError takes a Status, so the error is carried over from the Result. An unexpected
    // success becomes an ok Status, which the helper then reports as a failure.
    expectError(noWarp.ok() ? Status() : Status(noWarp.error()), -1, "DepthWarp 未初始化");

    ::testing::internal::CaptureStdout();
    Status noWarpLoad = onWorker([&] { return handler.loadRelatedModelsIfNeeded(modelPath()); });
    const std::string log = ::testing::internal::GetCapturedStdout();
    expectError(noWarpLoad, -4, "DepthWarp 未初始化");
    EXPECT_NE(log.find("\"从Optional(file://" + modelPath() + ")加载模型失败: DepthWarp 未初始化\""), std::string::npos)
        << log;
    EXPECT_FALSE(handler.isModelLoaded());
    EXPECT_FALSE(handler.isModelLoading());

    // A null queue is accepted, so tests that don't care about the queue pass nullptr.
    ASSERT_TRUE(handler.setUpDepthWarp(nullptr).ok());
    Result<std::string> notLoaded = handler.convertImage(photo, output);
    expectError(notLoaded.ok() ? Status() : Status(notLoaded.error()), -2, "模型未加载");
    Result<std::string> notLoadedBuffer =
        handler.convertPixelBuffer(PixelBuffer::create(PixelFormat::BGRA32, 8, 8), output);
    expectError(notLoadedBuffer.ok() ? Status() : Status(notLoadedBuffer.error()), -2, "模型未加载");

    ASSERT_TRUE(onWorker([&] { return handler.loadRelatedModelsIfNeeded(modelPath()); }).ok());
    Result<std::string> missing = handler.convertImage(m_directory.file("missing.png"), output);
    expectError(missing.ok() ? Status() : Status(missing.error()), -3, "无法获取图片Data数据");
    // Checked after all the refused conversions, which share this output path: none of them may
    // leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(LumoAIStereoPairHandlerTest, SecondSetUpKeepsTheFirstWarp) {
    LumoAIStereoPairHandler handler;
    auto queue = std::make_shared<CommandQueue>("first");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(handler.setUpDepthWarp(queue).ok());
    const std::shared_ptr<DepthWarp> first = handler.depthWrap();
    // The second call still reports success although its queue is ignored; the checks below find
    // the same warp object, still holding the first queue.
    ASSERT_TRUE(handler.setUpDepthWarp(std::make_shared<CommandQueue>("second")).ok());
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(handler.depthWrap(), first);
    EXPECT_EQ(handler.depthWrap()->commandQueue(), queue);
    // Compares the complete output, so any further line printed to stdout during the two calls
    // would fail this.
    EXPECT_EQ(log, "\"DepthWarp 初始化成功\"\n\"DepthWarp 已初始化\"\n");
}

TEST_F(LumoAIStereoPairHandlerTest, FlagsMoveFalseTrueFalseWithLoadedBeforeLoadingClears) {
    LumoAIStereoPairHandler handler;
    std::vector<std::pair<bool, bool>> seen;
    bool onGuiThread = true;
    // Takes both flags at the moment either one changes, which exposes the order of the changes.
    // Connected without a context object, the lambda runs in the thread that emits the signal, so
    // the thread check tells where the handler emits.
    auto record = [&] {
        seen.emplace_back(handler.isModelLoaded(), handler.isModelLoading());
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    QObject::connect(&handler, &LumoAIStereoPairHandler::isModelLoadedChanged, record);
    QObject::connect(&handler, &LumoAIStereoPairHandler::isModelLoadingChanged, record);
    ASSERT_TRUE(handler.setUpDepthWarp(nullptr).ok());
    ASSERT_TRUE(onWorker([&] { return handler.loadRelatedModelsIfNeeded(modelPath()); }).ok());
    EXPECT_TRUE(onGuiThread);
    // Loading goes up, then loaded goes up while loading is still set, then loading drops. An
    // observer therefore never sees both flags false between the start and the end of a successful
    // load.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, true}, {true, true}, {true, false}}));
    // Loaded: the next call returns at once and changes nothing.
    ASSERT_TRUE(onWorker([&] { return handler.loadRelatedModelsIfNeeded(modelPath()); }).ok());
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(LumoAIStereoPairHandlerTest, TenConcurrentCallersShareOneLoad) {
    LumoAIStereoPairHandler handler;
    ASSERT_TRUE(handler.setUpDepthWarp(nullptr).ok());
    ::testing::internal::CaptureStdout();
    const std::vector<bool> outcomes = onWorker([&] {
        std::vector<std::future<Status>> callers;
        // The calls start from inside the worker so that the GUI thread stays free to run events
        // while they wait. Every future is collected before the lambda returns, so the captured
        // references remain valid.
        for (int index = 0; index < 10; ++index)
            callers.push_back(std::async(std::launch::async, [&] { return handler.loadRelatedModelsIfNeeded(modelPath()); }));
        std::vector<bool> results;
        for (auto& caller : callers)
            results.push_back(caller.get().ok());
        return results;
    });
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(outcomes, std::vector<bool>(10, true));
    // One line holds whatever the timing: a caller either joins the running load or arrives after
    // it and finds the model already loaded.
    EXPECT_EQ(occurrences(log, "Loading model..."), 1u) << log;
    EXPECT_TRUE(handler.isModelLoaded());
    EXPECT_FALSE(handler.isModelLoading());
}

TEST_F(LumoAIStereoPairHandlerTest, FailedLoadReachesEveryWaiterAndTheNextCallLoadsAgain) {
    LumoAIStereoPairHandler handler;
    ASSERT_TRUE(handler.setUpDepthWarp(nullptr).ok());
    // A model without the "depth" output: read in full, then refused.
    const std::string broken = m_directory.file("no-depth.onnx");
    test::DepthModelOptions noDepth;
    noDepth.outputName = "predicted_depth";
    ASSERT_TRUE(test::writeDepthModel(broken, noDepth));
    ::testing::internal::CaptureStdout();
    const std::vector<bool> outcomes = onWorker([&] {
        std::vector<std::future<Status>> callers;
        for (int index = 0; index < 5; ++index)
            callers.push_back(std::async(std::launch::async, [&] { return handler.loadRelatedModelsIfNeeded(broken); }));
        std::vector<bool> results;
        for (auto& caller : callers)
            results.push_back(caller.get().ok());
        return results;
    });
    const std::string log = ::testing::internal::GetCapturedStdout();
    // Callers that joined a running load got its failure; a caller that came
    // after it ended loaded again (and failed again).
    EXPECT_EQ(outcomes, std::vector<bool>(5, false));
    // The number of loads depends on timing. If three callers share the first load and two arrive
    // later and share another, there are two loads and must be two failure lines; five separate
    // loads are allowed as well.
    const size_t loads = occurrences(log, "Loading model...");
    EXPECT_GE(loads, 1u);
    EXPECT_LE(loads, 5u);
    EXPECT_EQ(occurrences(log, "加载模型失败"), loads) << log;
    EXPECT_FALSE(handler.isModelLoaded());
    EXPECT_FALSE(handler.isModelLoading());

    // The same handler is used again, which shows that a failed load leaves nothing behind that
    // blocks a later good one.
    ASSERT_TRUE(onWorker([&] { return handler.loadRelatedModelsIfNeeded(modelPath()); }).ok());
    EXPECT_TRUE(handler.isModelLoaded());
}

TEST_F(LumoAIStereoPairHandlerTest, ConvertsAPhotoFileToAStereoHeic) {
    LumoAIStereoPairHandler handler;
    ASSERT_TRUE(handler.setUpDepthWarp(nullptr).ok());
    ASSERT_TRUE(onWorker([&] { return handler.loadRelatedModelsIfNeeded(modelPath()); }).ok());
    const std::string output = m_directory.file("stereo.heic");
    Result<std::string> written = onWorker([&] { return handler.convertImage(photoFile(), output); });
    ASSERT_TRUE(written.ok()) << written.error().description;
    const test::HeifProbe probe = test::probeHeif(output, false);
    ASSERT_TRUE(probe.ok()) << probe.error;
    // The stereo file holds two images; the first is checked to have the 160 by 120 size of the
    // source photo.
    ASSERT_EQ(probe.images.size(), 2u);
    EXPECT_EQ(probe.images[0].width, 160);
    EXPECT_EQ(probe.images[0].height, 120);

    // Bytes that are no picture: an error and no file.
    const std::string text = "not a picture";
    // The span only points at the bytes of the string, so the string has to stay alive during the
    // call.
    Result<std::string> undecodable = handler.convertImageData(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        m_directory.file("none.heic"));
    ASSERT_FALSE(undecodable.ok());
    EXPECT_FALSE(std::filesystem::exists(m_directory.file("none.heic")));
}

}  // namespace
}  // namespace lumo
