/*
 * Reads, writes, measures, dumps and compares boxes, leaving the payload layout to subclasses.
 * Reading recurses: read() checks the header, has the registry entry make the box and lets parse()
 * consume a reader confined to the payload; parseChildren() calls read() again one level deeper. A
 * failure travels up through the enclosing boxes until an optional one absorbs it or the outermost
 * read() returns it. Writing recurses through writePayload() and writeChildren(), and size(),
 * dump() and sameBytes() rest on that same path.
 */
#include "heif/HeifBox.h"

#include "heif/HeifBoxRegistry.h"
#include "heif/HeifEntryBudget.h"
#include "heif/HeifRawBox.h"

#include <cstdio>

namespace lumo {

HeifBox::~HeifBox() = default;

Result<std::unique_ptr<HeifBox>> HeifBox::read(HeifByteReader& reader, const HeifParseLimits& limits, int depth) {
    const uint64_t boxOffset = reader.fileOffset();
    const size_t available = reader.remaining();
    uint64_t size = reader.read32();
    const uint32_t type = reader.read32();
    uint64_t headerSize = 8;
    // A 32-bit size of 1 means the real size follows the type as 64 bits, making the header 16
    // bytes long.
    if (size == 1) {
        size = reader.read64();
        headerSize = 16;
    } else if (size == 0) {
        size = available;  // to the end of the enclosing range
    }
    auto fail = [&](const std::string& why) {
        return Error::make(ErrorKind::InvalidInput,
                           "HEIF box '" + fourccText(type) + "' at offset " + std::to_string(boxOffset) + ": " + why);
    };
    if (!reader.ok())
        return fail("truncated header");
    // Both size and available count the header. Checking the lower bound here keeps size -
    // headerSize below from wrapping around: a declared size of 4 would otherwise give a huge
    // payload.
    if (size < headerSize || size > available)
        return fail("declared size " + std::to_string(size) + " does not fit the " + std::to_string(available) +
                    " bytes that remain");
    // Bounds the recursion through parseChildren(), and with it the stack a deeply nested file can
    // use.
    if (depth > limits.maxDepth)
        return fail("nested deeper than " + std::to_string(limits.maxDepth) + " boxes");

    const HeifBoxRegistry::Entry* entry = HeifBoxRegistry::find(type);
    // Types the registry does not know count as optional too.
    const bool optional = entry == nullptr || entry->severity == HeifBoxRegistry::Severity::KeepRaw;
    const uint64_t payloadSize = size - headerSize;
    if (type != HeifBoxRegistry::kMediaDataType && payloadSize > limits.maxPayloadBytes) {
        if (!optional)
            return fail("payload of " + std::to_string(payloadSize) + " bytes exceeds the limit");
        // A large box we do not need: keep its place, not its bytes.
        reader.skip(size_t(payloadSize));
        auto raw = std::make_unique<HeifRawBox>(type);
        raw->setWarning("payload of " + std::to_string(payloadSize) + " bytes not read");
        return std::unique_ptr<HeifBox>(std::move(raw));
    }

    const uint64_t payloadOffset = reader.fileOffset();
    const std::span<const uint8_t> bytes = reader.readSpan(size_t(payloadSize));
    std::unique_ptr<HeifBox> box = entry ? entry->make() : std::make_unique<HeifRawBox>(type);
    // Set before parse(), because parseChildren() derives the children's depth from it.
    box->m_depth = depth;
    // A reader of its own keeps the box from reading into its neighbour and keeps a payload
    // failure out of the outer reader, so reading can go on after an optional box is kept raw.
    HeifByteReader payload(bytes, payloadOffset);
    box->parse(payload, limits);
    if (payload.ok() && !payload.atEnd())
        payload.fail(std::to_string(payload.remaining()) + " bytes left unread");
    if (payload.ok())
        return box;
    if (optional) {
        auto raw = std::make_unique<HeifRawBox>(type);
        // The failure in the first reader is sticky, so the raw box needs a fresh one over the
        // same bytes.
        HeifByteReader again(bytes, payloadOffset);
        raw->parse(again, limits);
        raw->setWarning("kept raw: " + payload.errorMessage());
        return std::unique_ptr<HeifBox>(std::move(raw));
    }
    return fail(payload.errorMessage());
}

void HeifBox::write(HeifByteWriter& writer) const {
    const size_t start = writer.position();
    // The size is unknown until the payload is written, so a zero holds its place. A 12-byte
    // payload makes the patched value 20, header included.
    writer.write32(0);
    writer.write32(m_type);
    writePayload(writer);
    writer.patch32(start, uint32_t(writer.position() - start));
}

uint64_t HeifBox::size() const {
    HeifByteWriter measure(HeifByteWriter::Mode::Measure);
    write(measure);
    return measure.position();
}

std::string HeifBox::dump(int indent) const {
    const std::string pad(size_t(indent) * 2, ' ');
    std::string out = pad + "Box: " + fourccText(m_type) + " size=" + std::to_string(size()) + "\n";
    dumpFields(out, pad + "  ");
    for (const auto& child : m_children)
        out += child->dump(indent + 1);
    return out;
}

bool HeifBox::sameBytes(const HeifBox& other) const {
    if (m_type != other.m_type)
        return false;
    HeifByteWriter mine;
    HeifByteWriter theirs;
    write(mine);
    other.write(theirs);
    return mine.bytes() == theirs.bytes();
}

HeifBox& HeifBox::addChild(std::unique_ptr<HeifBox> child) {
    m_children.push_back(std::move(child));
    // The reference is to the box, not to the vector's slot, so it stays valid when m_children
    // grows.
    HeifBox& added = *m_children.back();
    onChildAdded(added);
    return added;
}

void HeifBox::dumpFields(std::string&, const std::string&) const {}

void HeifBox::onChildAdded(HeifBox&) {}

void HeifBox::parseChildren(HeifByteReader& reader, const HeifParseLimits& limits) {
    HeifEntryBudget budget(reader, limits);
    uint32_t count = 0;
    while (reader.ok() && !reader.atEnd()) {
        if (++count > limits.maxEntries) {
            reader.fail("more than " + std::to_string(limits.maxEntries) + " child boxes");
            return;
        }
        if (!budget.claim(1, 8, "child boxes"))
            return;
        auto child = read(reader, limits, m_depth + 1);
        if (!child.ok()) {
            // The child's error becomes this payload's failure, so the read() of the enclosing box
            // decides whether to keep that box raw or to fail in turn.
            reader.fail(child.error().description);
            return;
        }
        addChild(std::move(child.value()));
    }
}

void HeifBox::writeChildren(HeifByteWriter& writer) const {
    for (const auto& child : m_children)
        child->write(writer);
}

void HeifFullBox::parseVersionAndFlags(HeifByteReader& reader) {
    m_version = reader.read8();
    m_flags = reader.read24();
}

uint8_t HeifFullBox::writeVersionAndFlags(HeifByteWriter& writer) const {
    const uint8_t version = versionToWrite();
    writer.write8(version);
    writer.write24(flagsToWrite());
    // Returned so that the caller can lay out its fields for the version actually written, which
    // may differ from m_version.
    return version;
}

void HeifFullBox::dumpFields(std::string& out, const std::string& indent) const {
    // Shows the version and flags that would be written, not necessarily those parsed, in line
    // with the size dump() prints.
    out += indent + "version: " + std::to_string(versionToWrite()) + "\n";
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%06X", unsigned(flagsToWrite()));
    out += indent + "flags: " + flags + "\n";
}

}  // namespace lumo
