#pragma once

#include "media/Error.h"
#include "heifprops/HeifCminBox.h"
#include "codec/HevcStillImageEncoder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lumo {

// Assembles a HEIF file of coded HEVC images: 'ftyp', a 'meta' box (handler,
// primary item, locations, item information, Exif references, properties
// and stereo-pair groups) and one 'mdat' with every item's bytes.
//
// Each image gets hvcC, ispe, colr (nclx), pixi and, as it asks, cmin, cmex,
// a clap that crops padding away, and irot/imir for its orientation; its
// Exif becomes an 'Exif' item that describes it ('cdsc').
class HeifWriter {
public:
    struct Extrinsics {
        std::array<int32_t, 3> positionMicrometers{};
        std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row
        uint32_t coordinateSystemId = 0;
    };

    struct ImageItem {
        std::shared_ptr<const HevcStillImage> coded;
        int orientation = 1;  // Exif orientation, written as irot and imir
        std::optional<HeifCminBox::Intrinsics> intrinsics;  // in pixels of the picture
        std::optional<Extrinsics> extrinsics;
        std::vector<uint8_t> exif;  // TIFF bytes; empty for none
    };

    // Adds an image and returns its item id (1, 2, ... in order).
    uint32_t addImage(ImageItem item);
    // The primary item (the first image when never set).
    void setPrimaryItem(uint32_t itemId) { m_primaryItemId = itemId; }
    // A stereo pair: the left-eye and the right-eye image.
    void addStereoPair(uint32_t leftItemId, uint32_t rightItemId);

    // The whole file. InvalidInput without images, with unknown item ids or
    // beyond 4 GB.
    Result<std::vector<uint8_t>> write() const;

private:
    std::vector<ImageItem> m_images;
    uint32_t m_primaryItemId = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_stereoPairs;
};

}  // namespace lumo
