#pragma once

#include "media/Error.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumo {

// 'tagc': one tagged media characteristic of a track, such as
// "public.contains-stereo-multiview-video", kept in the track's user data
// ('trak/udta'). The payload is the characteristic as UTF-8 text, with no
// terminator and no language code.
class TagcBox {
public:
    static constexpr uint32_t kType = 0x74616763;  // 'tagc'
    static constexpr size_t kMaxCharacteristicBytes = 1024;

    TagcBox() = default;
    explicit TagcBox(std::string characteristic) : m_characteristic(std::move(characteristic)) {}

    // Reads the payload (the bytes after the box header). A trailing NUL that
    // other writers add is dropped; an empty or oversized payload is refused.
    static Result<TagcBox> parse(std::span<const uint8_t> payload);
    // Appends the whole box, header included.
    void write(std::vector<uint8_t>& out) const;
    uint64_t size() const { return 8 + m_characteristic.size(); }
    std::string dump(int indent = 0) const;

    const std::string& characteristic() const { return m_characteristic; }

private:
    std::string m_characteristic;
};

}  // namespace lumo
