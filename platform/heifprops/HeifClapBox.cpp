/*
 * Builds, reads and writes a crop as four fractions, in the order width, height, horizontal
 * offset, vertical offset. Offsets run from the picture's centre to the crop's, so a crop kept at
 * the top left has offsets of zero or less.
 */
#include "heifprops/HeifClapBox.h"

namespace lumo {

std::unique_ptr<HeifClapBox> HeifClapBox::topLeftCrop(uint32_t width, uint32_t height, uint32_t codedWidth,
                                                      uint32_t codedHeight) {
    auto box = std::make_unique<HeifClapBox>();
    box->m_width = {int32_t(width), 1};
    box->m_height = {int32_t(height), 1};
    // Centre of the crop minus centre of the picture, in half pixels.
    box->m_horizontalOffset = {int32_t(width) - int32_t(codedWidth), 2};
    // Keeping 1080 of 1088 rows gives -8/2: the crop's centre, at 540, lies 4 pixels above the
    // picture's, at 544.
    box->m_verticalOffset = {int32_t(height) - int32_t(codedHeight), 2};
    return box;
}

void HeifClapBox::parse(HeifByteReader& reader, const HeifParseLimits&) {
    for (Fraction* fraction : {&m_width, &m_height, &m_horizontalOffset, &m_verticalOffset}) {
        fraction->numerator = reader.read32s();
        fraction->denominator = reader.read32();
        if (reader.ok() && fraction->denominator == 0)
            reader.fail("zero denominator");
    }
    // Denominators are unsigned and known not to be zero here, so the numerator's sign alone tells
    // whether a size is positive.
    if (reader.ok() && (m_width.numerator <= 0 || m_height.numerator <= 0))
        reader.fail("empty clean aperture");
}

void HeifClapBox::writePayload(HeifByteWriter& writer) const {
    for (const Fraction* fraction : {&m_width, &m_height, &m_horizontalOffset, &m_verticalOffset}) {
        writer.write32s(fraction->numerator);
        writer.write32(fraction->denominator);
    }
}

void HeifClapBox::dumpFields(std::string& out, const std::string& indent) const {
    auto text = [](const Fraction& f) { return std::to_string(f.numerator) + "/" + std::to_string(f.denominator); };
    out += indent + "size: " + text(m_width) + " x " + text(m_height) + "\n";
    out += indent + "offset: " + text(m_horizontalOffset) + " ; " + text(m_verticalOffset) + "\n";
}

}  // namespace lumo
