/*
 * Turns box bytes into a tree of MovieAtom nodes and back. parseList cuts a byte range into boxes
 * and calls itself for the types its rules name as containers; other boxes keep their bytes as
 * payload. Callers look nodes up and change the tree, then write emits it, asking size for the
 * total that goes into each header. Sizes therefore follow from the content, and an edit has no
 * length field to fix.
 */
#include "boxes/MovieAtom.h"

#include "media/FourCC.h"

#include <algorithm>

namespace lumo {

namespace {

// The caller must have checked that four bytes exist from `at`. Each byte is widened before its
// shift, so a top byte of 0x80 or more cannot reach the sign bit of an int.
uint32_t u32At(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           uint32_t(bytes[at + 3]);
}

uint64_t u64At(std::span<const uint8_t> bytes, size_t at) {
    return uint64_t(u32At(bytes, at)) << 32 | u32At(bytes, at + 4);
}

void putU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

bool contains(const std::vector<uint32_t>& types, uint32_t type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

uint64_t MovieAtom::size() const {
    uint64_t body = payload.size();
    for (const MovieAtom& child : children)
        body += child.size();
    // A body of 100 gives 108; a body of 0xfffffff8 no longer fits 32 bits and gives 0x100000008
    // with the 16-byte header. Either way write can tell the header form from the total alone.
    return body + 8 > 0xffffffffull ? body + 16 : body + 8;
}

void MovieAtom::write(std::vector<uint8_t>& out) const {
    const uint64_t total = size();
    if (total > 0xffffffffull) {
        putU32(out, 1);
        putU32(out, type);
        putU32(out, uint32_t(total >> 32));
        putU32(out, uint32_t(total));
    } else {
        putU32(out, uint32_t(total));
        putU32(out, type);
    }
    out.insert(out.end(), payload.begin(), payload.end());
    for (const MovieAtom& child : children)
        child.write(out);
}

MovieAtom* MovieAtom::findChild(uint32_t childType) {
    for (MovieAtom& child : children)
        if (child.type == childType)
            return &child;
    return nullptr;
}

std::optional<uint32_t> MovieAtom::handlerType() {
    MovieAtom* mdia = findChild(fourcc("mdia"));
    MovieAtom* hdlr = mdia ? mdia->findChild(fourcc("hdlr")) : nullptr;
    // version and flags, component type ('mhlr' in QuickTime, zero in MP4), then the handler type.
    if (!hdlr || hdlr->payload.size() < 12)
        return std::nullopt;
    return u32At(hdlr->payload, 8);
}

Result<std::vector<MovieAtom>> MovieAtom::parseList(std::span<const uint8_t> body, const ParseRules& rules,
                                                    uint32_t parentType, const std::string& what, int depth) {
    std::vector<MovieAtom> atoms;
    size_t at = 0;
    while (at < body.size()) {
        const size_t left = body.size() - at;
        // Comes before the header check so that an allowed tail of 1 to 7 zero bytes ends the list
        // quietly. The tail is not stored, so write leaves it out.
        if (left < 8 && (rules.zeroTailInAnyList || contains(rules.zeroTailLists, parentType))) {
            if (std::all_of(body.begin() + ptrdiff_t(at), body.end(), [](uint8_t byte) { return byte == 0; }))
                break;
            return Error::make(ErrorKind::InvalidInput, what + " ends with " + std::to_string(left) + " stray bytes");
        }
        if (left < 8)
            return Error::make(ErrorKind::InvalidInput, what + " ends inside a box header");
        uint64_t size = u32At(body, at);
        MovieAtom atom;
        atom.type = u32At(body, at + 4);
        uint64_t header = 8;
        if (size == 1) {
            if (left < 16)
                return Error::make(ErrorKind::InvalidInput, what + " ends inside a box header");
            size = u64At(body, at + 8);
            header = 16;
        } else if (size == 0) {
            size = left;
        }
        // The lower bound keeps `size - header` from wrapping and makes the loop advance; the
        // upper bound keeps the subspan inside the body. With 20 bytes left, sizes 4 and 24 are
        // both refused.
        if (size < header || size > left)
            return Error::make(ErrorKind::InvalidInput, "box '" + fourccText(atom.type) + "' at byte " +
                                                            std::to_string(at) + " of " + what +
                                                            " runs past its parent");
        const auto content = body.subspan(at + size_t(header), size_t(size - header));
        if (contains(rules.containers, atom.type)) {
            // Bounds the recursion: with maxDepth 8, a container met at depth 7 is entered and one
            // at depth 8 is refused.
            if (depth >= rules.maxDepth)
                return Error::make(ErrorKind::InvalidInput,
                                   what + " nests deeper than " + std::to_string(rules.maxDepth));
            auto children = parseList(content, rules, atom.type, "'" + fourccText(atom.type) + "'", depth + 1);
            if (!children.ok())
                return children.error();
            atom.children = std::move(children.value());
        } else {
            atom.payload.assign(content.begin(), content.end());
        }
        atoms.push_back(std::move(atom));
        at += size_t(size);
    }
    return atoms;
}

}  // namespace lumo
