/*
 * Builds a HEIF file in memory from HEVC-coded images. addImage and addStereoPair only collect
 * input; write checks it, builds the ftyp, meta and mdat boxes afresh, and fills in the item
 * locations last, because they depend on the final size of the boxes before mdat. Ids are handed
 * out in one sequence: images first, then Exif items, then stereo groups.
 */
#include "heif/HeifWriter.h"

#include "heifprops/HeifClapBox.h"
#include "heifprops/HeifCmexBox.h"
#include "heifprops/HeifColrBox.h"
#include "heif/HeifFtypBox.h"
#include "heifprops/HeifHvcCBox.h"
#include "heifprops/HeifImirBox.h"
#include "heifprops/HeifIrotBox.h"
#include "heifprops/HeifIspeBox.h"
#include "heif/HeifMdatBox.h"
#include "heif/HeifMetaBox.h"
#include "heifprops/HeifPixiBox.h"
#include "image/ImageOrientation.h"

#include <algorithm>

namespace lumo {

namespace {

constexpr uint32_t kHevcItem = fourcc("hvc1");
constexpr uint32_t kExifItem = fourcc("Exif");
// The largest value a 32-bit size or offset field can hold.
constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFull;

}  // namespace

// The id is the image's place in the list counted from 1, so the first image gets 1. write derives
// the same id as index + 1, so the order of m_images must not change in between.
uint32_t HeifWriter::addImage(ImageItem item) {
    m_images.push_back(std::move(item));
    return uint32_t(m_images.size());
}

// The ids are not checked until write, so a pair may be added before its images.
void HeifWriter::addStereoPair(uint32_t leftItemId, uint32_t rightItemId) {
    m_stereoPairs.emplace_back(leftItemId, rightItemId);
}

Result<std::vector<uint8_t>> HeifWriter::write() const {
    const uint32_t imageCount = uint32_t(m_images.size());
    auto knownImage = [&](uint32_t id) { return id >= 1 && id <= imageCount; };
    if (imageCount == 0)
        return Error::make(ErrorKind::InvalidInput, "HEIF writer: no image");
    // An id of 0 means that none was chosen, and the first image becomes the primary item.
    const uint32_t primary = m_primaryItemId ? m_primaryItemId : 1;
    if (!knownImage(primary))
        return Error::make(ErrorKind::InvalidInput, "HEIF writer: unknown primary item");
    for (const auto& [left, right] : m_stereoPairs)
        if (!knownImage(left) || !knownImage(right) || left == right)
            return Error::make(ErrorKind::InvalidInput, "HEIF writer: a stereo pair needs two different images");

    auto ftyp = std::make_unique<HeifFtypBox>(fourcc("heic"), 0,
                                              std::vector<uint32_t>{fourcc("mif1"), fourcc("heic")});
    auto meta = std::make_unique<HeifMetaBox>();
    auto mdat = std::make_unique<HeifMdatBox>();
    meta->addChild(std::make_unique<HeifHdlrBox>(HeifHdlrBox::kPictureHandler, ""));
    meta->addChild(std::make_unique<HeifPitmBox>(primary));
    // addChild takes ownership and returns the child, so these raw pointers hold as long as meta
    // does. iref and iprp stay outside meta for now: iref is added only if it gets references,
    // iprp once its ipma is complete. ipco stays valid when iprp is moved, since only the owning
    // pointer moves, not the box.
    auto* iloc = static_cast<HeifIlocBox*>(&meta->addChild(std::make_unique<HeifIlocBox>()));
    auto* iinf = static_cast<HeifIinfBox*>(&meta->addChild(std::make_unique<HeifIinfBox>()));
    auto iref = std::make_unique<HeifIrefBox>();
    auto iprp = std::make_unique<HeifIprpBox>();
    auto* ipco = static_cast<HeifIpcoBox*>(&iprp->addChild(std::make_unique<HeifIpcoBox>()));
    auto ipma = std::make_unique<HeifIpmaBox>();

    // Chunks in mdat, and where each item's chunk is.
    std::vector<std::pair<uint32_t, uint64_t>> chunkOffsets;
    // Appends the bytes to mdat and gives the item one extent with its length and a zero offset.
    // The offset inside mdat is kept in chunkOffsets until the payload's place in the file is
    // known.
    auto addLocation = [&](uint32_t itemId, std::shared_ptr<const std::vector<uint8_t>> bytes) {
        // Read before the pointer is moved into addChunk, which leaves bytes null.
        const uint64_t length = bytes->size();
        chunkOffsets.emplace_back(itemId, mdat->addChunk(std::move(bytes)));
        HeifIlocBox::Item item;
        item.itemId = itemId;
        item.extents.push_back({0, 0, length});
        iloc->addItem(std::move(item));
    };

    uint32_t nextExifId = imageCount + 1;
    for (uint32_t index = 0; index < imageCount; ++index) {
        const ImageItem& image = m_images[index];
        const uint32_t itemId = index + 1;
        if (!image.coded || image.coded->data.empty())
            return Error::make(ErrorKind::InvalidInput, "HEIF writer: image " + std::to_string(itemId) + " is empty");
        const HevcStillImage& coded = *image.coded;
        iinf->addChild(std::make_unique<HeifInfeBox>(itemId, kHevcItem));
        // This shared_ptr points at the data member but shares ownership of the whole coded image,
        // so the pixels' bytes are not copied and live as long as mdat holds them.
        addLocation(itemId, std::shared_ptr<const std::vector<uint8_t>>(image.coded, &coded.data));

        auto hvcC = HeifHvcCBox::fromParameterSets(coded.parameterSets, coded.chromaFormatIdc, coded.bitDepth);
        if (!hvcC.ok())
            return hvcC.error();
        // The last argument marks the property as essential: true for the decoder configuration
        // and for the transforms below, which a reader must not ignore, false for properties that
        // only describe the image.
        ipma->associate(itemId, ipco->addProperty(std::move(hvcC.value())), true);
        ipma->associate(itemId,
                        ipco->addProperty(std::make_unique<HeifIspeBox>(uint32_t(coded.codedWidth),
                                                                        uint32_t(coded.codedHeight))),
                        false);
        HeifColrBox::Nclx nclx{coded.colourPrimaries, coded.transferCharacteristics, coded.matrixCoefficients,
                               coded.fullRange};
        ipma->associate(itemId, ipco->addProperty(std::make_unique<HeifColrBox>(nclx)), false);
        // One depth for each of three channels: an 8-bit image gives 8, 8, 8.
        ipma->associate(itemId,
                        ipco->addProperty(std::make_unique<HeifPixiBox>(
                            std::vector<uint8_t>(3, coded.bitDepth))),
                        false);
        if (image.intrinsics)
            ipma->associate(itemId,
                            // Relative to the coded size (ispe), as readers scale it back.
                            ipco->addProperty(HeifCminBox::fromPixels(*image.intrinsics, uint32_t(coded.codedWidth),
                                                                      uint32_t(coded.codedHeight))),
                            false);
        if (image.extrinsics)
            ipma->associate(itemId,
                            ipco->addProperty(HeifCmexBox::make(image.extrinsics->positionMicrometers,
                                                                image.extrinsics->rotation,
                                                                image.extrinsics->coordinateSystemId)),
                            false);
        // Transforms in the order HEIF applies them: crop, rotate, mirror.
        if (coded.width != coded.codedWidth || coded.height != coded.codedHeight)
            ipma->associate(itemId,
                            ipco->addProperty(HeifClapBox::topLeftCrop(uint32_t(coded.width), uint32_t(coded.height),
                                                                       uint32_t(coded.codedWidth),
                                                                       uint32_t(coded.codedHeight))),
                            true);
        // The orientation splits into quarter turns and an optional mirror, each added only when
        // needed, so an upright image gets neither. The rotation must be associated first: after a
        // single quarter turn, a left-right mirror equals a top-bottom mirror made before it, so
        // swapping the two would change the picture.
        const auto transform = ImageOrientation::heifTransform(image.orientation);
        if (transform.quarterTurnsAntiClockwise != 0)
            ipma->associate(itemId, ipco->addProperty(std::make_unique<HeifIrotBox>(transform.quarterTurnsAntiClockwise)),
                            true);
        if (transform.mirror != ImageOrientation::Mirror::Unset)
            ipma->associate(itemId,
                            ipco->addProperty(std::make_unique<HeifImirBox>(
                                transform.mirror == ImageOrientation::Mirror::LeftRight
                                    ? HeifImirBox::Direction::LeftRight
                                    : HeifImirBox::Direction::TopBottom)),
                            true);
    }
    // A second pass, so that Exif ids come after all image ids. With three images of which the
    // first and third have Exif, those items get ids 4 and 5 and nextExifId ends at 6.
    for (uint32_t index = 0; index < imageCount; ++index) {
        const ImageItem& image = m_images[index];
        if (image.exif.empty())
            continue;
        const uint32_t exifId = nextExifId++;
        iinf->addChild(std::make_unique<HeifInfeBox>(exifId, kExifItem));
        // The item starts with the offset of the TIFF header after this field.
        auto bytes = std::make_shared<std::vector<uint8_t>>(4 + image.exif.size(), 0);
        // The four bytes in front stay zero, meaning that the TIFF header follows at once, so
        // image.exif has to begin with that header. 10 bytes of Exif make a 14-byte item.
        std::copy(image.exif.begin(), image.exif.end(), bytes->begin() + 4);
        addLocation(exifId, std::move(bytes));
        // The reference runs from the Exif item to the image it describes, not the other way
        // round.
        iref->addReference({HeifIrefBox::kContentDescribes, exifId, {index + 1}});
    }
    if (!iref->references().empty())
        meta->addChild(std::move(iref));
    // ipma is null after this move, so all associations must have been made by now.
    iprp->addChild(std::move(ipma));
    meta->addChild(std::move(iprp));
    if (!m_stereoPairs.empty()) {
        auto grpl = std::make_unique<HeifGrplBox>();
        // In the example of three images and two Exif items, the first group gets id 6.
        uint32_t groupId = nextExifId;  // group ids follow every item id
        for (const auto& [left, right] : m_stereoPairs)
            grpl->addChild(std::make_unique<HeifSterBox>(groupId++, left, right));
        meta->addChild(std::move(grpl));
    }

    // Item locations are file offsets into mdat, known once the boxes
    // before it are sized; the offset fields have a fixed width, so filling
    // them in does not change those sizes.
    const uint64_t estimate = ftyp->size() + meta->size() + mdat->size();
    if (estimate > kMaxFileBytes)
        return Error::make(ErrorKind::InvalidInput, "HEIF writer: the file would exceed 4 GB");
    // Must come before meta is measured on the next line: the offsets are still zero there, and
    // the field width must already be the one used for the real values.
    iloc->setMinimumOffsetSize(4);
    // The 8 bytes are mdat's own header, a 32-bit size and a type. With a 24-byte ftyp and a
    // 400-byte meta the payload starts at 432, and a chunk at offset 100 inside it lies at 532 in
    // the file.
    const uint64_t mdatPayloadStart = ftyp->size() + meta->size() + 8;
    for (auto& item : iloc->items())
        for (const auto& [itemId, offset] : chunkOffsets)
            if (itemId == item.itemId)
                item.extents[0].offset = mdatPayloadStart + offset;

    HeifByteWriter writer;
    ftyp->write(writer);
    meta->write(writer);
    // The offsets were computed from the measured sizes. If the bytes written differ from those,
    // each item would point to the wrong place, so no file is returned.
    if (writer.position() + 8 != mdatPayloadStart)
        return Error::make(ErrorKind::Internal, "HEIF writer: meta box changed size while its offsets were set");
    mdat->write(writer);
    return writer.takeBytes();
}

}  // namespace lumo
