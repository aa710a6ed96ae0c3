// The HEIF boxes: each one survives build -> write -> read -> write with
// the same bytes, and damaged input is refused (or kept raw) without a crash.

#include "heif/HeifBox.h"
#include "heifprops/HeifClapBox.h"
#include "heifprops/HeifCminBox.h"
#include "heifprops/HeifCmexBox.h"
#include "heifprops/HeifColrBox.h"
#include "heif/HeifFtypBox.h"
#include "heifitems/HeifGrplBox.h"
#include "heif/HeifHdlrBox.h"
#include "heifprops/HeifHvcCBox.h"
#include "heifitems/HeifIinfBox.h"
#include "heifitems/HeifIlocBox.h"
#include "heifprops/HeifImirBox.h"
#include "heifprops/HeifIpcoBox.h"
#include "heifprops/HeifIpmaBox.h"
#include "heifprops/HeifIprpBox.h"
#include "heifitems/HeifIrefBox.h"
#include "heifprops/HeifIrotBox.h"
#include "heifprops/HeifIspeBox.h"
#include "heif/HeifMdatBox.h"
#include "heif/HeifMetaBox.h"
#include "heifitems/HeifPitmBox.h"
#include "heifprops/HeifPixiBox.h"
#include "heif/HeifRawBox.h"
#include "heifitems/HeifSterBox.h"
#include "heif/HeifWriter.h"
#include "codec/HevcStillImageEncoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

namespace lumo {
namespace {

// Each call starts a fresh writer, so the bytes begin at offset zero and two results can be
// compared directly. takeBytes ends the writer's use here.
std::vector<uint8_t> bytesOf(const HeifBox& box) {
    HeifByteWriter writer;
    box.write(writer);
    return writer.takeBytes();
}

// Reads one box from the front of the bytes. What follows that box is not looked at, so a test
// that cares about trailing data has to drive its own HeifByteReader, as the whole-file tests
// below do.
Result<std::unique_ptr<HeifBox>> readOne(const std::vector<uint8_t>& bytes, HeifParseLimits limits = {}) {
    HeifByteReader reader(bytes);
    return HeifBox::read(reader, limits);
}

// Build -> write -> read -> write: the same bytes, the same type, a size
// that matches the bytes, and a dump that names the box.
std::unique_ptr<HeifBox> roundTrip(const HeifBox& box) {
    const std::vector<uint8_t> written = bytesOf(box);
    // size() and write() compute the length separately as far as the caller can tell, so they are
    // held against each other here. A later test also cuts a file by size(), which works only
    // while the two agree.
    EXPECT_EQ(box.size(), written.size());
    auto read = readOne(written);
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().description);
    // Expectations here are the EXPECT kind because a fatal ASSERT can't be used in a function
    // that returns a value. A failed read therefore ends in a null pointer, and callers must check
    // for it before using the box.
    if (!read.ok())
        return nullptr;
    EXPECT_EQ(read.value()->type(), box.type());
    EXPECT_EQ(bytesOf(*read.value()), written) << read.value()->dump();
    EXPECT_NE(read.value()->dump().find(fourccText(box.type())), std::string::npos);
    // A raw box gives back the bytes it was read from, so the byte comparison above would pass
    // even if the typed parser had given up. The cast catches that.
    EXPECT_EQ(dynamic_cast<HeifRawBox*>(read.value().get()), nullptr) << "read back as a raw box";
    // value() yields the pointer held inside the result, and a unique_ptr can't be copied, so it
    // has to be moved out.
    return std::move(read.value());
}

// Gives null when the box is of another class. The table's checks dereference the result at once,
// relying on roundTrip having compared the type and ruled out a raw box first.
template <typename Box>
const Box* as(const std::unique_ptr<HeifBox>& box) {
    return dynamic_cast<const Box*>(box.get());
}

TEST(HeifBoxTest, LeafBoxesRoundTrip) {
    // One row of the table. make is a function rather than a finished box, so that the box is
    // built inside the loop under the row's trace; check looks at fields of the box that was read
    // back, which equal bytes alone don't prove were parsed properly.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<HeifBox>()> make;
        std::function<void(const std::unique_ptr<HeifBox>&)> check;
    };
    const std::vector<Case> cases = {
        {"ftyp", [] { return std::make_unique<HeifFtypBox>(fourcc("heic"), 0, std::vector{fourcc("mif1"), fourcc("heic")}); },
         [](const auto& box) { EXPECT_TRUE(as<HeifFtypBox>(box)->hasBrand(fourcc("mif1"))); }},
        {"hdlr", [] { return std::make_unique<HeifHdlrBox>(HeifHdlrBox::kPictureHandler, "pictures"); },
         [](const auto& box) { EXPECT_EQ(as<HeifHdlrBox>(box)->name(), "pictures"); }},
        {"pitm 16-bit", [] { return std::make_unique<HeifPitmBox>(7); },
         [](const auto& box) { EXPECT_EQ(as<HeifPitmBox>(box)->itemId(), 7u); }},
        {"pitm 32-bit", [] { return std::make_unique<HeifPitmBox>(70000); },
         [](const auto& box) {
             // 70000 is above 65535, so the item id no longer fits 16 bits. The box has to move to
             // version 1 with a 32-bit id, while the row before, with id 7, covers the short form.
             EXPECT_EQ(as<HeifPitmBox>(box)->itemId(), 70000u);
             EXPECT_EQ(as<HeifPitmBox>(box)->version(), 1);
         }},
        {"ispe", [] { return std::make_unique<HeifIspeBox>(4032, 3024); },
         [](const auto& box) { EXPECT_EQ(as<HeifIspeBox>(box)->height(), 3024u); }},
        {"pixi", [] { return std::make_unique<HeifPixiBox>(std::vector<uint8_t>{8, 8, 8}); },
         [](const auto& box) { EXPECT_EQ(as<HeifPixiBox>(box)->bitsPerChannel().size(), 3u); }},
        {"colr", [] { return std::make_unique<HeifColrBox>(HeifColrBox::Nclx{1, 13, 6, true}); },
         [](const auto& box) { EXPECT_EQ(as<HeifColrBox>(box)->nclx(), (HeifColrBox::Nclx{1, 13, 6, true})); }},
        {"clap", [] { return HeifClapBox::topLeftCrop(63, 47, 64, 48); },
         [](const auto& box) {
             // A 63 x 47 picture sits in the top left of a 64 x 48 coded one. The offset is
             // measured between the two centres: (63 - 64) / 2 = -0.5 horizontally, which is why
             // it is a fraction and may be negative.
             EXPECT_EQ(as<HeifClapBox>(box)->width().value(), 63);
             EXPECT_EQ(as<HeifClapBox>(box)->horizontalOffset().value(), -0.5);
         }},
        {"irot", [] { return std::make_unique<HeifIrotBox>(3); },
         [](const auto& box) { EXPECT_EQ(as<HeifIrotBox>(box)->quarterTurns(), 3); }},
        {"imir", [] { return std::make_unique<HeifImirBox>(HeifImirBox::Direction::LeftRight); },
         [](const auto& box) { EXPECT_EQ(as<HeifImirBox>(box)->direction(), HeifImirBox::Direction::LeftRight); }},
        {"cmin isotropic",
         [] { return HeifCminBox::fromPixels({2016, 2016, 2016, 1512, 0}, 4032, 3024); },
         [](const auto& box) {
             // The image size given here must be the one used in fromPixels, since both directions
             // convert between pixels and the stored form with it. The values chosen survive the
             // trip exactly, hence the exact comparisons.
             const auto pixels = as<HeifCminBox>(box)->toPixels(4032, 3024);
             EXPECT_DOUBLE_EQ(pixels.focalLengthX, 2016);
             EXPECT_DOUBLE_EQ(pixels.focalLengthY, 2016);
             EXPECT_DOUBLE_EQ(pixels.principalPointY, 1512);
             // Equal focal lengths and zero skew need no second focal length, so the shorter
             // isotropic form is expected.
             EXPECT_FALSE(as<HeifCminBox>(box)->isAnisotropic());
         }},
        {"cmin anisotropic",
         [] { return HeifCminBox::fromPixels({1000, 1200, 320, 240, 0.5}, 640, 480); },
         [](const auto& box) {
             // Different focal lengths (1000 and 1200) and a skew of 0.5 call for the anisotropic
             // form. The comparisons allow a small error because the stored numbers may be
             // rounded.
             const auto pixels = as<HeifCminBox>(box)->toPixels(640, 480);
             EXPECT_NEAR(pixels.focalLengthY, 1200, 1e-4);
             EXPECT_NEAR(pixels.skew, 0.5, 1e-6);
         }},
        {"cmex position",
         [] { return HeifCmexBox::make({19240, 0, -5}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0); },
         [](const auto& box) {
             EXPECT_EQ(as<HeifCmexBox>(box)->positionMicrometers(), (std::array<int32_t, 3>{19240, 0, -5}));
         }},
        {"cmex rotation",
         [] {
             // A quarter turn about z.
             return HeifCmexBox::make({0, 0, 0}, {0, -1, 0, 1, 0, 0, 0, 0, 1}, 3);
         },
         [](const auto& box) {
             // The nine numbers run row by row: r[1] is row 0, column 1 and r[3] is row 1, column
             // 0. Checking both signs tells the matrix from its transpose, which would be the
             // opposite turn.
             const auto r = as<HeifCmexBox>(box)->rotationMatrix();
             EXPECT_NEAR(r[1], -1, 1e-6);
             EXPECT_NEAR(r[3], 1, 1e-6);
             // The 3 is the last argument given to make; the position row above uses 0, so a
             // non-zero id is covered here.
             EXPECT_EQ(as<HeifCmexBox>(box)->coordinateSystemId(), 3u);
         }},
        {"infe", [] { return std::make_unique<HeifInfeBox>(3, fourcc("Exif"), "", true); },
         [](const auto& box) { EXPECT_TRUE(as<HeifInfeBox>(box)->isHidden()); }},
        {"infe mime",
         [] {
             // An item of the mime type is described by its content type as well, so the string is
             // set after construction and must come back unchanged.
             auto infe = std::make_unique<HeifInfeBox>(4, HeifInfeBox::kMimeType);
             infe->setContentType("application/rdf+xml");
             return infe;
         },
         [](const auto& box) { EXPECT_EQ(as<HeifInfeBox>(box)->contentType(), "application/rdf+xml"); }},
        {"iloc",
         [] {
             auto iloc = std::make_unique<HeifIlocBox>();
             // The middle number of an extent is its offset. Item 1 has one extent and item 2 has
             // two that don't adjoin, so the reader must keep separate extents apart instead of
             // joining them.
             iloc->addItem({1, 0, 0, 0, {{0, 1000, 500}}});
             iloc->addItem({2, 0, 0, 0, {{0, 1500, 20}, {0, 9000, 4}}});
             return iloc;
         },
         [](const auto& box) { EXPECT_EQ(as<HeifIlocBox>(box)->item(2)->extents.size(), 2u); }},
        {"iloc large offsets",
         [] {
             auto iloc = std::make_unique<HeifIlocBox>();
             // Both numbers overflow the small encodings: 70000 needs more than 16 bits for the
             // item id, and 0x100000000 is one more than 32 bits can hold, so the offset has to be
             // written with 64 bits.
             iloc->addItem({70000, 1, 0, 0, {{0, 0x100000000ull, 5}}});
             return iloc;
         },
         [](const auto& box) { EXPECT_EQ(as<HeifIlocBox>(box)->item(70000)->extents[0].offset, 0x100000000ull); }},
        {"iref",
         [] {
             auto iref = std::make_unique<HeifIrefBox>();
             iref->addReference({HeifIrefBox::kContentDescribes, 3, {1}});
             // One reference from item 4 to two items. The lookup below goes by source item and
             // type together and expects the targets in the order given here.
             iref->addReference({fourcc("thmb"), 4, {1, 2}});
             return iref;
         },
         [](const auto& box) {
             EXPECT_EQ(as<HeifIrefBox>(box)->referencedItems(4, fourcc("thmb")), (std::vector<uint32_t>{1, 2}));
         }},
        {"ipma",
         [] {
             auto ipma = std::make_unique<HeifIpmaBox>();
             ipma->associate(1, 1, true);
             // Property index 200 is above 127, the largest that fits the seven bits left beside
             // the essential flag in a one-byte association, so the box must switch to its
             // two-byte form. Indexes 1 and 3 alone would not reach that code.
             ipma->associate(1, 200, false);
             ipma->associate(2, 3, false);
             return ipma;
         },
         [](const auto& box) {
             // Associations keep the order in which they were added: for item 1, position 0 is
             // property 1 (essential) and position 1 is property 200.
             EXPECT_EQ(as<HeifIpmaBox>(box)->entry(1)->associations[1].propertyIndex, 200);
             EXPECT_TRUE(as<HeifIpmaBox>(box)->entry(1)->associations[0].essential);
         }},
        {"ster", [] { return std::make_unique<HeifSterBox>(5, 1, 2); },
         [](const auto& box) {
             // The constructor takes the group id first, then left, then right, so {5, 1, 2} must
             // give 1 and 2. Swapped eyes would still round trip byte for byte.
             EXPECT_EQ(as<HeifSterBox>(box)->leftItemId(), 1u);
             EXPECT_EQ(as<HeifSterBox>(box)->rightItemId(), 2u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = c.make();
        auto read = roundTrip(*box);
        // roundTrip has already recorded the failure when it returns null; skipping the check lets
        // the remaining rows run.
        if (read)
            c.check(read);
    }
}

// Runs the real encoder on a small picture, so that the configuration test works on parameter sets
// as they occur in practice. If encoding fails the list is empty, which fromParameterSets refuses,
// and the test stops at its own assertion.
std::vector<std::vector<uint8_t>> parameterSetsOfAStill() {
    auto picture = PixelBuffer::create(PixelFormat::BGRA32, 32, 32);
    // x counts bytes, not pixels: 32 pixels of 4 bytes make 128 per row. The largest value is 127
    // + 31 = 158, so nothing wraps, and the picture has some detail to code.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32 * 4; ++x)
            picture->row(0, y)[x] = uint8_t(x + y);
    auto coded = HevcStillImageEncoder().encode(*picture);
    EXPECT_TRUE(coded.ok());
    return coded.ok() ? coded.value().parameterSets : std::vector<std::vector<uint8_t>>{};
}

TEST(HeifBoxTest, HevcConfigurationComesFromTheParameterSets) {
    auto hvcC = HeifHvcCBox::fromParameterSets(parameterSetsOfAStill(), 1, 8);
    ASSERT_TRUE(hvcC.ok());
    const auto read = roundTrip(*hvcC.value());
    ASSERT_TRUE(read);
    const auto& configuration = as<HeifHvcCBox>(read)->configuration();
    EXPECT_EQ(configuration.profileIdc, 3);  // Main Still Picture
    EXPECT_GT(configuration.levelIdc, 0);
    // In HEVC a chroma format of 1 means 4:2:0, matching the first number handed to
    // fromParameterSets.
    EXPECT_EQ(configuration.chromaFormatIdc, 1);
    // The field holds the length minus one, so 3 means that each NAL unit is preceded by a
    // four-byte length.
    EXPECT_EQ(configuration.lengthSizeMinusOne, 3);
    // One array per kind of parameter set: video, sequence and picture. The count is asserted
    // because the next line indexes into the list, where NAL unit type 33, the sequence parameter
    // set, is expected in second place.
    ASSERT_EQ(as<HeifHvcCBox>(read)->arrays().size(), 3u);
    EXPECT_EQ(as<HeifHvcCBox>(read)->arrays()[1].nalUnitType, 33);

    // Without an SPS there is no configuration.
    EXPECT_FALSE(HeifHvcCBox::fromParameterSets({}, 1, 8).ok());
}

TEST(HeifBoxTest, ContainersKeepTheirChildrenAndAccessors) {
    auto meta = std::make_unique<HeifMetaBox>();
    meta->addChild(std::make_unique<HeifHdlrBox>(HeifHdlrBox::kPictureHandler, ""));
    meta->addChild(std::make_unique<HeifPitmBox>(1));
    auto iinf = std::make_unique<HeifIinfBox>();
    // Children are added before their parent is handed on: addChild takes ownership, and after
    // std::move the local pointer is empty and can't be used to add more.
    iinf->addChild(std::make_unique<HeifInfeBox>(1, fourcc("hvc1")));
    iinf->addChild(std::make_unique<HeifInfeBox>(2, fourcc("hvc1")));
    meta->addChild(std::move(iinf));
    auto iprp = std::make_unique<HeifIprpBox>();
    auto ipco = std::make_unique<HeifIpcoBox>();
    // addProperty returns the position of the property counted from 1, and these are the numbers
    // that associate takes below.
    EXPECT_EQ(ipco->addProperty(std::make_unique<HeifIspeBox>(64, 48)), 1);
    EXPECT_EQ(ipco->addProperty(std::make_unique<HeifIrotBox>(1)), 2);
    // An identical property is stored once.
    EXPECT_EQ(ipco->addProperty(std::make_unique<HeifIspeBox>(64, 48)), 1);
    iprp->addChild(std::move(ipco));
    auto ipma = std::make_unique<HeifIpmaBox>();
    // Both items share property 1, the 64 x 48 size, and item 2 also gets property 2, the
    // rotation. The numbers must be those returned by addProperty above, since the association box
    // holds no pointer to the properties.
    ipma->associate(1, 1, false);
    ipma->associate(2, 1, false);
    ipma->associate(2, 2, true);
    iprp->addChild(std::move(ipma));
    meta->addChild(std::move(iprp));
    auto grpl = std::make_unique<HeifGrplBox>();
    grpl->addChild(std::make_unique<HeifSterBox>(3, 1, 2));
    meta->addChild(std::move(grpl));

    const auto read = roundTrip(*meta);
    ASSERT_TRUE(read);
    const auto* readMeta = as<HeifMetaBox>(read);
    // The accessors return null for a child that isn't there, so all are asserted before the lines
    // below dereference them.
    ASSERT_TRUE(readMeta->hdlr() && readMeta->pitm() && readMeta->iinf() && readMeta->iprp() && readMeta->grpl());
    EXPECT_EQ(readMeta->iinf()->entries().size(), 2u);
    // properties(2) joins the two child boxes: it takes item 2's entry from ipma and looks up its
    // indexes 1 and 2 in ipco, in that order, so the rotation comes second.
    EXPECT_EQ(readMeta->iprp()->properties(2).size(), 2u);
    EXPECT_EQ(readMeta->iprp()->properties(2)[1]->type(), HeifIrotBox::kType);
    ASSERT_EQ(readMeta->grpl()->stereoPairs().size(), 1u);
    EXPECT_EQ(readMeta->grpl()->stereoPairs()[0]->rightItemId(), 2u);
    // No iloc was added, and its accessor has to report that with null rather than with an empty
    // box.
    EXPECT_EQ(readMeta->iloc(), nullptr);
}

TEST(HeifBoxTest, UnknownBoxesSurviveAsRawBytes) {
    // The size field counts the header too: 4 bytes of size, 4 of type and 4 of payload make 12.
    const std::vector<uint8_t> bytes = {0, 0, 0, 12, 'z', 'z', 'z', 'z', 1, 2, 3, 4};
    auto read = readOne(bytes);
    ASSERT_TRUE(read.ok());
    ASSERT_NE(dynamic_cast<HeifRawBox*>(read.value().get()), nullptr);
    EXPECT_EQ(bytesOf(*read.value()), bytes);
}

// An item information box with a child that is not an item entry: what the
// reader accepts, the writer writes back so that it reads again.
TEST(HeifBoxTest, ItemInformationWithAForeignChildRoundTrips) {
    // The sizes add up as 8 + 4 + 2 + 21 + 12 = 47: header, version and flags, count, then the two
    // children. The count says 1 although two boxes follow, because the free box is not an item
    // entry; a writer that counted all children would put 2 there.
    const std::vector<uint8_t> bytes = {0, 0, 0, 47, 'i', 'i', 'n', 'f', 0, 0, 0, 0, 0, 1,
                                        0, 0, 0, 21, 'i', 'n', 'f', 'e', 2, 0, 0, 0, 0, 1, 0, 0, 'h', 'v', 'c', '1', 0,
                                        0, 0, 0, 12, 'f', 'r', 'e', 'e', 1, 2, 3, 4};
    auto read = readOne(bytes);
    ASSERT_TRUE(read.ok()) << read.error().description;
    ASSERT_NE(as<HeifIinfBox>(read.value()), nullptr);
    EXPECT_EQ(as<HeifIinfBox>(read.value())->entries().size(), 1u);
    EXPECT_EQ(bytesOf(*read.value()), bytes);
    // The comparison above covers the bytes; this call adds the checks on size, type and dump. The
    // returned box isn't needed.
    roundTrip(*read.value());
}

// A box's counted lists cost what their bytes can back: an iloc of 24 KB
// declaring 4096 items of 4096 extents each, every field zero bytes wide, is
// refused before it makes 16.7 million extents; and one set of limits counts
// the entries of every box of a file together.
TEST(HeifBoxTest, CountedListsAreBoundedByTheirBytesAndTheFileBudget) {
    // The size is left at zero and filled in below. After version and flags come two zero bytes
    // that make offsets, lengths and base offsets zero bytes wide, then 0x1000 = 4096 as the item
    // count.
    std::vector<uint8_t> iloc = {0, 0, 0, 0, 'i', 'l', 'o', 'c', 0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00};
    // Six bytes per item: its id, a data reference of 0 and an extent count of 0x1000. With 4096
    // items the box is 16 + 4096 * 6 = 24592 bytes, and since zero-width extents use no bytes at
    // all, running out of data can't stop the reader.
    for (uint32_t item = 1; item <= 4096; ++item)
        iloc.insert(iloc.end(), {uint8_t(item >> 8), uint8_t(item), 0, 0, 0x10, 0x00});
    const uint32_t size = uint32_t(iloc.size());
    // Writes the size big-endian: 24592 is 0x6010, so the first four bytes become 0, 0, 0x60,
    // 0x10.
    for (int i = 0; i < 4; ++i)
        iloc[size_t(i)] = uint8_t(size >> (24 - 8 * i));
    auto read = readOne(iloc);
    ASSERT_FALSE(read.ok());
    // The wording is checked as well, so that a refusal for some other reason doesn't pass for the
    // limit at work.
    EXPECT_NE(read.error().description.find("entries in a box of"), std::string::npos) << read.error().description;

    // Two items of one four-byte extent each: 4 entries a box.
    const std::vector<uint8_t> small = {0, 0, 0, 44, 'i', 'l', 'o', 'c', 0, 0, 0, 0, 0x44, 0x00, 0, 2,
                                        0, 1, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1,
                                        0, 2, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 1};
    HeifParseLimits limits;
    // Each box counts 2 items and 2 extents. The first read uses 4 of the 6, the second would
    // reach 8, so it must fail although the box itself is fine. Both reads have to be given the
    // same limits object for the count to carry over.
    limits.maxEntriesPerFile = 6;
    ASSERT_TRUE(readOne(small, HeifParseLimits{}).ok()) << readOne(small).error().description;
    HeifByteReader first(small);
    EXPECT_TRUE(HeifBox::read(first, limits).ok());
    HeifByteReader second(small);
    auto overBudget = HeifBox::read(second, limits);
    ASSERT_FALSE(overBudget.ok());
    EXPECT_NE(overBudget.error().description.find("entries in the file"), std::string::npos);
}

// Each row is a box a hostile or damaged file might hold.
TEST(HeifBoxTest, RefusesOrKeepsRawDamagedBoxes) {
    // readable false means the read must fail. keptRaw is compared only when the read succeeds, so
    // in the refused rows it has no effect.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool readable;   // read succeeds (damage kept raw)
        bool keptRaw;
    };
    // Builds a well-formed box around a payload: big-endian size including the 8 header bytes,
    // four type letters, payload. An ispe payload of 12 bytes gives size 20. Damage to the size
    // itself has to be done on the result afterwards.
    auto box = [](const char* type, std::vector<uint8_t> payload) {
        std::vector<uint8_t> bytes;
        const uint32_t size = uint32_t(8 + payload.size());
        bytes = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    };
    // The innermost box is empty and gets 40 more around it, each adding 8 bytes: 41 levels in 328
    // bytes. All sizes are correct, so the depth is the one thing to object to.
    std::vector<uint8_t> deep = box("ipco", {});
    for (int i = 0; i < 40; ++i)
        deep = box("ipco", deep);
    std::vector<uint8_t> oversized = box("ispe", {0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 48});
    oversized[3] = 200;  // declares more bytes than there are
    // Some rows lie about amounts: 0xEA60 is 60000 items with no bytes behind them, and 0x40000000
    // is over a billion entries. The ispe rows declare 65536 x 65536 and 0 x 48. In the clap row
    // all 32 bytes are zero, so the denominators are too. Where a single property or group is
    // unusable the box is kept raw; a broken structure fails the read.
    const std::vector<Case> cases = {
        {"size beyond the data", oversized, false, false},
        {"size below the header", {0, 0, 0, 4, 'f', 't', 'y', 'p'}, false, false},
        {"truncated header", {0, 0, 0}, false, false},
        {"huge image size", box("ispe", {0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}), false, false},
        {"zero image size", box("ispe", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 48}), false, false},
        {"iloc declaring 60000 items", box("iloc", {0, 0, 0, 0, 0x44, 0, 0xEA, 0x60}), false, false},
        {"ipma declaring a billion entries", box("ipma", {0, 0, 0, 0, 0x40, 0, 0, 0}), false, false},
        {"iinf count not matching", box("iinf", {0, 0, 0, 0, 0, 9}), false, false},
        {"boxes nested too deep", deep, false, false},
        {"stereo pair of three", box("ster", {0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}),
         true, true},
        {"clap with a zero denominator", box("clap", std::vector<uint8_t>(32, 0)), true, true},
        {"cmex of version 1", box("cmex", {1, 0, 0, 0}), true, true},
        {"hvcC of another version", box("hvcC", {2, 0, 0}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = readOne(c.bytes);
        EXPECT_EQ(read.ok(), c.readable) << (read.ok() ? read.value()->dump() : read.error().description);
        if (read.ok()) {
            auto* raw = dynamic_cast<HeifRawBox*>(read.value().get());
            EXPECT_EQ(raw != nullptr, c.keptRaw);
            if (raw) {
                // A box kept raw must say why it wasn't parsed, unlike the unknown box type above,
                // and still give back its bytes unchanged.
                EXPECT_FALSE(raw->warning().empty());
                EXPECT_EQ(bytesOf(*raw), c.bytes);
            }
        } else {
            // An error should tell where in the data the reading failed, so its text must mention
            // an offset.
            EXPECT_NE(read.error().description.find("offset"), std::string::npos) << read.error().description;
        }
    }
}

// A whole file from the writer reads back through our own boxes: the items
// and their locations point at the bytes that were stored.
TEST(HeifBoxTest, WrittenFilesReadBackThroughTheBoxes) {
    auto picture = PixelBuffer::create(PixelFormat::BGRA32, 33, 17);
    picture->clearToBlack();
    auto coded = HevcStillImageEncoder().encode(*picture);
    ASSERT_TRUE(coded.ok());
    // 4:2:0 chroma covers two luma samples in each direction, so the odd 33 x 17 is padded to 34 x
    // 18. That is what later makes a clap property necessary.
    EXPECT_EQ(coded.value().codedWidth, 34);
    EXPECT_EQ(coded.value().codedHeight, 18);
    auto shared = std::make_shared<const HevcStillImage>(coded.value());
    HeifWriter writer;
    // Orientation 6, intrinsics and an Exif block for the left picture. The block is the smallest
    // TIFF there is: an eight-byte big-endian header pointing at offset 8, then a directory of
    // zero entries and no next directory.
    const uint32_t left = writer.addImage({shared, 6, HeifCminBox::Intrinsics{100, 100, 16, 8, 0}, std::nullopt, {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0}});
    // The empty list at the end means no Exif, so the file gets a single Exif item, belonging to
    // the left picture.
    const uint32_t right = writer.addImage({shared, 1, std::nullopt, HeifWriter::Extrinsics{{19240, 0, 0}}, {}});
    writer.addStereoPair(left, right);
    auto file = writer.write();
    ASSERT_TRUE(file.ok());

    HeifByteReader reader(file.value());
    std::vector<std::unique_ptr<HeifBox>> boxes;
    // Each read moves the reader past one top-level box, so the loop ends exactly at the end of
    // the file; leftover bytes would show up as another box or as an error.
    while (!reader.atEnd()) {
        auto box = HeifBox::read(reader, HeifParseLimits{});
        ASSERT_TRUE(box.ok()) << box.error().description;
        boxes.push_back(std::move(box.value()));
    }
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0]->type(), HeifFtypBox::kType);
    const auto* meta = dynamic_cast<const HeifMetaBox*>(boxes[1].get());
    const auto* mdat = dynamic_cast<const HeifMdatBox*>(boxes[2].get());
    ASSERT_TRUE(meta && mdat);
    // Real bytes -> read -> write -> the same bytes.
    const std::vector<uint8_t> metaBytes(file.value().begin() + long(boxes[0]->size()),
                                         file.value().begin() + long(boxes[0]->size() + boxes[1]->size()));
    // The slice starts after ftyp and is as long as meta says it is, so a wrong size() shows up
    // here too.
    EXPECT_EQ(bytesOf(*meta), metaBytes);

    ASSERT_TRUE(meta->iloc() && meta->iinf() && meta->iprp() && meta->grpl() && meta->iref());
    EXPECT_EQ(meta->pitm()->itemId(), left);
    EXPECT_EQ(meta->iinf()->entries().size(), 3u);  // two pictures and one Exif item
    // The pictures take ids 1 and 2, so the Exif item is 3, and it refers to the picture that it
    // describes.
    EXPECT_EQ(meta->iref()->referencedItems(3, HeifIrefBox::kContentDescribes), (std::vector<uint32_t>{left}));
    const auto* item = meta->iloc()->item(left);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->extents.size(), 1u);
    // Offsets in iloc count from the start of the file, not of the mdat payload, so the extent
    // must lie between the payload's start and the end of the file.
    EXPECT_GE(item->extents[0].offset, mdat->payloadFileOffset());
    EXPECT_LE(item->extents[0].offset + item->extents[0].length, file.value().size());
    EXPECT_TRUE(std::equal(shared->data.begin(), shared->data.end(),
                           file.value().begin() + long(item->extents[0].offset)));
    // The left picture: padded, cropped back, turned (orientation 6: a quarter
    // turn clockwise = three anti-clockwise), with intrinsics; the right one
    // with its position.
    std::vector<uint32_t> leftTypes;
    for (const HeifBox* property : meta->iprp()->properties(left))
        leftTypes.push_back(property->type());
    // The order is part of the expectation. The transforms come last and are applied in sequence:
    // the crop to 33 x 17 is given in the coordinates of the unturned picture, so clap has to come
    // before irot.
    EXPECT_EQ(leftTypes, (std::vector<uint32_t>{HeifHvcCBox::kType, HeifIspeBox::kType, HeifColrBox::kType,
                                                HeifPixiBox::kType, HeifCminBox::kType, HeifClapBox::kType,
                                                HeifIrotBox::kType}));
    for (const HeifBox* property : meta->iprp()->properties(left))
        if (const auto* irot = dynamic_cast<const HeifIrotBox*>(property))
            EXPECT_EQ(irot->quarterTurns(), 3);
    // Starts as false so that a right picture without any cmex property fails, instead of the loop
    // passing by finding nothing.
    bool hasPosition = false;
    for (const HeifBox* property : meta->iprp()->properties(right))
        if (const auto* cmex = dynamic_cast<const HeifCmexBox*>(property))
            hasPosition = cmex->positionMicrometers()[0] == 19240;
    EXPECT_TRUE(hasPosition);
    EXPECT_EQ(meta->grpl()->stereoPairs().at(0)->leftItemId(), left);
}

// Every flipped byte and every truncation of a real file's boxes is read or
// refused, never a crash (a sweep standing in for a fuzzer).
TEST(HeifBoxTest, SurvivesEveryFlippedByteOfARealFile) {
    auto picture = PixelBuffer::create(PixelFormat::BGRA32, 16, 16);
    picture->clearToBlack();
    auto coded = std::make_shared<const HevcStillImage>(HevcStillImageEncoder().encode(*picture).value());
    HeifWriter writer;
    const uint32_t left = writer.addImage({coded, 8, HeifCminBox::Intrinsics{50, 50, 8, 8, 0}, HeifWriter::Extrinsics{},
                                           {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0}});
    // Orientation 2 is a mirror, while the left picture's 8 is a turn, so both kinds of transform
    // box are in the file to be damaged.
    const uint32_t right = writer.addImage({coded, 2});
    writer.addStereoPair(left, right);
    const std::vector<uint8_t> file = writer.write().value();
    // Stops at the first box that can't be read, since the start of the next one isn't known then.
    auto readAll = [](const std::vector<uint8_t>& bytes) {
        HeifByteReader reader(bytes);
        while (reader.ok() && !reader.atEnd())
            if (!HeifBox::read(reader, HeifParseLimits{}).ok())
                return false;
        return true;
    };
    // The intact file must read to its end first; otherwise the sweeps below could stop at an
    // early box and exercise little.
    EXPECT_TRUE(readAll(file));
    // The cap keeps the sweep short; damage beyond it would mostly fall on coded picture data,
    // which the box reader doesn't interpret.
    const size_t boxesEnd = std::min<size_t>(file.size(), 1200);  // ftyp and meta
    for (size_t at = 0; at < boxesEnd; ++at)
        for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80)}) {
            // A fresh copy per flip keeps the damage to one byte. 0xFF inverts the byte, 0x01
            // shifts a count or size by one, and 0x80 turns a small number into a large one.
            std::vector<uint8_t> damaged = file;
            damaged[at] ^= flip;
            (void)readAll(damaged);
        }
    // A step of 7 shares no factor with fields of 2, 4 or 8 bytes, so the cuts fall at varying
    // places within them.
    for (size_t length = 0; length < boxesEnd; length += 7)
        (void)readAll(std::vector<uint8_t>(file.begin(), file.begin() + long(length)));
}

TEST(HeifBoxTest, WriterRefusesInconsistentFiles) {
    // A writer without any image has nothing to store and must report an error instead of writing
    // an empty file.
    EXPECT_FALSE(HeifWriter().write().ok());
    auto picture = PixelBuffer::create(PixelFormat::BGRA32, 16, 16);
    picture->clearToBlack();
    auto coded = std::make_shared<const HevcStillImage>(HevcStillImageEncoder().encode(*picture).value());
    HeifWriter sameTwice;
    const uint32_t only = sameTwice.addImage({coded});
    // A stereo pair needs two different pictures. addStereoPair returns nothing that is checked
    // here, so the refusal is expected from write().
    sameTwice.addStereoPair(only, only);
    EXPECT_FALSE(sameTwice.write().ok());
    HeifWriter missing;
    missing.addImage({coded});
    // With one picture added there is no item 9; a pair that names it would leave the file with a
    // dangling reference.
    missing.addStereoPair(1, 9);
    EXPECT_FALSE(missing.write().ok());
}

}  // namespace
}  // namespace lumo
