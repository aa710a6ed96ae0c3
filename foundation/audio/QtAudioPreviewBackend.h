#pragma once

#include "audio/AudioPreviewBackend.h"

#include <QObject>

#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;

namespace lumo {

// The audio preview's player on Qt Multimedia: a QMediaPlayer with a
// QAudioOutput on the default device.
class QtAudioPreviewBackend final : public QObject, public AudioPreviewBackend {
    Q_OBJECT
public:
    explicit QtAudioPreviewBackend(QObject* parent = nullptr);
    ~QtAudioPreviewBackend() override;

    void setEvents(Events events) override;
    void replaceCurrentItem(const QUrl& url) override;
    bool hasCurrentItem() const override;
    ItemStatus itemStatus() const override;
    int64_t durationMs() const override;
    int64_t currentTimeMs() const override;
    double rate() const override;
    void play(double rate) override;
    void setRate(double rate) override;
    void pause() override;
    void seek(int64_t positionMs, std::function<void(bool finished)> completion) override;
    void cancelPendingSeeks() override;
    void stopObservingItem() override;

private:
    void mediaStatusChanged();
    void setStatus(ItemStatus status);

    std::unique_ptr<QAudioOutput> m_audioOutput;
    std::unique_ptr<QMediaPlayer> m_player;
    Events m_events;
    ItemStatus m_status = ItemStatus::Unset;
    bool m_hasItem = false;
    bool m_observingItem = false;
    bool m_atEnd = false;
    std::optional<int64_t> m_positionBeforePlay;  // a seek made while not playing, applied at the next start
    uint64_t m_seekGeneration = 0;
};

}  // namespace lumo
