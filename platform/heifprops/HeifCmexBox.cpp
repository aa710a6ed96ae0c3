/*
 * Converts a camera pose between a rotation matrix with micrometre offsets and a payload whose
 * layout depends on flag bits. A box is filled either by make from a pose or by parse from bytes;
 * the accessors, the dump and the writer then work from the same optional fields. Whether an
 * optional holds a value decides both its flag bit and its bytes, so flagsToWrite, writePayload
 * and parse must agree on conditions, widths and order.
 */
#include "heifprops/HeifCmexBox.h"

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {

// Flags of 0x29, for example, announce an x position, a 16-bit orientation and a coordinate system
// id: 4 + 6 + 4 bytes after the version and flags.
enum : uint32_t {
    kPositionXPresent = 0x01,
    kPositionYPresent = 0x02,
    kPositionZPresent = 0x04,
    kOrientationPresent = 0x08,
    kLargeRotationFields = 0x10,
    kCoordinateSystemIdPresent = 0x20,
};

double quaternionScale(bool large) {
    return large ? double(1u << 30) : double(1u << 14);
}

}  // namespace

std::unique_ptr<HeifCmexBox> HeifCmexBox::make(const std::array<int32_t, 3>& positionMicrometers,
                                               const std::array<double, 9>& r, uint32_t coordinateSystemId) {
    auto box = std::make_unique<HeifCmexBox>();
    for (size_t axis = 0; axis < 3; ++axis)
        if (positionMicrometers[axis] != 0)
            box->m_position[axis] = positionMicrometers[axis];
    if (coordinateSystemId != 0)
        box->m_coordinateSystemId = coordinateSystemId;

    // Rotation matrix to unit quaternion (w >= 0).
    double w = 0, x = 0, y = 0, z = 0;
    const double trace = r[0] + r[4] + r[8];
    // Each branch takes the root of the largest usable component, so the divisor s stays well away
    // from zero. A quarter turn about z has trace 1: s = 2.828, w = 0.7071 and z = (1 - -1) /
    // 2.828 = 0.7071. A half turn about x has trace -1 and lands in the second branch with s = 4,
    // x = 1, w = 0.
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        w = 0.25 * s;
        x = (r[7] - r[5]) / s;
        y = (r[2] - r[6]) / s;
        z = (r[3] - r[1]) / s;
    } else if (r[0] > r[4] && r[0] > r[8]) {
        const double s = std::sqrt(1.0 + r[0] - r[4] - r[8]) * 2;
        w = (r[7] - r[5]) / s;
        x = 0.25 * s;
        y = (r[1] + r[3]) / s;
        z = (r[2] + r[6]) / s;
    } else if (r[4] > r[8]) {
        const double s = std::sqrt(1.0 + r[4] - r[0] - r[8]) * 2;
        w = (r[2] - r[6]) / s;
        x = (r[1] + r[3]) / s;
        y = 0.25 * s;
        z = (r[5] + r[7]) / s;
    } else {
        const double s = std::sqrt(1.0 + r[8] - r[0] - r[4]) * 2;
        w = (r[3] - r[1]) / s;
        x = (r[2] + r[6]) / s;
        y = (r[5] + r[7]) / s;
        z = 0.25 * s;
    }
    // A quaternion and its negation describe the same rotation. Since w is not stored and
    // rotationMatrix takes its positive root, the sign has to move into x, y and z here.
    if (w < 0) {
        x = -x;
        y = -y;
        z = -z;
    }
    // The identity gives x = y = z = 0 and stays absent. A matrix with NaN entries ends in
    // non-finite components and is left out the same way.
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && (x != 0 || y != 0 || z != 0)) {
        box->m_largeQuaternion = true;
        const double scale = quaternionScale(true);
        // The upper clamp keeps a component below 1: x = 1 becomes 1073741823 instead of 2^30.
        auto fixed = [&](double v) { return int32_t(std::clamp(std::round(v * scale), -scale, scale - 1)); };
        box->m_quaternion = std::array<int32_t, 3>{fixed(x), fixed(y), fixed(z)};
    }
    return box;
}

void HeifCmexBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    parseVersionAndFlags(reader);
    if (version() != 0) {
        reader.fail("cmex version " + std::to_string(version()));
        return;
    }
    const uint32_t present = flags();
    const uint32_t positionFlags[3] = {kPositionXPresent, kPositionYPresent, kPositionZPresent};
    for (size_t axis = 0; axis < 3; ++axis) {
        // Resetting before the flag test keeps a value from an earlier make or parse from
        // surviving when its flag is clear.
        m_position[axis].reset();
        if (present & positionFlags[axis])
            m_position[axis] = reader.read32s();
    }
    m_quaternion.reset();
    // Must be known before the components are read, as it selects both their width and their
    // scale. Without an orientation the bit has no effect, and flagsToWrite drops it.
    m_largeQuaternion = (present & kLargeRotationFields) != 0;
    if (present & kOrientationPresent) {
        std::array<int32_t, 3> q{};
        for (int32_t& value : q)
            value = m_largeQuaternion ? reader.read32s() : reader.read16s();
        const double scale = quaternionScale(m_largeQuaternion);
        // Squares are summed in double because 2^30 squared overflows 32 bits. The tolerance
        // admits rounding: 16-bit (16384, 0, 0) gives exactly 1, while (16384, 200, 0) gives about
        // 1.00015 and fails.
        const double sum = (double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2]) / (scale * scale);
        if (sum > 1.0 + 1e-6)
            reader.fail("quaternion longer than 1");
        m_quaternion = q;
    }
    m_coordinateSystemId.reset();
    if (present & kCoordinateSystemIdPresent)
        m_coordinateSystemId = reader.read32();
}

uint32_t HeifCmexBox::flagsToWrite() const {
    uint32_t present = 0;
    if (m_position[0])
        present |= kPositionXPresent;
    if (m_position[1])
        present |= kPositionYPresent;
    if (m_position[2])
        present |= kPositionZPresent;
    if (m_quaternion) {
        present |= kOrientationPresent;
        if (m_largeQuaternion)
            present |= kLargeRotationFields;
    }
    if (m_coordinateSystemId)
        present |= kCoordinateSystemIdPresent;
    return present;
}

void HeifCmexBox::writePayload(HeifByteWriter& writer) const {
    writeVersionAndFlags(writer);
    for (const auto& axis : m_position)
        if (axis)
            writer.write32s(*axis);
    if (m_quaternion)
        for (int32_t value : *m_quaternion) {
            // The narrowing below loses nothing: make always chooses 32-bit fields, so 16-bit
            // components can come only from read16s in parse.
            if (m_largeQuaternion)
                writer.write32s(value);
            else
                writer.write16s(int16_t(value));
        }
    if (m_coordinateSystemId)
        writer.write32(*m_coordinateSystemId);
}

std::array<int32_t, 3> HeifCmexBox::positionMicrometers() const {
    return {m_position[0].value_or(0), m_position[1].value_or(0), m_position[2].value_or(0)};
}

std::array<double, 9> HeifCmexBox::rotationMatrix() const {
    if (!m_quaternion)
        return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double scale = quaternionScale(m_largeQuaternion);
    const double x = (*m_quaternion)[0] / scale;
    const double y = (*m_quaternion)[1] / scale;
    const double z = (*m_quaternion)[2] / scale;
    // parse accepts sums slightly above 1, which would make the root NaN without the max. For z =
    // 0.7071, w is 0.7071 too and the second matrix entry becomes -2zw = -1, matching the sign
    // convention in make.
    const double w = std::sqrt(std::max(0.0, 1 - (x * x + y * y + z * z)));
    return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
            2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
            2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
}

void HeifCmexBox::dumpFields(std::string& out, const std::string& indent) const {
    HeifFullBox::dumpFields(out, indent);
    const auto position = positionMicrometers();
    out += indent + "position (um): " + std::to_string(position[0]) + " ; " + std::to_string(position[1]) + " ; " +
           std::to_string(position[2]) + "\n";
    if (m_quaternion)
        out += indent + "quaternion: " + std::to_string((*m_quaternion)[0]) + " ; " +
               std::to_string((*m_quaternion)[1]) + " ; " + std::to_string((*m_quaternion)[2]) +
               (m_largeQuaternion ? " (2^-30)\n" : " (2^-14)\n");
    out += indent + "coordinate system id: " + std::to_string(coordinateSystemId()) + "\n";
}

}  // namespace lumo
