#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace lumo {

// One subtitle track of a video (in the movie or in a file beside it).
struct SubtitleTrackInfoModel {
    SubtitleTrackInfoModel(int32_t id, QString trackName, QString trackId, std::optional<QString> language,
                           std::optional<QUrl> fileURL, bool isEnabled)
        : m_id(id),
          trackName(std::move(trackName)),
          trackId(std::move(trackId)),
          language(std::move(language)),
          fileURL(std::move(fileURL)),
          isEnabled(isEnabled) {}

    int32_t id() const { return m_id; }

private:
    int32_t m_id;

public:
    QString trackName;
    QString trackId;  // text, not a number
    std::optional<QString> language;
    std::optional<QUrl> fileURL;
    bool isEnabled;

    bool operator==(const SubtitleTrackInfoModel&) const = default;
};

// Every field in order; an optional as a presence marker, then its value.
inline size_t qHash(const SubtitleTrackInfoModel& track, size_t seed = 0) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, track.id());
    seed = combine(seed, track.trackName);
    seed = combine(seed, track.trackId);
    seed = combine(seed, track.language.has_value());
    if (track.language)
        seed = combine(seed, *track.language);
    seed = combine(seed, track.fileURL.has_value());
    if (track.fileURL)
        seed = combine(seed, *track.fileURL);
    return combine(seed, track.isEnabled);
}

}  // namespace lumo
