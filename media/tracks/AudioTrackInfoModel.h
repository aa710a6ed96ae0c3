/*
 * Holds the values that describe one audio track and makes them comparable and hashable. The id
 * has a getter but no setter, while the other fields are open to change. Equality and hash cover
 * the same fields, so a track used as a key in a hashed container must not be altered while it is
 * in there.
 */
#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumo {

// One audio track of a video, ready for a track choice.
struct AudioTrackInfoModel {
    AudioTrackInfoModel(int32_t id, QString trackName, QString codecName, uint32_t channelsNumber, uint32_t rate,
                        std::optional<QString> language, bool isEnabled)
        : m_id(id),
          trackName(std::move(trackName)),
          codecName(std::move(codecName)),
          channelsNumber(channelsNumber),
          rate(rate),
          language(std::move(language)),
          isEnabled(isEnabled) {}

    int32_t id() const { return m_id; }

private:
    int32_t m_id;

public:
    QString trackName;
    QString codecName;
    uint32_t channelsNumber;
    uint32_t rate;
    std::optional<QString> language;
    bool isEnabled;

    // Compares m_id as well as the public fields, so a different isEnabled alone makes two tracks
    // unequal.
    bool operator==(const AudioTrackInfoModel&) const = default;
};

// Every field in order; an optional as a presence marker, then its value.
inline size_t qHash(const AudioTrackInfoModel& track, size_t seed = 0) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, track.id());
    seed = combine(seed, track.trackName);
    seed = combine(seed, track.codecName);
    seed = combine(seed, track.channelsNumber);
    seed = combine(seed, track.rate);
    // The marker lets a missing language and an empty one hash differently, as operator== tells
    // them apart too.
    seed = combine(seed, track.language.has_value());
    if (track.language)
        seed = combine(seed, *track.language);
    return combine(seed, track.isEnabled);
}

}  // namespace lumo
