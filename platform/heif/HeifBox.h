#pragma once

#include "media/Error.h"
#include "media/FourCC.h"
#include "heif/HeifByteReader.h"
#include "heif/HeifByteWriter.h"
#include "heif/HeifParseLimits.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumo {

// One box of an ISO base media (HEIF) file. Each box type is a class with
// its fourcc as `kType`; `parse` reads the payload after the header and
// `writePayload` writes it back field by field. The header and the size are
// the base's: `write` reserves the header, writes the payload and patches
// the size, and `size` is measured by the same code, never stored.
//
// Container boxes keep their children in file order; `addChild` also fills
// the typed accessors of the container.
class HeifBox {
public:
    virtual ~HeifBox();
    HeifBox(const HeifBox&) = delete;
    HeifBox& operator=(const HeifBox&) = delete;

    uint32_t type() const { return m_type; }

    // Reads one box (header and payload) from `reader` through the box
    // registry. A damaged box whose type the registry marks optional is kept
    // as a raw box with a warning; any other damage fails with a message
    // naming the box and the file offset.
    static Result<std::unique_ptr<HeifBox>> read(HeifByteReader& reader, const HeifParseLimits& limits,
                                                 int depth = 0);

    // Reads the payload; failures stay in the reader (sticky).
    virtual void parse(HeifByteReader& reader, const HeifParseLimits& limits) = 0;
    // The whole box, header included.
    void write(HeifByteWriter& writer) const;
    // Bytes `write` produces.
    uint64_t size() const;
    // The box and its children as indented text.
    std::string dump(int indent = 0) const;
    // Two boxes are equal when their bytes are.
    bool sameBytes(const HeifBox& other) const;

    const std::vector<std::unique_ptr<HeifBox>>& children() const { return m_children; }
    HeifBox& addChild(std::unique_ptr<HeifBox> child);

protected:
    explicit HeifBox(uint32_t type) : m_type(type) {}

    virtual void writePayload(HeifByteWriter& writer) const = 0;
    // One "name: value" line per field, each starting with `indent`.
    virtual void dumpFields(std::string& out, const std::string& indent) const;
    virtual void onChildAdded(HeifBox& child);

    // Containers: reads child boxes until the payload ends, or writes them.
    void parseChildren(HeifByteReader& reader, const HeifParseLimits& limits);
    void writeChildren(HeifByteWriter& writer) const;
    int depth() const { return m_depth; }

private:
    uint32_t m_type;
    int m_depth = 0;
    std::vector<std::unique_ptr<HeifBox>> m_children;
};

// A box with a version and 24 bits of flags before its payload. The version
// and flags written are what `versionToWrite` and `flagsToWrite` choose from
// the fields (the lowest version that holds them).
class HeifFullBox : public HeifBox {
public:
    uint8_t version() const { return m_version; }
    uint32_t flags() const { return m_flags; }
    void setVersion(uint8_t version) { m_version = version; }
    void setFlags(uint32_t flags) { m_flags = flags & 0xFFFFFF; }

protected:
    explicit HeifFullBox(uint32_t type) : HeifBox(type) {}

    virtual uint8_t versionToWrite() const { return m_version; }
    virtual uint32_t flagsToWrite() const { return m_flags; }
    void parseVersionAndFlags(HeifByteReader& reader);
    // Writes the chosen version and flags and returns the version.
    uint8_t writeVersionAndFlags(HeifByteWriter& writer) const;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    uint8_t m_version = 0;
    uint32_t m_flags = 0;
};

}  // namespace lumo
