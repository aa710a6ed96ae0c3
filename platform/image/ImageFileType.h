#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lumo {

// The image file types the engine reads and writes, named by their uniform
// type identifiers.
enum class ImageFileType { Unset = 0, Heic, Jpeg, Png };

// "public.heic" (or "public.heif"), "public.jpeg", "public.png"; Unset otherwise.
ImageFileType imageFileTypeForIdentifier(const std::string& identifier);
std::string imageFileTypeIdentifier(ImageFileType type);
// The type a file's first bytes announce (12 are enough); Unset when unknown.
ImageFileType sniffImageFileType(std::span<const uint8_t> head);

}  // namespace lumo
