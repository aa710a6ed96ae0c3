#include "player/SpatialEnginePlayerControlHandler.h"

#include "facade/LumoSpatialEngine.h"
#include "playback/VideoRead.h"
#include "system/MainThread.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace lumo {

SpatialEnginePlayerControlHandler::SpatialEnginePlayerControlHandler(QObject* parent)
    : SpatialEnginePlayerControlHandler(PlaybackCommands::of(LumoSpatialEngine::shared()), parent) {}

SpatialEnginePlayerControlHandler::SpatialEnginePlayerControlHandler(PlaybackCommands engine, QObject* parent)
    : QObject(parent), m_engine(std::move(engine)) {}

SpatialEnginePlayerControlHandler::~SpatialEnginePlayerControlHandler() = default;

std::shared_ptr<VideoRead> SpatialEnginePlayerControlHandler::reader() const {
    std::lock_guard lock(m_readerMutex);
    return m_reader.lock();
}

void SpatialEnginePlayerControlHandler::setReader(const std::weak_ptr<VideoRead>& reader) {
    {
        std::lock_guard lock(m_readerMutex);
        m_reader = reader;
    }
    readerDidChange();
}

void SpatialEnginePlayerControlHandler::togglePlayPause() {
    if (m_isPlaying) {
        m_engine.pause();
        setIsPlaying(false);
    } else {
        m_standsWhereAsked = false;
        m_engine.play();
        setIsPlaying(true);
    }
}

void SpatialEnginePlayerControlHandler::seek(double seconds) {
    if (m_isPlaying) {
        m_engine.pause();
        setIsPlaying(false);
    }
    m_seekGeneration->fetch_add(1);
    // The position is the one asked for, at once and inside the movie: the
    // next step of the arrow keys goes on from there, whatever the reader
    // still has to tell.
    m_standsWhereAsked = true;
    double position = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    if (std::isfinite(m_totalDuration) && m_totalDuration > 0)
        position = std::min(position, m_totalDuration);
    setSeekPosition(position);
    m_engine.seek(seconds);
}

void SpatialEnginePlayerControlHandler::readerWillLoad(bool keepsPlace) {
    // A movie loaded anew starts from its beginning, and its first frame's
    // time is taken; the same movie loaded again is put back where it
    // stood, and the first frame its load shows says nothing.
    m_standsWhereAsked = keepsPlace;
}

void SpatialEnginePlayerControlHandler::readerDidChange() {
    // Always later, on the GUI thread, even when already there.
    MainThread::post([guard = QPointer<SpatialEnginePlayerControlHandler>(this)] {
        if (guard)
            guard->applyReader();
    });
}

void SpatialEnginePlayerControlHandler::applyReader() {
    const std::shared_ptr<VideoRead> current = reader();
    const double duration = current ? current->duration().seconds() : 0;
    if (duration != m_totalDuration && !(std::isnan(duration) && std::isnan(m_totalDuration))) {
        m_totalDuration = duration;
        emit totalDurationChanged();
    }
    setErrorMessage(QString());
    if (!current)
        return;
    current->setErrorCallback([guard = QPointer<SpatialEnginePlayerControlHandler>(this)](const std::string& description) {
        if (guard)
            guard->setErrorMessage(QString::fromLatin1(kUnreadableText).arg(QString::fromStdString(description)));
    });
    current->setTimeCallback([guard = QPointer<SpatialEnginePlayerControlHandler>(this),
                              generation = m_seekGeneration](double seconds) {
        if (MainThread::isCurrent()) {
            if (guard)
                guard->playTimeDidChange(seconds);
            return;
        }
        MainThread::post([guard, seconds, generation, posted = generation->load()] {
            if (guard && posted == generation->load())
                guard->playTimeDidChange(seconds);
        });
    });
}

void SpatialEnginePlayerControlHandler::playTimeDidChange(double seconds) {
    const std::shared_ptr<VideoRead> current = reader();
    const bool playing = current && current->state() == VideoReadState::Playing;
    // Once sought, the picture stands where it was asked to until the movie
    // plays again: a time told meanwhile is older than the seek (a frame
    // drawn before it, a reload's first frame) and would move the scrubber
    // back.
    if (playing || !m_standsWhereAsked)
        setSeekPosition(seconds);
    setIsPlaying(playing);
}

void SpatialEnginePlayerControlHandler::setIsPlaying(bool isPlaying) {
    if (m_isPlaying == isPlaying)
        return;
    m_isPlaying = isPlaying;
    emit isPlayingChanged();
}

void SpatialEnginePlayerControlHandler::setErrorMessage(const QString& message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    if (!message.isEmpty())
        setIsPlaying(false);
    emit errorMessageChanged();
}

void SpatialEnginePlayerControlHandler::setSeekPosition(double seconds) {
    if (m_seekPosition == seconds)
        return;
    m_seekPosition = seconds;
    emit seekPositionChanged();
}

}  // namespace lumo
