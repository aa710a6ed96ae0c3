/*
 * Turns the values of a stereo photo into text lines behind a signature and reads them back.
 * Writing adds a line only for a value that is set. Reading checks size and signature first, then
 * takes the lines in any order, passing over unknown keys and numbers that do not parse. The two
 * directions share only the signature constant and the spelling of the keys, so a key changed in
 * one must change in the other.
 */
#include "image/StereoMakerNote.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumo {

namespace {

// Seventeen significant digits identify a double exactly, while a whole number such as 5048 still
// prints without a fraction.
std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::optional<double> parseNumber(const std::string& text) {
    // strtod consumes nothing of an empty text, so the end check below would pass and yield 0.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so a leftover value would reject a
    // good number.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be consumed: "12x" fails, and so do "inf" and "nan".
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Reads through a double, so "2e2" gives 200 and "1.5" gives nothing. The limit lies below 2^53
// (about 9.007e15), where a double still holds whole numbers exactly and the cast cannot overflow.
std::optional<int64_t> parseInteger(const std::string& text) {
    const auto value = parseNumber(text);
    if (!value || *value != std::floor(*value) || std::abs(*value) > 9.0e15)
        return std::nullopt;
    return int64_t(*value);
}

}  // namespace

std::vector<uint8_t> StereoMakerNote::encode(const Values& values) {
    std::string text = kSignature;
    if (values.group) {
        const ImageGroupMembership& group = *values.group;
        if (group.type == ImageGroupType::StereoPair)
            text += "group=stereo-pair\n";
        if (group.eye != StereoView::Unset)
            text += std::string("eye=") + (group.eye == StereoView::Left ? "left" : "right") + "\n";
        if (!group.index.empty()) {
            text += "index=";
            // The comma goes before each number but the first: 0 and 1 become "0,1".
            for (size_t i = 0; i < group.index.size(); ++i)
                text += (i ? "," : "") + std::to_string(group.index[i]);
            text += "\n";
        }
        if (group.baselineMicrometers)
            text += "baseline=" + std::to_string(*group.baselineMicrometers) + "\n";
        if (group.disparityAdjustment)
            text += "disparity=" + std::to_string(*group.disparityAdjustment) + "\n";
        if (group.orientation)
            text += "groupOrientation=" + std::to_string(*group.orientation) + "\n";
    }
    if (values.pairDisparityAdjustment)
        text += "pairDisparity=" + std::to_string(*values.pairDisparityAdjustment) + "\n";
    for (const auto& [key, value] : values.makerApple) {
        // Keys are the maker's short tags; anything that would break a line is left out.
        if (key.empty() || key.find_first_of("=\n") != std::string::npos)
            continue;
        // The prefix keeps the maker's keys apart from the note's own. A value that is not finite
        // prints as text that decode passes over.
        text += "maker." + key + "=" + number(value) + "\n";
    }
    return {text.begin(), text.end()};
}

std::optional<StereoMakerNote::Values> StereoMakerNote::decode(std::span<const uint8_t> bytes) {
    const size_t signatureLength = std::strlen(kSignature);
    // The length is tested before memcmp, which would otherwise read past the end of a short
    // input.
    if (bytes.size() < signatureLength || bytes.size() > kMaxBytes ||
        std::memcmp(bytes.data(), kSignature, signatureLength) != 0)
        return std::nullopt;
    Values values;
    ImageGroupMembership group;
    bool hasGroup = false;
    std::string text(bytes.begin() + long(signatureLength), bytes.end());
    // A NUL some Exif writers add at the end is not part of the text.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; it then runs to the end of the text, and the loop
        // stops after it.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The first '=' splits the line, so a value may contain more of them.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "group") {
            hasGroup = true;
            // An unknown value leaves the type unset, yet the line still makes the group present.
            group.type = value == "stereo-pair" ? ImageGroupType::StereoPair : ImageGroupType::Unset;
        } else if (key == "eye") {
            hasGroup = true;
            group.eye = value == "left" ? StereoView::Left : value == "right" ? StereoView::Right : StereoView::Unset;
        } else if (key == "index") {
            hasGroup = true;
            size_t position = 0;
            // Pieces that are not whole numbers are dropped: "0,,2" gives 0 and 2. The cap of 16
            // also holds across repeated index lines, which append to the same list.
            while (position <= value.size() && group.index.size() < 16) {
                size_t comma = value.find(',', position);
                if (comma == std::string::npos)
                    comma = value.size();
                if (auto index = parseInteger(value.substr(position, comma - position)))
                    group.index.push_back(*index);
                position = comma + 1;
            }
        } else if (key == "baseline") {
            hasGroup = true;
            // Assigned even when parsing fails, so a later malformed line clears the value of an
            // earlier one.
            group.baselineMicrometers = parseInteger(value);
        } else if (key == "disparity") {
            hasGroup = true;
            group.disparityAdjustment = parseInteger(value);
        } else if (key == "groupOrientation") {
            if (auto orientation = parseInteger(value); orientation && *orientation >= 1 && *orientation <= 8)
                group.orientation = int(*orientation);
        } else if (key == "pairDisparity") {
            values.pairDisparityAdjustment = parseInteger(value);
        } else if (key.rfind("maker.", 0) == 0 && key.size() > 6) {
            // The prefix is six characters long, so "maker.54" is stored under "54".
            if (auto number = parseNumber(value))
                values.makerApple[key.substr(6)] = *number;
        }
    }
    if (hasGroup)
        values.group = group;
    return values;
}

}  // namespace lumo
