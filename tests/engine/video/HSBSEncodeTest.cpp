// The packed movie writer on its own: one report per finish whatever state
// it is in, its frame-pair operations, and the movie it writes.

#include "support/HangBound.h"
#include "video/HSBSEncode.h"
#include "stage/MetalHandle.h"
#include "support/MovieProbe.h"
#include "facade/SpatialEngineError.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>

namespace {

using namespace lumo;
using namespace std::chrono_literals;

// One eye's size. The packed frame doubles one side of it, to 320 x 120 side by side or 160 x 240
// over-under.
constexpr int kEyeWidth = 160;
constexpr int kEyeHeight = 120;

// Takes the eye size and doubles it along the axis on which the layout code puts the eyes, so
// callers name only the code. The frames a test hands over must match that size: for side by side,
// 320 x 120.
std::shared_ptr<VideoSetting> packedSetting(const std::string& path, int64_t hsbsCode, const char* codec) {
    const bool vertical = isVerticalLayout(hsbsCode);
    return VideoSetting::initWithWidth(vertical ? kEyeWidth : kEyeWidth * 2, vertical ? kEyeHeight * 2 : kEyeHeight, 30,
                                       kAudioFormatMPEG4AAC, 2, 44100.0f, 128000, path, 0, 0, 1, hsbsCode, codec, true,
                                       400000, "Lumo", "StereoShooter");
}

// Every report a finish gives, gathered.
class Reports {
public:
    // The returned callback keeps a plain pointer to this object, so the object has to be alive
    // for every call the writer makes.
    HSBSEncode::FinishCompletion completion() {
        return [this](std::optional<Error> error) {
            std::lock_guard lock(m_mutex);
            m_reports.push_back(error);
            m_changed.notify_all();
        };
    }
    // Returns a copy of what has come in. When nothing comes within the limit the list is empty,
    // so the caller's check for exactly one report fails instead of the test hanging.
    std::vector<std::optional<Error>> waitForOne() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, test::kHang, [&] { return !m_reports.empty(); });
        // The lock must be open during the pause: the callback needs it to store a second report,
        // which would otherwise be left out of the copy.
        lock.unlock();
        std::this_thread::sleep_for(50ms);  // time for a second one
        lock.lock();
        return m_reports;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<Error>> m_reports;
};

// Brings a new writer into each state, finishes it twice and compares the reports with the state.
// Only the last case may leave a movie.
TEST(HSBSEncode, EveryFinishReportsExactlyOnce) {
    struct Case {
        const char* what;
        // Runs before the first finishEncode(). It checks nothing itself, so a failure in
        // preparing or starting has to show in the report.
        std::function<void(HSBSEncode&, const std::string& folder)> before;
        int64_t expectedCode;  // 0: success
    };
    const Case cases[] = {
        {"never prepared", [](HSBSEncode&, const std::string&) {}, 984},
        {"prepared for a folder that does not exist",
         [](HSBSEncode& writer, const std::string& folder) {
             // The subfolder is not created, so no file can be opened there. startEncode() is
             // called all the same, and finishing has to give the failure.
             writer.prepareEncode(packedSetting(folder + "/missing/out.MOV", 2, kVideoCodecTypeH264));
             writer.startEncode();
         },
         984},
        {"prepared, never started",
         [](HSBSEncode& writer, const std::string& folder) {
             writer.prepareEncode(packedSetting(folder + "/out.MOV", 2, kVideoCodecTypeH264));
         },
         984},
        {"cancelled",
         [](HSBSEncode& writer, const std::string& folder) {
             writer.prepareEncode(packedSetting(folder + "/out.MOV", 2, kVideoCodecTypeHEVC));
             writer.startEncode();
             // A frame is handed over first, so the cancel meets a writer with a picture already
             // given to it.
             writer.convertPixeBuffer(PixelBuffer::create(PixelFormat::BGRA32, kEyeWidth * 2, kEyeHeight),
                                      MediaTime::zero());
             writer.cancel();
         },
         988},
        {"written",
         [](HSBSEncode& writer, const std::string& folder) {
             writer.prepareEncode(packedSetting(folder + "/out.MOV", 2, kVideoCodecTypeHEVC));
             writer.startEncode();
             writer.convertPixeBuffer(PixelBuffer::create(PixelFormat::BGRA32, kEyeWidth * 2, kEyeHeight),
                                      MediaTime::zero());
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own for each case, so finding out.MOV or not says something about this
        // case alone.
        test::TemporaryDirectory folder;
        auto writer = std::make_shared<HSBSEncode>();
        c.before(*writer, folder.path().string());
        Reports reports;
        writer->finishEncode(reports.completion());
        const auto got = reports.waitForOne();
        ASSERT_EQ(got.size(), 1u);
        if (c.expectedCode == 0) {
            // The text after << is evaluated only when the check fails, so the empty optional is
            // not read on success.
            EXPECT_FALSE(got[0]) << got[0]->description;
            EXPECT_TRUE(std::filesystem::exists(folder.file("out.MOV")));
        } else {
            ASSERT_TRUE(got[0]);
            EXPECT_EQ(got[0]->code, c.expectedCode);
            // The text is looked up from the code, so the test holds the numbers but no copy of
            // the wording.
            EXPECT_EQ(got[0]->description,
                      spatialEngineErrorText(SpatialEngineErrorCode(c.expectedCode)).value_or(""));
            EXPECT_FALSE(std::filesystem::exists(folder.file("out.MOV")));
        }
        EXPECT_FALSE(writer->isEncoding()) << "a finished writer is not busy";
        // A second finish reports once more, with the same outcome, and
        // never a success for a movie that is not there.
        Reports again;
        // A collector of its own keeps the first report from satisfying this wait.
        writer->finishEncode(again.completion());
        const auto second = again.waitForOne();
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(bool(second[0]), c.expectedCode != 0);
    }
}

TEST(HSBSEncode, CameraPairsBecomeOnePackedMovieFromTimeZero) {
    for (int64_t hsbsCode : {2, 4}) {
        SCOPED_TRACE("layout " + std::to_string(hsbsCode));
        const bool vertical = isVerticalLayout(hsbsCode);
        test::TemporaryDirectory folder;
        const std::string path = folder.file("pairs.MP4");
        auto setting = packedSetting(path, hsbsCode, kVideoCodecTypeH264);
        // The join writes into the frame stage's second work buffer.
        MetalHandle::sharedInstance().refreshBuffer(kEyeWidth, kEyeHeight, setting->width, setting->height);
        auto writer = std::make_shared<HSBSEncode>();
        writer->prepareEncode(setting);
        writer->startEncode();
        ASSERT_TRUE(writer->isEncoding());
        test::SyntheticStereoCamera camera(kEyeWidth, kEyeHeight, 30);
        const auto audio = test::makeSineAudio(0.5, 44100, 2, 440, MediaTime::zero());
        for (int i = 0; i < 10; ++i) {
            auto [left, right] = camera.nextPair();
            writer->encodeMultiImageBuffer(left, right);
            // The sound goes in after the first pair. Buffers 0, 2, 4 go through
            // convertAudioBuffer() and 1, 3, 5 through encodeAudioBuffer(), so both ways in feed
            // the one movie.
            if (i == 0)
                for (size_t a = 0; a < audio.size(); ++a)
                    a % 2 ? writer->encodeAudioBuffer(audio[a]) : writer->convertAudioBuffer(audio[a]);
        }
        EXPECT_TRUE(writer->isFixTime());
        Reports reports;
        writer->finishEncode(reports.completion());
        const auto got = reports.waitForOne();
        ASSERT_EQ(got.size(), 1u);
        ASSERT_FALSE(got[0]) << got[0]->description;

        const test::MovieProbe probe = test::probeMovie(path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        const test::StreamProbe& video = *probe.firstStream("video");
        EXPECT_EQ(video.codecName, "h264");
        EXPECT_EQ(video.width, setting->width);
        EXPECT_EQ(video.height, setting->height);
        ASSERT_NE(probe.firstStream("audio"), nullptr);
        const auto frames = test::decodeAllViews(path).at(0);
        ASSERT_EQ(frames.size(), 10u);
        for (size_t i = 0; i < frames.size(); ++i) {
            const auto& frame = frames[i];
            // pts counts time-base units; multiplied by the base it gives seconds. Frame 3 has to
            // sit at 0.1 s, within a millisecond, so the movie starts at zero.
            EXPECT_NEAR(double(frame.pts) * video.timeBaseNumerator / video.timeBaseDenominator, i / 30.0, 1e-3);
            // Left camera first (left or top), right camera second.
            const int halfWidth = vertical ? frame.width : frame.width / 2;
            const int halfHeight = vertical ? frame.height / 2 : frame.height;
            for (int part = 0; part < 2; ++part) {
                // Byte where a part begins. With 160 x 120 eyes the second starts 120 * 160 * 4 =
                // 76800 bytes in when over-under, and 160 * 4 = 640 bytes into the first row when
                // side by side. The row stride stays that of the whole frame in both.
                const size_t offset = vertical ? size_t(part) * halfHeight * frame.width * 4 : size_t(part) * halfWidth * 4;
                const auto identity = test::SyntheticStereoCamera::identify(frame.bgra.data() + offset, halfWidth,
                                                                            halfHeight, size_t(frame.width) * 4);
                EXPECT_EQ(identity.eye, part == 0 ? StereoView::Left : StereoView::Right) << "frame " << i;
                EXPECT_EQ(identity.frame, int(i));
            }
        }
    }
}

TEST(HSBSEncode, ASoundFormatItCannotWriteGivesAVideoOnlyMovie) {
    test::TemporaryDirectory folder;
    const std::string path = folder.file("silent.MOV");
    auto setting = packedSetting(path, 1, kVideoCodecTypeHEVC);
    // packedSetting() doubled the width for layout 1; the frames below are one eye wide, 160 x
    // 120, so it is set back.
    setting->width = kEyeWidth;
    setting->audioFormatID = 0x6c70636d;  // 'lpcm'
    auto writer = std::make_shared<HSBSEncode>();
    writer->prepareEncode(setting);
    EXPECT_FALSE(writer->audioWriterInput());
    writer->startEncode();
    ASSERT_TRUE(writer->isEncoding());
    for (int i = 0; i < 3; ++i)
        writer->convertPixeBuffer(PixelBuffer::create(PixelFormat::BGRA32, kEyeWidth, kEyeHeight), MediaTime::make(i, 30));
    Reports reports;
    writer->finishEncode(reports.completion());
    ASSERT_FALSE(reports.waitForOne().at(0));
    const test::MovieProbe probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok());
    EXPECT_EQ(probe.count("audio"), 0);
    EXPECT_EQ(probe.firstStream("video")->frameCount, 3);
    EXPECT_EQ(probe.metadata.count("com.apple.quicktime.make"), 0u) << "no sound, no make and model";
}

// Bytes the allocator has handed out and not had back.
int64_t liveBytes() {
    const struct mallinfo2 info = mallinfo2();
    // Large blocks, such as picture buffers, are mapped by malloc on their own and counted in
    // hblkhd, not in uordblks, so both are needed.
    return int64_t(info.uordblks + info.hblkhd);
}

// The encoder (x265, its frames and threads) goes when the movie ends,
// however it ends, not when the next movie starts: a finished conversion
// leaves nothing of it behind on the home screen.
TEST(HSBSEncode, TheEncoderGoesWhenTheMovieEnds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address checker's allocator keeps freed memory in quarantine and tells the heap nothing";
#endif
    struct Case {
        const char* what;
        bool start;
        bool cancel;
        int64_t expectedCode;  // 0: written
    };
    const Case cases[] = {
        {"written", true, false, 0},
        {"cancelled", true, true, 988},
        {"prepared, never started", false, false, 984},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryDirectory folder;
        auto setting = VideoSetting::initWithWidth(1280, 720, 30, kAudioFormatMPEG4AAC, 2, 44100.0f, 128000,
                                                   folder.file("out.MOV"), 0, 0, 1, 2, kVideoCodecTypeHEVC, true,
                                                   4000000, "Lumo", "StereoShooter");
        // Made before the first measurement, so its 3.5 MiB do not count as the encoder's.
        const PixelBufferRef frame = PixelBuffer::create(PixelFormat::BGRA32, 1280, 720);
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280 * 4; ++x)
                frame->row(0, y)[x] = uint8_t(x ^ y);
        auto writer = std::make_shared<HSBSEncode>();
        const int64_t before = liveBytes();
        writer->prepareEncode(setting);
        if (c.start) {
            writer->startEncode();
            ASSERT_TRUE(writer->isEncoding());
            for (int i = 0; i < 8; ++i)
                writer->convertPixeBuffer(frame, MediaTime::make(i, 30));
        }
        // Taken before cancel(), which may already give memory back.
        const int64_t held = liveBytes() - before;
        if (c.cancel)
            writer->cancel();
        Reports reports;
        writer->finishEncode(reports.completion());
        const auto got = reports.waitForOne();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0] ? got[0]->code : 0, c.expectedCode);
        // The writer is still referenced here, so the memory must have gone when the movie ended
        // and not through the writer's destructor.
        const int64_t left = liveBytes() - before;
        // If 200 MiB were held, less than 50 may stay. A case that held nothing would fail as
        // well, since left would then have to be below zero.
        EXPECT_LT(left, held / 4) << "the running encoder held " << (held >> 20) << " MiB, the ended one "
                                  << (left >> 20) << " MiB";
    }
}

TEST(HSBSEncode, CombinedFramesSitSideBySide) {
    const PixelBufferRef left = PixelBuffer::create(PixelFormat::BGRA32, 1920, 1080);
    const PixelBufferRef right = PixelBuffer::create(PixelFormat::BGRA32, 1920, 1080);
    left->row(0, 5)[0] = 11;
    right->row(0, 5)[0] = 22;
    right->row(0, 1079)[1919 * 4] = 33;
    const PixelBufferRef combined = HSBSEncode::combineLeftFrame(left, right);
    ASSERT_TRUE(combined);
    EXPECT_EQ(combined->width(), 3840);
    EXPECT_EQ(combined->height(), 1080);
    EXPECT_EQ(combined->row(0, 5)[0], 11);
    // Column 0 of the right frame lands in column 1920, and its column 1919 in 1920 + 1919 = 3839,
    // the last one.
    EXPECT_EQ(combined->row(0, 5)[1920 * 4], 22);
    EXPECT_EQ(combined->row(0, 1079)[3839 * 4], 33);
    EXPECT_FALSE(HSBSEncode::combineLeftFrame(left, PixelBuffer::create(PixelFormat::BGRA32, 1920, 1000)));
    EXPECT_FALSE(HSBSEncode::combineLeftFrame(left, nullptr));
    // 1920 x 1.5 is 2880, 960 more than the frame, and half of that is the offset 480; 1620 - 1080
    // halves to 270 likewise. The crop keeps the frame's own size.
    EXPECT_EQ(HSBSEncode::videoCropBuffer(left, 1.5), (Rect{480, 270, 1920, 1080}));
}

}  // namespace
