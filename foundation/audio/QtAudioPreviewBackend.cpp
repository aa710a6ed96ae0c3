/*
 * Drives a QMediaPlayer and turns its signals into two item events: a change of status and the end
 * of the item. Loading an item resets the state, and the player's media status then moves the item
 * from loading to ready or failed. A seek made while nothing plays is kept in
 * m_positionBeforePlay, which stands in for the current time until playback has started and
 * reported a position. Seek completions are queued on the event loop with a generation number, so
 * one overtaken by a new item or a cancel reports false.
 */
#include "audio/QtAudioPreviewBackend.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QMetaObject>

namespace lumo {

QtAudioPreviewBackend::QtAudioPreviewBackend(QObject* parent)
    : QObject(parent), m_audioOutput(std::make_unique<QAudioOutput>()), m_player(std::make_unique<QMediaPlayer>()) {
    // The player only borrows the output. m_audioOutput is declared before m_player, so it is
    // built first and destroyed last.
    m_player->setAudioOutput(m_audioOutput.get());
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, &QtAudioPreviewBackend::mediaStatusChanged);
    connect(m_player.get(), &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (!m_positionBeforePlay || m_player->playbackState() != QMediaPlayer::PlayingState)
            return;
        // Copied and cleared before setPosition, which may emit positionChanged again and would
        // find the value still set. With 5000 remembered and a first report of 0 the player is
        // moved to 5000; if it already reports 5000, nothing more is done.
        const int64_t target = *m_positionBeforePlay;
        m_positionBeforePlay.reset();
        if (position != target)
            m_player->setPosition(target);
    });
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        // Errors raised while no item is set are dropped. Several errors for one item give a
        // single event, as setStatus ignores an unchanged status.
        if (error != QMediaPlayer::NoError && m_hasItem)
            setStatus(ItemStatus::failed);
    });
}

// The callbacks are cleared and the signals disconnected before stop(), which can itself emit
// state and position changes into an object being torn down.
QtAudioPreviewBackend::~QtAudioPreviewBackend() {
    m_events = {};
    disconnect(m_player.get(), nullptr, this, nullptr);
    m_player->stop();
    m_player->setAudioOutput(nullptr);
}

void QtAudioPreviewBackend::setEvents(Events events) {
    m_events = std::move(events);
}

void QtAudioPreviewBackend::replaceCurrentItem(const QUrl& url) {
    // Completions still queued for the previous item now report false.
    ++m_seekGeneration;
    m_hasItem = !url.isEmpty();
    m_observingItem = m_hasItem;
    m_atEnd = false;
    m_positionBeforePlay.reset();
    // Assigned directly and not through setStatus, so the move to loading raises no event.
    m_status = m_hasItem ? ItemStatus::loading : ItemStatus::Unset;
    m_player->stop();
    m_player->setSource(url);
}

bool QtAudioPreviewBackend::hasCurrentItem() const {
    return m_hasItem;
}

AudioPreviewBackend::ItemStatus QtAudioPreviewBackend::itemStatus() const {
    return m_status;
}

int64_t QtAudioPreviewBackend::durationMs() const {
    return m_player->duration();
}

int64_t QtAudioPreviewBackend::currentTimeMs() const {
    // A waiting seek counts as the current time: after seeking to 5000 while paused this gives
    // 5000 at once, whatever the player reports.
    return m_positionBeforePlay ? *m_positionBeforePlay : m_player->position();
}

double QtAudioPreviewBackend::rate() const {
    // Zero means not playing; the player's own playbackRate keeps the last speed set even while
    // paused.
    return m_player->playbackState() == QMediaPlayer::PlayingState ? m_player->playbackRate() : 0.0;
}

void QtAudioPreviewBackend::play(double rate) {
    m_player->setPlaybackRate(rate);
    // The value stays set here; the positionChanged handler clears it at the first report that
    // arrives while playing.
    if (m_positionBeforePlay)
        m_player->setPosition(*m_positionBeforePlay);
    m_player->play();
    m_atEnd = false;
    // A position set while not playing does not survive the start (and
    // playing again after the end starts from the beginning): the last seek
    // is applied again once the player reports its first position.
}

void QtAudioPreviewBackend::setRate(double rate) {
    m_player->setPlaybackRate(rate);
}

void QtAudioPreviewBackend::pause() {
    m_player->pause();
}

void QtAudioPreviewBackend::seek(int64_t positionMs, std::function<void(bool finished)> completion) {
    // m_atEnd covers a seek made from the end-of-item event, when the player may still report that
    // it is playing. Such a seek has to be kept for the next play().
    if (m_player->playbackState() == QMediaPlayer::PlayingState && !m_atEnd) {
        m_player->setPosition(positionMs);
        // An older remembered position would otherwise pull playback back at the next position
        // report.
        m_positionBeforePlay.reset();
    } else {
        m_positionBeforePlay = positionMs;
    }
    if (!completion)
        return;
    // QMediaPlayer seeks without a completion of its own: report it from the
    // event loop, unless a later item or a cancel came first.
    const uint64_t generation = m_seekGeneration;
    // The completion is never called from inside seek(). With this object as context, the queued
    // call is dropped if the object is destroyed first. A second seek does not change the
    // generation, so the completions of both report true.
    QMetaObject::invokeMethod(
        this,
        [this, generation, completion = std::move(completion)] { completion(generation == m_seekGeneration); },
        Qt::QueuedConnection);
}

// Leaves the position and a remembered seek alone; just the outcome given to queued completions
// changes.
void QtAudioPreviewBackend::cancelPendingSeeks() {
    ++m_seekGeneration;
}

void QtAudioPreviewBackend::stopObservingItem() {
    // The status is still tracked, but itemStatusChanged stays silent until an item with a
    // non-empty URL is loaded.
    m_observingItem = false;
}

void QtAudioPreviewBackend::setStatus(ItemStatus status) {
    // Several media statuses map to one item status, so LoadedMedia followed by BufferedMedia
    // raises one event.
    if (m_status == status)
        return;
    m_status = status;
    if (m_observingItem && m_events.itemStatusChanged)
        m_events.itemStatusChanged();
}

void QtAudioPreviewBackend::mediaStatusChanged() {
    if (!m_hasItem)
        return;
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        setStatus(ItemStatus::readyToPlay);
        break;
    case QMediaPlayer::InvalidMedia:
        setStatus(ItemStatus::failed);
        break;
    case QMediaPlayer::EndOfMedia:
        // Set before the event, so that a seek made by the handler is remembered rather than sent
        // to the finished player.
        m_atEnd = true;
        if (m_events.itemFinished)
            m_events.itemFinished();
        break;
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
    // A stall or a load in progress leaves the item status as it was.
    case QMediaPlayer::StalledMedia:
        break;
    }
}

}  // namespace lumo
