// The movie's sound on Qt Multimedia: the PCM stream starts exactly where it
// is sought (silence filling in before the sound), and the player is quiet
// and clockless without an audio output or a sound track.

#include "quick/AudioPcmSource.h"
#include "quick/QtPlaybackAudio.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"
#include "engine/playback/VideoReadTestMovie.h"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <cmath>

namespace {

using namespace lumo;

constexpr double kToneStart = 0.5;
constexpr int kRate = 48000;

class QtPlaybackAudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_directory = new test::TemporaryDirectory;
        test::PlaybackMovieOptions options;
        options.frames = 30;
        options.toneStartSeconds = kToneStart;
        s_withSound = s_directory->file("sound.MOV");
        s_error = test::recordPlaybackMovie(s_withSound, options);
        options.toneStartSeconds = -1;
        s_silent = s_directory->file("silent.MOV");
        if (s_error.empty())
            s_error = test::recordPlaybackMovie(s_silent, options);
    }
    static void TearDownTestSuite() {
        delete s_directory;
        s_directory = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_error, ""); }

    static test::TemporaryDirectory* s_directory;
    static std::string s_withSound;
    static std::string s_silent;
    static std::string s_error;
};

test::TemporaryDirectory* QtPlaybackAudioTest::s_directory = nullptr;
std::string QtPlaybackAudioTest::s_withSound;
std::string QtPlaybackAudioTest::s_silent;
std::string QtPlaybackAudioTest::s_error;

// Root mean square of the left channel over [from, to) frames.
double rms(const std::vector<int16_t>& samples, int64_t from, int64_t to) {
    double sum = 0;
    int64_t count = 0;
    for (int64_t i = std::max<int64_t>(from, 0); i < to && size_t(2 * i) < samples.size(); ++i, ++count)
        sum += double(samples[size_t(2 * i)]) * samples[size_t(2 * i)];
    return count ? std::sqrt(sum / double(count)) / 32768.0 : 0;
}

// The first frame whose level rises above a quarter of the tone's.
int64_t onset(const std::vector<int16_t>& samples) {
    for (size_t i = 0; 2 * i < samples.size(); ++i)
        if (std::abs(samples[2 * i]) > 4000)
            return int64_t(i);
    return -1;
}

TEST_F(QtPlaybackAudioTest, PcmStartsWhereItIsSought) {
    const AssetRef asset = Asset::assetWithPath(s_withSound);
    const auto tracks = asset->tracksWithMediaType(MediaType::Audio);
    ASSERT_EQ(tracks.size(), 1u);
    AudioOutputSettings settings;
    settings.sampleFormat = AudioData::SampleFormat::Int16;
    settings.channelCount = 2;
    settings.sampleRate = kRate;
    auto source = AudioPcmSource::create(asset, tracks.front(), settings);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isSequential());

    // Where FFmpeg hears the tone start in the file.
    const test::DecodedAudio reference = test::decodeAudio(s_withSound);
    ASSERT_GT(reference.channels, 0);
    double referenceOnset = -1;
    for (size_t i = 0; i < reference.samples.size(); i += size_t(reference.channels))
        if (std::abs(reference.samples[i]) > 4000.0f / 32768) {
            referenceOnset = reference.firstSampleSeconds + double(i / size_t(reference.channels)) / reference.sampleRate;
            break;
        }
    ASSERT_NEAR(referenceOnset, kToneStart, 0.005);

    for (const double seekTo : {0.0, 0.25, 0.45, 0.7}) {
        SCOPED_TRACE("from " + std::to_string(seekTo) + " s");
        ASSERT_TRUE(source->seekTo(MediaTime::fromSeconds(seekTo, kRate)));
        EXPECT_NEAR(source->position().seconds(), seekTo, 1.0 / kRate);
        const double window = std::min(0.6, 0.95 - seekTo);
        std::vector<int16_t> samples(size_t(std::llround(window * kRate)) * 2);
        // Odd-sized reads still hand out whole frames.
        qint64 got = 0;
        auto* bytes = reinterpret_cast<char*>(samples.data());
        const qint64 total = qint64(samples.size() * sizeof(int16_t));
        while (got < total) {
            const qint64 read = source->read(bytes + got, std::min<qint64>(total - got, 4099));
            ASSERT_GT(read, 0);
            EXPECT_EQ(read % 4, 0);
            got += read;
        }
        EXPECT_NEAR(source->position().seconds(), seekTo + window, 1.0 / kRate);
        const int64_t toneFrame = int64_t(std::llround((referenceOnset - seekTo) * kRate));
        const int64_t end = int64_t(samples.size() / 2);
        if (toneFrame > 0) {
            EXPECT_LT(rms(samples, 0, toneFrame - 100), 0.01) << "silence before the tone";
            EXPECT_NEAR(double(onset(samples)), double(toneFrame), kRate * 0.001) << "the tone starts on time";
        } else {
            // (The decoder starts cold after a seek: the first few ms come out softer.)
            EXPECT_GT(rms(samples, 0, 480), 0.1) << "already in the tone";
        }
        EXPECT_GT(rms(samples, std::max<int64_t>(toneFrame, 0) + 480, end), 0.25) << "the tone";
    }

    // Read to the end: the track holds what is left of its second.
    ASSERT_TRUE(source->seekTo(MediaTime::fromSeconds(0.5, kRate)));
    std::vector<char> rest(kRate * 4 * 2);
    qint64 total = 0;
    for (qint64 read; (read = source->read(rest.data(), qint64(rest.size()))) > 0;)
        total += read;
    EXPECT_TRUE(source->isFinished());
    EXPECT_NEAR(double(total) / 4 / kRate, 0.5, 0.05);
}

TEST_F(QtPlaybackAudioTest, SourcesNeedASoundTrack) {
    const AssetRef asset = Asset::assetWithPath(s_silent);
    ASSERT_FALSE(asset->tracksWithMediaType(MediaType::Video).empty());
    EXPECT_FALSE(AudioPcmSource::create(asset, asset->tracksWithMediaType(MediaType::Video).front(),
                                        AudioOutputSettings{}));
    EXPECT_FALSE(AudioPcmSource::create(nullptr, AssetTrack{}, AudioOutputSettings{}));
}

TEST_F(QtPlaybackAudioTest, WithoutSoundThereIsNoClock) {
    // A movie without a sound track never has an output, whatever the machine.
    QtPlaybackAudio silent(Asset::assetWithPath(s_silent));
    EXPECT_FALSE(silent.hasOutput());
    silent.play();
    silent.seek(MediaTime::fromSeconds(0.5, 600));
    QTest::qWait(50);
    EXPECT_FALSE(silent.currentTime());
    silent.pause();

    QtPlaybackAudio unreadable(Asset::assetWithPath(s_directory->file("missing.MOV")));
    EXPECT_FALSE(unreadable.hasOutput());
    unreadable.play();
    EXPECT_FALSE(unreadable.currentTime());
}

TEST_F(QtPlaybackAudioTest, TheClockRunsWithTheSound) {
    QtPlaybackAudio audio(Asset::assetWithPath(s_withSound));
    if (!audio.hasOutput())
        GTEST_SKIP() << "no audio output on this machine";
    EXPECT_FALSE(audio.currentTime()) << "no clock before playing";
    audio.seek(MediaTime::fromSeconds(0.25, 600));
    audio.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return audio.currentTime().has_value(); }, test::kHangMs));
    const double first = audio.currentTime()->seconds();
    EXPECT_GE(first, 0.25 - 0.01);
    // The pace is taken once the sound goes out: the output starts a moment
    // after play(), the clock standing meanwhile.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return audio.currentTime() && audio.currentTime()->seconds() > first + 0.02; }, test::kHangMs))
        << "the clock never moves";
    const auto wallStart = std::chrono::steady_clock::now();
    const double clockStart = audio.currentTime()->seconds();
    // A third of a second of sound, however long a busy machine takes to play it.
    (void)QTest::qWaitFor([&] { return audio.currentTime() && audio.currentTime()->seconds() > clockStart + 0.3; },
                          test::kHangMs);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    ASSERT_TRUE(audio.currentTime());
    const double moved = audio.currentTime()->seconds() - clockStart;
    EXPECT_GT(moved, 0.3) << "the clock moves with the sound";
    // The clock is what the output reports as played, carried forward
    // between two of its readings by at most a tenth of a second. Sound is
    // played no faster than the time on the wall over the same interval
    // (a busy machine may feed it slower, never faster): the clock keeps
    // within that, the tenth and the output's own step.
    EXPECT_LE(moved, wall + 0.15) << "the clock runs no faster than the sound: " << moved << " s in " << wall
                                  << " s";
    audio.pause();
    EXPECT_FALSE(audio.currentTime()) << "a paused sound has no clock";
}

TEST_F(QtPlaybackAudioTest, InstalledItServesEveryPlayer) {
    QtPlaybackAudio::install();
    const std::shared_ptr<PlaybackAudio> player = PlaybackAudio::make(Asset::assetWithPath(s_silent));
    EXPECT_NE(std::dynamic_pointer_cast<QtPlaybackAudio>(player), nullptr);
    PlaybackAudio::install(nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<QtPlaybackAudio>(PlaybackAudio::make(Asset::assetWithPath(s_silent))),
              nullptr)
        << "without a factory the sound is silent";
}

}  // namespace
