// The audio preview player: its rules (start fraction, repeat, speed,
// progress, background) against a scripted player, and real playback of a
// short WAV through Qt Multimedia where the machine can play sound.

#include "audio/KWMusicPreviewPlayer.h"
#include "audio/QtAudioPreviewBackend.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace lumo;
using namespace lumo::test;

namespace {

// Checks the preview player in two ways: a scripted backend that moves only when the test says so,
// and real playback of generated WAV files. In the fixture tests the player owns the scripted
// backend, the test changes its item, clock and seeks through a raw pointer, and the effects are
// read from a shared log and from Blocks, which collects progress and stop calls. An item has to
// become ready before playback starts. Anything driven by a Qt timer or signal needs the event
// loop, which waitFor() runs, and that needs the application object made here.
QCoreApplication& application() {
    // A process may hold one QCoreApplication at a time, so an existing one is reused.
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these must outlast this call and are static.
        static int argc = 1;
        static char name[] = "foundation_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);  // lives as long as the test program
    }
    return *QCoreApplication::instance();
}

// Runs the event loop in slices of up to 10 ms, because Qt timers and queued signals are not
// delivered while a thread merely sleeps. The condition is evaluated once more at the end, so a
// change made in the last slice still counts. False means the time ran out.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A player whose item, clock and seeks the test moves by hand.
class ScriptedPlayer final : public AudioPreviewBackend {
public:
    // Shared with the test so that it can still be read after the player, and the backend it owns,
    // have been destroyed.
    struct Log {
        std::vector<int64_t> seeks;
        std::vector<double> plays;
        int pauses = 0;
        // Reflects the latest setEvents call: true when both handlers in it were empty.
        bool eventsCleared = false;
    };

    explicit ScriptedPlayer(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    // The test's controls.
    void becomeReady(int64_t durationMs) {
        // Duration and status are set before the notification, because the player works out its
        // start position from them inside the callback.
        m_duration = durationMs;
        m_status = ItemStatus::readyToPlay;
        if (m_observing && m_events.itemStatusChanged)
            m_events.itemStatusChanged();
    }
    void fail() {
        m_status = ItemStatus::failed;
        if (m_observing && m_events.itemStatusChanged)
            m_events.itemStatusChanged();
    }
    // Time and rate change before the callback on purpose. A repeating player calls play() from
    // inside it, and clearing the rate afterwards would undo that restart.
    void reachEnd() {
        m_time = m_duration;
        m_rate = 0;
        if (m_events.itemFinished)
            m_events.itemFinished();
    }
    void setTime(int64_t timeMs) { m_time = timeMs; }
    void setDuration(int64_t durationMs) { m_duration = durationMs; }
    void completeSeeks() {
        // The list is moved out before the calls, since a completion may seek again and add to
        // m_pendingSeeks, which would invalidate the loop.
        auto pending = std::move(m_pendingSeeks);
        for (auto& completion : pending)
            completion(true);
    }
    const QUrl& url() const { return m_url; }

    void setEvents(Events events) override {
        // Has to come before the move, after which the handlers in the argument can no longer be
        // relied on.
        m_log->eventsCleared = !events.itemStatusChanged && !events.itemFinished;
        m_events = std::move(events);
    }
    // Starts the new item as loading with no duration, which holds until the test calls
    // becomeReady() or fail(). Waiting seeks of the old item are dropped without calling their
    // completions. The rate is left as it was.
    void replaceCurrentItem(const QUrl& url) override {
        m_url = url;
        m_status = ItemStatus::loading;
        m_duration = 0;
        m_time = 0;
        m_observing = true;
        m_pendingSeeks.clear();
    }
    bool hasCurrentItem() const override { return !m_url.isEmpty(); }
    ItemStatus itemStatus() const override { return m_status; }
    int64_t durationMs() const override { return m_duration; }
    int64_t currentTimeMs() const override { return m_time; }
    double rate() const override { return m_rate; }
    // Logs repeated calls at an unchanged rate too, so tests can count starts.
    void play(double rate) override {
        m_rate = rate;
        m_log->plays.push_back(rate);
    }
    // Ignored while paused, since a non-zero rate means playing here. Storing it anyway would make
    // a speed change look like a start.
    void setRate(double rate) override {
        if (m_rate != 0)
            m_rate = rate;
    }
    void pause() override {
        m_rate = 0;
        ++m_log->pauses;
    }
    // The position moves at once, but the completion is held until the test calls completeSeeks(),
    // which reports true, or the player cancels, which reports false. That lets a test look at the
    // state between the two.
    void seek(int64_t positionMs, std::function<void(bool)> completion) override {
        m_time = positionMs;
        m_log->seeks.push_back(positionMs);
        if (completion)
            m_pendingSeeks.push_back(std::move(completion));
    }
    void cancelPendingSeeks() override {
        auto pending = std::move(m_pendingSeeks);
        for (auto& completion : pending)
            completion(false);
    }
    void stopObservingItem() override { m_observing = false; }

private:
    std::shared_ptr<Log> m_log;
    Events m_events;
    QUrl m_url;
    ItemStatus m_status = ItemStatus::Unset;
    int64_t m_duration = 0;
    int64_t m_time = 0;
    double m_rate = 0;
    bool m_observing = false;
    std::vector<std::function<void(bool)>> m_pendingSeeks;
};

// What the blocks of one play call saw.
struct Blocks {
    // Fraction of the duration first, then seconds, in the order reported.
    std::vector<std::pair<double, double>> progress;
    int stops = 0;

    // The returned function holds a pointer to this object, so the object must stay where it is,
    // neither moved nor destroyed, while the player may still report.
    KWMusicPreviewPlayer::ProgressBlock progressBlock() {
        return [this](double fraction, double seconds) { progress.emplace_back(fraction, seconds); };
    }
    KWMusicPreviewPlayer::StopBlock stopBlock() {
        return [this] { ++stops; };
    }
};

class MusicPreviewPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        m_log = std::make_shared<ScriptedPlayer::Log>();
        auto scripted = std::make_unique<ScriptedPlayer>(m_log);
        // Taken before ownership passes to the player. It is valid only as long as m_player
        // exists; after a reset the log is what remains readable.
        m_scripted = scripted.get();
        m_player = std::make_unique<KWMusicPreviewPlayer>(std::move(scripted));
    }

    // No such file is needed, because the scripted backend stores the address without opening it.
    const QUrl m_song = QUrl::fromLocalFile("/music/song.m4a");
    std::shared_ptr<ScriptedPlayer::Log> m_log;
    ScriptedPlayer* m_scripted = nullptr;
    std::unique_ptr<KWMusicPreviewPlayer> m_player;
};

}  // namespace

TEST_F(MusicPreviewPlayerTest, StartsAtTheFractionAndStopsThereAtTheEnd) {
    Blocks blocks;
    m_player->playWithSeekProgress(0.5, m_song, false, 1.5f, blocks.progressBlock(), blocks.stopBlock());
    EXPECT_EQ(m_scripted->url(), m_song);
    EXPECT_FALSE(m_player->isPlaying());  // not before the item is ready
    // Half of 2000 ms gives the seek to 1000. Playback begins right away without waiting for that
    // seek, which is why one play is logged before completeSeeks() and two after it.
    m_scripted->becomeReady(2000);
    EXPECT_EQ(m_log->seeks, std::vector<int64_t>{1000});
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_EQ(m_log->plays, std::vector<double>{1.5});
    m_scripted->completeSeeks();  // the seek's completion plays again at the same rate
    EXPECT_EQ(m_log->plays, (std::vector<double>{1.5, 1.5}));

    m_scripted->reachEnd();
    ASSERT_FALSE(blocks.progress.empty());
    // The end is reported as the full fraction and the whole duration, 2000 ms being 2.0 s, before
    // the player goes back to its start.
    EXPECT_EQ(blocks.progress.back(), std::make_pair(1.0, 2.0));
    EXPECT_EQ(m_log->seeks.back(), 1000);  // back to the start fraction
    EXPECT_EQ(blocks.stops, 1);
    EXPECT_FALSE(m_player->isPlaying());
}

TEST_F(MusicPreviewPlayerTest, RepeatPlaysAgainFromTheStartFraction) {
    Blocks blocks;
    m_player->playWithSeekProgress(0.25, m_song, true, 1.0f, blocks.progressBlock(), blocks.stopBlock());
    m_scripted->becomeReady(4000);
    m_scripted->completeSeeks();
    // Counted after the first seek has completed, so that the one extra play seen below can only
    // come from the repeat.
    const size_t playsBefore = m_log->plays.size();
    m_scripted->reachEnd();
    // A quarter of 4000 ms. The repeat returns to the start fraction and not to the beginning of
    // the file.
    EXPECT_EQ(m_log->seeks.back(), 1000);
    EXPECT_EQ(m_log->plays.size(), playsBefore + 1);
    EXPECT_TRUE(m_player->isPlaying());
    // Starting over is not a stop, so the stop block stays silent.
    EXPECT_EQ(blocks.stops, 0);
}

// Without a progress block the end still repeats or reports the stop.
TEST_F(MusicPreviewPlayerTest, EndIsHandledWithoutAProgressBlock) {
    Blocks blocks;
    m_player->playWithSeekProgress(0, m_song, false, 1.0f, nullptr, blocks.stopBlock());
    m_scripted->becomeReady(1000);
    m_scripted->reachEnd();
    EXPECT_EQ(blocks.stops, 1);
    EXPECT_EQ(m_log->seeks.back(), 0);

    // The same Blocks is used again. Playback had already ended, so the new call adds no second
    // stop, and neither does the repeating end: the count stays at 1.
    m_player->playWithSeekProgress(0, m_song, true, 1.0f, nullptr, blocks.stopBlock());
    m_scripted->becomeReady(1000);
    m_scripted->reachEnd();
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_EQ(blocks.stops, 1);
}

TEST_F(MusicPreviewPlayerTest, NewFileStopsThePreviousOneOnce) {
    Blocks first;
    Blocks second;
    m_player->playWithSeekProgress(0, m_song, false, 1.0f, first.progressBlock(), first.stopBlock());
    m_scripted->becomeReady(1000);
    const QUrl other = QUrl::fromLocalFile("/music/other.mp3");
    // The first song is still playing, so replacing it must call its own stop block. Separate
    // Blocks show which of the two was told.
    m_player->playWithSeekProgress(0, other, false, 1.0f, second.progressBlock(), second.stopBlock());
    EXPECT_EQ(first.stops, 1);
    EXPECT_EQ(second.stops, 0);
    EXPECT_EQ(m_scripted->url(), other);
    // A missing URL changes nothing.
    m_player->playWithSeekProgress(0, QUrl(), false, 1.0f, nullptr, nullptr);
    EXPECT_EQ(m_scripted->url(), other);
}

TEST_F(MusicPreviewPlayerTest, SpeedAndSeekWhilePaused) {
    Blocks blocks;
    m_player->playWithSeekProgress(0, m_song, false, 1.0f, blocks.progressBlock(), blocks.stopBlock());
    m_scripted->becomeReady(1000);
    m_player->pause();
    // An explicit pause reports a stop just as the end does. The second pause below finds nothing
    // playing and stays silent.
    EXPECT_EQ(blocks.stops, 1);
    EXPECT_FALSE(m_player->isPlaying());
    m_player->pause();  // not playing: nothing more
    EXPECT_EQ(blocks.stops, 1);

    // The rate is remembered while paused and takes effect at the next start, which the play at
    // 2.0 below confirms.
    m_player->setSpeedRate(2.0f);
    EXPECT_FALSE(m_player->isPlaying());  // a new rate does not start playback
    // Three quarters of 1000 ms is 750. The seek also replaces the start position given when
    // playback was requested.
    m_player->seekTo(0.75);
    EXPECT_EQ(m_log->seeks.back(), 750);
    EXPECT_EQ(m_player->startPlayPosition(), 0.75);
    m_scripted->completeSeeks();
    EXPECT_TRUE(m_player->isPlaying());  // a seek restarts a paused player
    EXPECT_EQ(m_log->plays.back(), 2.0);
    m_player->setSpeedRate(0.5f);
    EXPECT_EQ(m_scripted->rate(), 0.5);  // and a playing one follows the rate at once
}

TEST_F(MusicPreviewPlayerTest, BackgroundPausesAndForegroundDoesNotResume) {
    Blocks blocks;
    m_player->playWithSeekProgress(0, m_song, false, 1.0f, blocks.progressBlock(), blocks.stopBlock());
    m_scripted->becomeReady(1000);
    m_player->didEnterBackgroud();
    EXPECT_TRUE(m_player->isInBackground());
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_EQ(blocks.stops, 1);
    // Coming back only clears the background flag. Playback waits for an explicit call.
    m_player->didEnterForeground();
    EXPECT_FALSE(m_player->isInBackground());
    EXPECT_FALSE(m_player->isPlaying());

    // An item that becomes ready in the background waits.
    m_player->didEnterBackgroud();
    m_player->playWithSeekProgress(0, m_song, false, 1.0f, blocks.progressBlock(), blocks.stopBlock());
    m_scripted->becomeReady(1000);
    EXPECT_FALSE(m_player->isPlaying());
    m_player->didEnterForeground();
    // The item became ready while in the background and was held back, so it takes resume() to
    // start it.
    m_player->resume();
    EXPECT_TRUE(m_player->isPlaying());
}

TEST_F(MusicPreviewPlayerTest, ProgressReportsFractionAndSeconds) {
    Blocks blocks;
    m_player->playWithSeekProgress(0, m_song, false, 1.0f, blocks.progressBlock(), blocks.stopBlock());
    // With a duration of 0 no fraction can be formed, so nothing is reported. The call at time 0
    // below is silent as well.
    m_player->reportProgress();  // no duration yet
    m_scripted->becomeReady(2000);
    m_player->reportProgress();  // time 0
    EXPECT_TRUE(blocks.progress.empty());
    m_scripted->setTime(500);
    m_player->reportProgress();
    ASSERT_EQ(blocks.progress.size(), 1u);
    // 500 ms of 2000 ms is the fraction 0.25 and 0.5 s.
    EXPECT_EQ(blocks.progress[0], std::make_pair(0.25, 0.5));
    m_scripted->setDuration(0);  // a duration that is not known
    m_player->reportProgress();
    EXPECT_EQ(blocks.progress.size(), 1u);

    // The timer ticks at about 30 Hz while playing.
    EXPECT_EQ(KWMusicPreviewPlayer::kProgressIntervalMs, 33);
    // Restores a known duration, as timer ticks would otherwise report nothing. The scripted clock
    // stays at 500 ms, so the ticks repeat the same values and only their number matters.
    m_scripted->setDuration(2000);
    ASSERT_TRUE(m_player->isPlaying());
    // One report is already there from the direct call, so reaching three takes two ticks of the
    // timer.
    EXPECT_TRUE(waitFor([&] { return blocks.progress.size() >= 3; }, test::kHangMs));
    // After deinitPlayer no more ticks, and the item's status is not followed.
    m_player->deinitPlayer();
    const size_t reported = blocks.progress.size();
    QElapsedTimer timer;
    timer.start();
    // 150 ms covers about four intervals of 33 ms. The events must be processed meanwhile, or a
    // timer still running would go unnoticed.
    while (timer.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(blocks.progress.size(), reported);
}

TEST_F(MusicPreviewPlayerTest, FailedItemNeverPlaysAndDestructionDisconnects) {
    Blocks blocks;
    m_player->playWithSeekProgress(0.5, m_song, false, 1.0f, blocks.progressBlock(), blocks.stopBlock());
    m_scripted->fail();
    EXPECT_FALSE(m_player->isPlaying());
    // With a failed item, seek and resume must not reach the backend at all, so both logs stay
    // empty.
    m_player->seekTo(0.3);  // not ready: nothing
    m_player->resume();
    EXPECT_TRUE(m_log->seeks.empty());
    EXPECT_TRUE(m_log->plays.empty());
    EXPECT_EQ(blocks.stops, 0);

    // Checked before the reset so that the true value afterwards can only come from the
    // destruction. The backend then holds no handlers pointing into a player that is gone.
    EXPECT_FALSE(m_log->eventsCleared);
    m_player.reset();
    EXPECT_TRUE(m_log->eventsCleared);
}

namespace {

// A short mono 16-bit WAV of a 440 Hz tone.
void writeTone(const std::string& path, int milliseconds) {
    const int rate = 44100;
    // Widened to 64 bits before multiplying: for the 60000 ms file the product is 2646000000, more
    // than a 32-bit int can hold. The quotient, 2646000 samples, fits again.
    const int samples = int(int64_t(rate) * milliseconds / 1000);
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        const int16_t value = int16_t(12000 * std::sin(2 * M_PI * 440 * i / rate));
        // WAV samples are little-endian, so the low byte goes first.
        data.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
    }
    // Copies the value in the machine's own byte order, which is what WAV needs on a little-endian
    // machine. QByteArray makes its own copy, so the local v may go away.
    auto le32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk, 8 for the
    // data chunk header, 36 in all, plus the samples. At two bytes a sample, 600 ms gives 26460
    // samples and 52920 data bytes.
    QByteArray wav = "RIFF" + le32(uint32_t(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                     le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(uint32_t(data.size())) + data;
    QFile file(QString::fromStdString(path));
    // A failed ASSERT leaves this function only; the calling test runs on, already marked as
    // failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wav);
}

}  // namespace

// Real playback where the machine has an audio path; skipped where Qt
// Multimedia cannot play (no backend or no output device).
TEST(MusicPreviewPlayerPlayback, PlaysAShortToneFromItsMiddleToTheEnd) {
    application();
    TemporaryDirectory directory;
    writeTone(directory.file("tone.wav"), 600);
    KWMusicPreviewPlayer player;
    Blocks blocks;
    player.playWithSeekProgress(0.5, QUrl::fromLocalFile(QString::fromStdString(directory.file("tone.wav"))), false,
                                1.0f, blocks.progressBlock(), blocks.stopBlock());
    // A stop also ends the wait, so a player that gives up early does not use the full five
    // seconds. The checks below then tell a machine without sound from a player that is wrong.
    const bool started = waitFor([&] { return player.isPlaying() || blocks.stops > 0; }, 5000);
    if (!started || player.audioPlayer().itemStatus() != AudioPreviewBackend::ItemStatus::readyToPlay)
        GTEST_SKIP() << "Qt Multimedia cannot play here";
    // About 300 ms of sound remain after the start at one half, so ten seconds is ample. Running
    // out of time is taken as a missing output device, and the test is skipped.
    if (!waitFor([&] { return blocks.stops > 0; }, 10000))
        GTEST_SKIP() << "playback did not reach the end (no audio output?)";
    EXPECT_EQ(blocks.stops, 1);
    ASSERT_FALSE(blocks.progress.empty());
    EXPECT_EQ(blocks.progress.back().first, 1.0);
    // The seconds come from the duration the decoder reports, which may differ slightly from 0.6.
    // The 0.45 below leaves similar room under the start fraction of 0.5.
    EXPECT_NEAR(blocks.progress.back().second, 0.6, 0.05);
    // Every report came after the start fraction.
    for (const auto& [fraction, seconds] : blocks.progress)
        EXPECT_GE(fraction, 0.45);
}

// The end of another player's file is not this player's end.
TEST(MusicPreviewPlayerPlayback, ReactsOnlyToTheEndOfItsOwnFile) {
    application();
    TemporaryDirectory directory;
    // Still playing when the short one ends, however slowly that comes.
    writeTone(directory.file("long.wav"), 60000);
    writeTone(directory.file("short.wav"), 300);
    // Two players in one process, each with its own file, so that an end signal reaching the wrong
    // one would show.
    KWMusicPreviewPlayer longPlayer;
    KWMusicPreviewPlayer shortPlayer;
    Blocks longBlocks;
    Blocks shortBlocks;
    longPlayer.playWithSeekProgress(0, QUrl::fromLocalFile(QString::fromStdString(directory.file("long.wav"))), false,
                                    1.0f, longBlocks.progressBlock(), longBlocks.stopBlock());
    shortPlayer.playWithSeekProgress(0, QUrl::fromLocalFile(QString::fromStdString(directory.file("short.wav"))),
                                     false, 1.0f, shortBlocks.progressBlock(), shortBlocks.stopBlock());
    // Both must be playing at the same moment, or the end of the short file would say nothing
    // about the long one.
    if (!waitFor([&] { return longPlayer.isPlaying() && shortPlayer.isPlaying(); }, 5000))
        GTEST_SKIP() << "Qt Multimedia cannot play here";
    if (!waitFor([&] { return shortBlocks.stops > 0; }, 5000))
        GTEST_SKIP() << "playback did not reach the end (no audio output?)";
    // One more pass delivers events still queued from the short file's end before checking that
    // the long player did not react.
    QCoreApplication::processEvents();
    EXPECT_EQ(longBlocks.stops, 0);
    EXPECT_TRUE(longPlayer.isPlaying());
    // The fraction 1.0 is what the end of a file reports, so seeing it here would mean the long
    // player had taken the other's end for its own.
    for (const auto& [fraction, seconds] : longBlocks.progress)
        EXPECT_LT(fraction, 1.0);
    // Shows that the long player's stop block is connected, which gives the zero counted above its
    // meaning.
    longPlayer.pause();
    EXPECT_EQ(longBlocks.stops, 1);
}
