#pragma once

#include "heif/HeifBox.h"

#include <array>
#include <cstdint>
#include <optional>

namespace lumo {

// 'cmex': camera extrinsics of an image item: the camera's position in
// micrometres, its orientation as a unit quaternion (x, y, z stored, w
// implied non-negative) and the world coordinate system it refers to. Each
// field is present only when its flag is set.
class HeifCmexBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("cmex");

    HeifCmexBox() : HeifFullBox(kType) {}

    // Position in micrometres, a rotation matrix given row by row, and the
    // coordinate system id. Zero fields and an identity rotation are left out.
    static std::unique_ptr<HeifCmexBox> make(const std::array<int32_t, 3>& positionMicrometers,
                                             const std::array<double, 9>& rotation, uint32_t coordinateSystemId);

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    // Absent axes read as 0.
    std::array<int32_t, 3> positionMicrometers() const;
    // Row by row; the identity without an orientation.
    std::array<double, 9> rotationMatrix() const;
    uint32_t coordinateSystemId() const { return m_coordinateSystemId.value_or(0); }

protected:
    uint32_t flagsToWrite() const override;
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    std::array<std::optional<int32_t>, 3> m_position;
    // Quaternion x, y, z in 2^-14 (16-bit fields) or 2^-30 (32-bit fields).
    std::optional<std::array<int32_t, 3>> m_quaternion;
    bool m_largeQuaternion = false;
    std::optional<uint32_t> m_coordinateSystemId;
};

}  // namespace lumo
