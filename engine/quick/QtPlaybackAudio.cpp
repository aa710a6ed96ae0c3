/*
 * Plays a movie's sound through a QAudioSink on its own thread and offers the played position as a
 * clock. The public methods post work to Output, which owns the sink, the source and a timer. On
 * each tick, and after play, pause and seek when there is a sink, Output publishes a Clock to its
 * owner under the mutex; currentTime reads that copy and carries it forward without asking the
 * output thread. Set-up is posted first, so later requests find it done, and the destructor waits
 * for the tear-down.
 */
#include "quick/QtPlaybackAudio.h"

#include "quick/AudioPcmSource.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace lumo {

namespace {

// How often the output's played position is read.
constexpr std::chrono::milliseconds kClockInterval{10};
// The clock is carried forward from its last reading by no more than this.
constexpr double kLongestExtrapolationSeconds = 0.1;

}  // namespace

// The sink and its source, on the output thread.
class QtPlaybackAudio::Output : public QObject {
public:
    Output(QtPlaybackAudio* owner, AssetRef asset) : m_owner(owner), m_asset(std::move(asset)) {}

    // On the output thread.
    void setUp() {
        m_ready = true;
        if (!m_asset || !m_asset->isReadable())
            return;
        const auto tracks = m_asset->tracksWithMediaType(MediaType::Audio);
        if (tracks.empty())
            return;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        // The source is asked for Int16 or Float32 only, so a device that prefers another type,
        // such as Int32, is tried with Int16 at its own rate and channel count.
        QAudioFormat format = device.preferredFormat();
        if (format.sampleFormat() != QAudioFormat::Int16 && format.sampleFormat() != QAudioFormat::Float)
            format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return;
        AudioOutputSettings settings;
        settings.sampleFormat = format.sampleFormat() == QAudioFormat::Float ? AudioData::SampleFormat::Float32
                                                                              : AudioData::SampleFormat::Int16;
        settings.channelCount = format.channelCount();
        settings.sampleRate = format.sampleRate();
        m_source = AudioPcmSource::create(m_asset, tracks.front(), settings);
        if (!m_source)
            return;
        m_sink = std::make_unique<QAudioSink>(device, format);
        // Made here and not in the constructor, which runs on the caller's thread: a QTimer fires
        // on the thread it belongs to.
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(kClockInterval);
        QObject::connect(m_timer.get(), &QTimer::timeout, this, [this] { sampleClock(); });
        m_timer->start();
        m_hasOutput = true;
    }

    void tearDown() {
        // The timer goes first so that no tick meets a missing sink, and the sink goes before the
        // source it pulls from through a plain pointer.
        m_timer.reset();
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_source.reset();
    }

    void play() {
        // Kept even without a sink. A seek looks at it to decide whether to start again.
        m_playing = true;
        if (!m_sink)
            return;
        if (m_sink->state() == QAudio::SuspendedState) {
            m_sink->resume();
        } else if (m_sink->state() == QAudio::StoppedState) {
            // Read before start(), because the sink then begins to pull and the source's position
            // runs ahead of what is heard. A resumed sink keeps its earlier base.
            m_startPosition = m_source->position().seconds();
            m_sink->start(m_source.get());
            m_processedAtStart = m_sink->processedUSecs();
        }
        sampleClock();
    }

    void pause() {
        m_playing = false;
        if (m_sink && (m_sink->state() == QAudio::ActiveState || m_sink->state() == QAudio::IdleState))
            m_sink->suspend();
        sampleClock();
    }

    void seek(MediaTime time) {
        if (!m_sink)
            return;
        // Stopping first leaves the sink in the stopped state, so play(), now or later, takes the
        // branch that reads the new start position.
        m_sink->stop();
        m_source->seekTo(time);
        if (m_playing)
            play();
        else
            sampleClock();
    }

    bool hasOutput() const { return m_hasOutput; }
    bool isReady() const { return m_ready; }

private:
    void sampleClock() {
        // Stays not running unless the test below passes, and that is what gets published when
        // paused or out of sound.
        Clock clock;
        // Only sound actually going out makes a clock: not paused, not out of sound.
        if (m_sink && m_playing && m_sink->state() == QAudio::ActiveState) {
            clock.running = true;
            // With a start at 12.0 s and 2,500,000 microseconds processed since, the position is
            // 14.5 s.
            const double played = double(m_sink->processedUSecs() - m_processedAtStart) / 1e6;
            clock.positionSeconds = m_startPosition + std::max(played, 0.0);
            clock.sampledAt = std::chrono::steady_clock::now();
        }
        m_owner->publish(clock);
    }

    // Outlives this object's work: the owner's destructor waits for the tear-down and for the
    // thread to end.
    QtPlaybackAudio* m_owner;
    AssetRef m_asset;
    std::unique_ptr<AudioPcmSource> m_source;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QTimer> m_timer;
    bool m_playing = false;
    bool m_hasOutput = false;
    bool m_ready = false;
    // Movie time, in seconds, of the first byte given to the sink at its last start.
    double m_startPosition = 0;
    qint64 m_processedAtStart = 0;
};

void QtPlaybackAudio::install() {
    PlaybackAudio::install([](const AssetRef& asset) { return std::make_shared<QtPlaybackAudio>(asset); });
}

QtPlaybackAudio::QtPlaybackAudio(const AssetRef& asset) {
    if (!QCoreApplication::instance())
        return;  // no Qt application: silent
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName("com.VideoRead.audio");
    // Has no parent, since a QObject with a parent cannot move to another thread. It is deleted
    // through deleteLater when the thread finishes.
    m_output = new Output(this, asset);
    m_output->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_output, &QObject::deleteLater);
    m_thread->start();
    // Calls posted to the same object run in order, so this comes before any play or seek the
    // caller makes.
    QMetaObject::invokeMethod(m_output, [output = m_output] { output->setUp(); }, Qt::QueuedConnection);
}

QtPlaybackAudio::~QtPlaybackAudio() {
    if (!m_thread)
        return;
    // Blocks until the sink and timer are gone on the thread that made them, so this must not run
    // on the output thread, where it would wait for itself.
    QMetaObject::invokeMethod(m_output, [output = m_output] { output->tearDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    // A QThread must have ended before it is destroyed, which happens when m_thread goes.
    m_thread->wait();
}

void QtPlaybackAudio::play() {
    if (m_output)
        QMetaObject::invokeMethod(m_output, [output = m_output] { output->play(); }, Qt::QueuedConnection);
}

void QtPlaybackAudio::pause() {
    {
        // The clock stops at once, not when the output thread gets to it.
        std::lock_guard lock(m_mutex);
        m_clock.running = false;
    }
    if (m_output)
        QMetaObject::invokeMethod(m_output, [output = m_output] { output->pause(); }, Qt::QueuedConnection);
}

void QtPlaybackAudio::seek(MediaTime time) {
    {
        std::lock_guard lock(m_mutex);
        // The old position no longer holds. currentTime gives nothing until the output publishes a
        // running clock again.
        m_clock.running = false;
    }
    if (m_output)
        QMetaObject::invokeMethod(m_output, [output = m_output, time] { output->seek(time); }, Qt::QueuedConnection);
}

void QtPlaybackAudio::publish(const Clock& clock) {
    std::lock_guard lock(m_mutex);
    // Copied whole under the lock, so a reader gets a position together with the moment it was
    // taken.
    m_clock = clock;
}

std::optional<MediaTime> QtPlaybackAudio::currentTime() const {
    std::lock_guard lock(m_mutex);
    if (!m_clock.running)
        return std::nullopt;
    const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_clock.sampledAt).count();
    // From a reading of 14.5 s, 4 ms later gives 14.504 s, while 300 ms later gives 14.6 s, so a
    // stalled output thread cannot let the clock run on.
    const double seconds = m_clock.positionSeconds + std::clamp(since, 0.0, kLongestExtrapolationSeconds);
    return MediaTime::fromSeconds(seconds, 1000000);
}

bool QtPlaybackAudio::hasOutput() const {
    if (!m_output)
        return false;
    bool has = false;
    // The wait keeps `has` alive for the lambda that writes it and puts the answer after set-up.
    // It must not be called on the output thread.
    QMetaObject::invokeMethod(m_output, [output = m_output, &has] { has = output->hasOutput(); },
                              Qt::BlockingQueuedConnection);
    return has;
}

}  // namespace lumo
