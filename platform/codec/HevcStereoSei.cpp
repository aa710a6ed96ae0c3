/*
 * Changes the left and right view ids inside an Annex-B HEVC stream without re-encoding it. The
 * stream is split at its start codes, and each prefix SEI unit is stripped of its escape bytes,
 * edited at bit level and escaped again. Bytes outside the changed units are copied as they are.
 * The ids are variable-length codes that need not start on a byte boundary, so new ones are
 * written only when the pair takes exactly as many bits as the old pair. The caller's vector is
 * replaced only if at least one message changed.
 */
#include "codec/HevcStereoSei.h"

#include <cstddef>
#include <optional>

namespace lumo {

namespace {

constexpr int kPrefixSeiNalType = 39;
constexpr uint32_t kThreeDimensionalReferenceDisplaysInfo = 176;

// Removes emulation prevention bytes (00 00 03 -> 00 00).
std::vector<uint8_t> toRbsp(const uint8_t* data, size_t size) {
    std::vector<uint8_t> rbsp;
    rbsp.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        // A 3 is dropped only after two zeros, and the count then restarts: 00 00 03 01 becomes 00
        // 00 01, while a 3 elsewhere is data.
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        rbsp.push_back(data[i]);
        zeros = data[i] == 0 ? zeros + 1 : 0;
    }
    return rbsp;
}

// Inserts emulation prevention bytes.
std::vector<uint8_t> toEbsp(const std::vector<uint8_t>& rbsp) {
    std::vector<uint8_t> ebsp;
    ebsp.reserve(rbsp.size() + rbsp.size() / 64 + 4);
    int zeros = 0;
    for (uint8_t byte : rbsp) {
        // After two zeros, a byte from 0 to 3 could look like a start code or an escape, so a 3
        // goes in front: 00 00 01 becomes 00 00 03 01.
        if (zeros >= 2 && byte <= 3) {
            ebsp.push_back(3);
            zeros = 0;
        }
        ebsp.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return ebsp;
}

// Reads and overwrites bits in place, most significant bit first. Reads stop at the given end.
// Writes do not check it, so the caller must first know that the new bits fit, as rewriteSeiRbsp
// does by comparing lengths.
class BitCursor {
public:
    BitCursor(std::vector<uint8_t>& bytes, size_t bitPosition, size_t bitEnd)
        : m_bytes(bytes), m_position(bitPosition), m_end(bitEnd) {}

    std::optional<uint32_t> bit() {
        if (m_position >= m_end)
            return std::nullopt;
        // Bit position 10, for example, is in byte 1 and is shifted down by 5.
        const uint32_t value = (m_bytes[m_position / 8] >> (7 - m_position % 8)) & 1u;
        ++m_position;
        return value;
    }
    // Reads an unsigned Exp-Golomb code: n zeros, a one, then n more bits, giving 2^n - 1 plus
    // those bits. For 00101, n is 2 and the suffix is 1, so the value is 4.
    std::optional<uint32_t> ue() {
        int leadingZeros = 0;
        for (;;) {
            const auto b = bit();
            if (!b)
                return std::nullopt;
            if (*b)
                break;
            // More than 31 zeros would not fit the 32-bit shift below, so such a code counts as
            // unreadable.
            if (++leadingZeros > 31)
                return std::nullopt;
        }
        uint32_t suffix = 0;
        for (int i = 0; i < leadingZeros; ++i) {
            const auto b = bit();
            if (!b)
                return std::nullopt;
            suffix = (suffix << 1) | *b;
        }
        return (1u << leadingZeros) - 1 + suffix;
    }
    void writeBit(uint32_t value) {
        const uint8_t mask = uint8_t(1u << (7 - m_position % 8));
        if (value)
            m_bytes[m_position / 8] |= mask;
        else
            m_bytes[m_position / 8] &= uint8_t(~mask);
        ++m_position;
    }
    // The inverse of ue(): 4 becomes 5, binary 101, written after two zeros as 00101.
    void writeUe(uint32_t value) {
        const uint32_t coded = value + 1;
        int bits = 0;
        while ((coded >> bits) > 1)
            ++bits;
        for (int i = 0; i < bits; ++i)
            writeBit(0);
        for (int i = bits; i >= 0; --i)
            writeBit((coded >> i) & 1u);
    }
    size_t position() const { return m_position; }
    void seek(size_t position) { m_position = position; }

private:
    std::vector<uint8_t>& m_bytes;
    size_t m_position;
    size_t m_end;
};

// The number of bits writeUe produces: 1 for 0, 3 for 1 and 2, 5 for 3 to 6.
int ueLength(uint32_t value) {
    const uint32_t coded = value + 1;
    int bits = 0;
    while ((coded >> bits) > 1)
        ++bits;
    return 2 * bits + 1;
}

// Rewrites the SEI messages of one prefix SEI NAL unit's RBSP (after the
// two-byte NAL header). Returns the number rewritten.
int rewriteSeiRbsp(std::vector<uint8_t>& rbsp, uint32_t left, uint32_t right) {
    int rewritten = 0;
    size_t offset = 2;
    // A lone 0x80 as the last byte is the stop bit with its padding, not another message.
    while (offset < rbsp.size() && !(rbsp[offset] == 0x80 && offset + 1 == rbsp.size())) {
        uint32_t type = 0;
        // Type and size are each coded as a run of 0xff bytes worth 255 apiece plus one final
        // byte, so a size of 300 is ff 2d.
        while (offset < rbsp.size() && rbsp[offset] == 0xff)
            type += 255, ++offset;
        if (offset >= rbsp.size())
            break;
        type += rbsp[offset++];
        uint32_t size = 0;
        while (offset < rbsp.size() && rbsp[offset] == 0xff)
            size += 255, ++offset;
        if (offset >= rbsp.size())
            break;
        size += rbsp[offset++];
        // A message that claims more bytes than are left ends the walk; rewrites already made in
        // this unit still count.
        if (offset + size > rbsp.size())
            break;
        if (type == kThreeDimensionalReferenceDisplaysInfo) {
            // The cursor ends with this message, so damaged codes cannot lead the reads into the
            // next one.
            BitCursor cursor(rbsp, offset * 8, (offset + size) * 8);
            const bool ok = [&] {
                if (!cursor.ue())  // prec_ref_display_width
                    return false;
                const auto viewingDistanceFlag = cursor.bit();
                // The viewing distance is present only when its flag is set. It has to be skipped
                // correctly, or the ids would be looked for at the wrong bit.
                if (!viewingDistanceFlag || (*viewingDistanceFlag && !cursor.ue()))
                    return false;
                if (!cursor.ue())  // num_ref_displays_minus1
                    return false;
                const size_t idsStart = cursor.position();
                const auto oldLeft = cursor.ue();
                const auto oldRight = cursor.ue();
                if (!oldLeft || !oldRight)
                    return false;
                // Only the sum has to match. Swapping 0 and 1 keeps 4 bits (1 010 becomes 010 1),
                // but replacing them with 1 and 2 needs 6 and is refused. The fields after the ids
                // thus stay in place and the message size stays true.
                if (ueLength(*oldLeft) + ueLength(*oldRight) != ueLength(left) + ueLength(right))
                    return false;
                cursor.seek(idsStart);
                cursor.writeUe(left);
                cursor.writeUe(right);
                return true;
            }();
            if (ok)
                ++rewritten;
        }
        offset += size;
    }
    return rewritten;
}

}  // namespace

int HevcStereoSei::setLeftAndRightViewIds(std::vector<uint8_t>& annexB, uint32_t leftViewId, uint32_t rightViewId) {
    // Find NAL unit boundaries by start codes.
    std::vector<std::pair<size_t, size_t>> units;  // payload begin, end
    size_t i = 0;
    const size_t n = annexB.size();
    auto findStart = [&](size_t from) -> size_t {
        for (size_t k = from; k + 2 < n; ++k)
            if (annexB[k] == 0 && annexB[k + 1] == 0 && annexB[k + 2] == 1)
                return k;
        return n;
    };
    i = findStart(0);
    while (i < n) {
        const size_t begin = i + 3;
        size_t next = findStart(begin);
        size_t end = next;
        // Zeros trimmed here are not lost: they fall into the gap between units, which is copied
        // along with the next start code.
        while (end > begin && annexB[end - 1] == 0 && next < n)
            --end;  // the zero of a four-byte start code belongs to the next unit
        units.emplace_back(begin, end);
        i = next;
    }

    int rewritten = 0;
    std::vector<uint8_t> output;
    output.reserve(n + 16);
    size_t copied = 0;
    for (const auto& [begin, end] : units) {
        // A unit needs something after its two header bytes. The type is the six bits below the
        // top bit of the first byte: 0x4e gives 39.
        if (end <= begin + 2 || ((annexB[begin] >> 1) & 0x3f) != kPrefixSeiNalType)
            continue;
        std::vector<uint8_t> rbsp = toRbsp(annexB.data() + begin, end - begin);
        const int count = rewriteSeiRbsp(rbsp, leftViewId, rightViewId);
        // `copied` does not move for an unchanged unit, so its original bytes go out with the next
        // span or with the tail.
        if (count == 0)
            continue;
        rewritten += count;
        output.insert(output.end(), annexB.begin() + long(copied), annexB.begin() + long(begin));
        // The new bits can create or remove escape bytes, so the unit may change length. That is
        // why the stream is rebuilt in a second vector.
        const std::vector<uint8_t> ebsp = toEbsp(rbsp);
        output.insert(output.end(), ebsp.begin(), ebsp.end());
        copied = end;
    }
    if (rewritten > 0) {
        output.insert(output.end(), annexB.begin() + long(copied), annexB.end());
        annexB = std::move(output);
    }
    return rewritten;
}

}  // namespace lumo
