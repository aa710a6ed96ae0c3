#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumo {

// Works out the encoding of a plain text file and decodes it: a byte order
// mark (UTF-8, UTF-16 or UTF-32, either order) wins; then well-formed UTF-8;
// then UTF-16 without a mark when the zero bytes sit in every other place;
// then Windows-1252 (ISO Latin-1 with typographic characters in 0x80-0x9F)
// for text without zero bytes. Anything else is not text.
class TextFileDecoder {
public:
    struct Decoded {
        QString text;
        QString encodingName;  // "UTF-8", "UTF-16LE", "windows-1252" ...
    };

    static std::optional<Decoded> decode(const QByteArray& bytes);
};

}  // namespace lumo
