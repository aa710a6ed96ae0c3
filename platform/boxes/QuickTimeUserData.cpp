/*
 * Adds text tags to one track of a finished movie. addTaggedCharacteristic collects them in
 * memory, and writeInto does all the file work: it checks the texts, loads the movie box through
 * MovieFile, extends the track's user data in the tree and hands the tree back to be written. With
 * nothing collected, the file is not touched.
 */
#include "boxes/QuickTimeUserData.h"

#include "media/FourCC.h"
#include "boxes/MovieAtom.h"
#include "boxes/MovieFile.h"
#include "boxes/TagcBox.h"

#include <algorithm>

namespace lumo {

namespace {

constexpr uint32_t kMoov = fourcc("moov");
constexpr uint32_t kTrak = fourcc("trak");
constexpr uint32_t kMdia = fourcc("mdia");
constexpr uint32_t kUdta = fourcc("udta");
// The path moov, trak, udta needs three descents, at depths 0 to 2, so this limit leaves room.
constexpr int kMaxDepth = 8;

// What the edit reads of a movie: the track's user data.
const MovieAtom::ParseRules kParseRules{{kMoov, kTrak, kMdia, kUdta}, false, {kUdta}, kMaxDepth};

}  // namespace

void QuickTimeUserData::addTaggedCharacteristic(std::string characteristic) {
    if (std::find(m_taggedCharacteristics.begin(), m_taggedCharacteristics.end(), characteristic) ==
        m_taggedCharacteristics.end())
        m_taggedCharacteristics.push_back(std::move(characteristic));
}

Status QuickTimeUserData::writeInto(int fd, const std::string& fileName) const {
    if (empty())
        return {};
    for (const std::string& characteristic : m_taggedCharacteristics)
        if (characteristic.empty() || characteristic.size() > TagcBox::kMaxCharacteristicBytes)
            return Error::make(ErrorKind::InvalidInput, "Tagged characteristic \"" + characteristic +
                                                            "\" is empty or too long");

    auto file = MovieFile::open(fd, fileName);
    if (!file.ok())
        return file.error();
    auto parsed = file.value().readMovieBox(kParseRules);
    if (!parsed.ok())
        return parsed.error();
    MovieAtom& moov = parsed.value();

    MovieAtom* track = nullptr;
    for (MovieAtom& child : moov.children) {
        // A track without a readable handler gives nullopt, which compares unequal to any type, so
        // it is passed over.
        if (child.type == kTrak && child.handlerType() == m_handlerType) {
            track = &child;
            break;
        }
    }
    if (!track)
        return Error::make(ErrorKind::InvalidInput, fileName + " has no '" + fourccText(m_handlerType) + "' track");

    MovieAtom* userData = track->findChild(kUdta);
    if (!userData) {
        track->children.push_back(MovieAtom{kUdta, {}, {}});
        // Taken after the push_back, which may move the children to new storage.
        userData = &track->children.back();
    }
    for (const std::string& characteristic : m_taggedCharacteristics) {
        const bool present = std::any_of(userData->children.begin(), userData->children.end(), [&](const MovieAtom& atom) {
            if (atom.type != TagcBox::kType)
                return false;
            // An entry that does not parse counts as different text: it is kept and the new one is
            // added beside it.
            auto existing = TagcBox::parse(atom.payload);
            return existing.ok() && existing.value().characteristic() == characteristic;
        });
        if (present)
            continue;
        std::vector<uint8_t> box;
        TagcBox(characteristic).write(box);
        // The first 8 bytes are the header that TagcBox wrote; MovieAtom writes its own, so
        // keeping them would put a second header inside the payload.
        userData->children.push_back(MovieAtom{TagcBox::kType, std::vector<uint8_t>(box.begin() + 8, box.end()), {}});
    }

    return file.value().replaceMovieBox(moov);
}

}  // namespace lumo
