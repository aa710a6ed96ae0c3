#pragma once

#include "media/Error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumo {

// Track user data that libavformat's mov muxer cannot write, added to a
// finished movie: the tagged characteristics ('trak/udta/tagc') of the first
// track with a given handler type ('vide' for video).
//
// The movie box is read, the track's 'udta' is created or extended, and the
// movie box is written back with its sizes recomputed through MovieFile: in
// place when it is the last box of the file (as the muxer leaves it without
// faststart), otherwise the old one becomes a 'free' box and the new one is
// appended. Sample data never moves, so chunk offsets stay valid.
class QuickTimeUserData {
public:
    static constexpr uint32_t kVideoHandler = 0x76696465;  // 'vide'

    explicit QuickTimeUserData(uint32_t handlerType = kVideoHandler) : m_handlerType(handlerType) {}

    // Adds one characteristic; the same text twice is written once.
    void addTaggedCharacteristic(std::string characteristic);
    const std::vector<std::string>& taggedCharacteristics() const { return m_taggedCharacteristics; }
    bool empty() const { return m_taggedCharacteristics.empty(); }

    // Writes the user data into the movie open read-write as `fd`; `fileName`
    // is for messages. Io or NoSpace when the file cannot be read or written,
    // InvalidInput when its boxes do not walk to its end, it holds no movie box
    // or several, or no such track; the file is unchanged unless it succeeds.
    Status writeInto(int fd, const std::string& fileName) const;

private:
    uint32_t m_handlerType;
    std::vector<std::string> m_taggedCharacteristics;
};

}  // namespace lumo
