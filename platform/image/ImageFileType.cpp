/*
 * Translates between type identifiers and file types, and recognises a type from a file's first
 * bytes. "public.heif" is accepted but comes back as "public.heic".
 */
#include "image/ImageFileType.h"

#include <cstring>

namespace lumo {

ImageFileType imageFileTypeForIdentifier(const std::string& identifier) {
    if (identifier == "public.heic" || identifier == "public.heif")
        return ImageFileType::Heic;
    if (identifier == "public.jpeg")
        return ImageFileType::Jpeg;
    if (identifier == "public.png")
        return ImageFileType::Png;
    return ImageFileType::Unset;
}

std::string imageFileTypeIdentifier(ImageFileType type) {
    switch (type) {
    case ImageFileType::Heic:
        return "public.heic";
    case ImageFileType::Jpeg:
        return "public.jpeg";
    case ImageFileType::Png:
        return "public.png";
    case ImageFileType::Unset:
        break;
    }
    // Unset has no identifier and gives an empty string.
    return {};
}

ImageFileType sniffImageFileType(std::span<const uint8_t> head) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each test checks the size first, so a short or empty head is never read past its end.
    if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return ImageFileType::Jpeg;
    if (head.size() >= 8 && std::memcmp(head.data(), kPng, 8) == 0)
        return ImageFileType::Png;
    // "ftyp" follows a four-byte box size; the brand after it is not examined.
    if (head.size() >= 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0)
        return ImageFileType::Heic;
    return ImageFileType::Unset;
}

}  // namespace lumo
