// x265 lowers the priority of the pool threads it starts; an encoder opened
// while an EncoderThreadPriority::Keep lives leaves them where they were.

#include "codec/CompressionSession.h"
#include "codec/EncoderThreadPriority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace lumo;

// The highest nice value among the process's threads.
int highestThreadNice() {
    int highest = -20;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;  // the thread has ended
        // After the name in parentheses: state is field 3, nice field 19.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; ++i) {
            if (i == 19)
                highest = std::max(highest, std::stoi(field));
        }
    }
    return highest;
}

// Opens an encoder and runs a few frames through it, so that its pool
// threads have all started; returns the highest thread nice meanwhile.
int niceWhileEncoding() {
    auto created = CompressionSession::create(192, 128, PixelFormat::BGRA32);
    EXPECT_TRUE(created.ok());
    auto session = std::move(created.value());
    EXPECT_TRUE(session->setProperty(CompressionProperty::RealTime, true).ok());
    EXPECT_TRUE(session->prepareToEncodeFrames().ok());
    for (int i = 0; i < 8; ++i) {
        const PixelBufferRef frame = PixelBuffer::create(PixelFormat::BGRA32, 192, 128);
        frame->clearToBlack();
        EXPECT_TRUE(session
                        ->encodeMultiImageFrame({{0, StereoView::Unset, frame}}, MediaTime::make(i, 30),
                                                MediaTime::make(1, 30), EncodeFrameOptions{false},
                                                [](int, SampleBufferRef) {})
                        .ok());
    }
    EXPECT_TRUE(session->completeFrames().ok());
    return highestThreadNice();
}

TEST(EncoderThreadPriority, EncoderThreadsStartedWhileKeptKeepTheProcessPriority) {
    const int base = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(highestThreadNice(), base);
    {
        const EncoderThreadPriority::Keep keep;
        EXPECT_EQ(niceWhileEncoding(), base) << "no encoder thread yields while kept";
    }
    EXPECT_GT(niceWhileEncoding(), base) << "otherwise the encoder's threads yield as x265 makes them";
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base) << "the calling thread is left alone";
}

}  // namespace
