#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lumo {

// The text of a binary Word document (.doc, Word 97 and later, and the older
// Word 2 to 95 files), through the system's converters run as child processes
// with an argument list: antiword, then catdoc. Only files that carry a Word
// signature are handed to them (catdoc would print any other file as it is).
class WordBinaryConverter {
public:
    // One converter: a program (a name looked up on PATH, or a path) and its
    // arguments before the file's path.
    struct Tool {
        QString program;
        QStringList arguments;
    };

    static std::vector<Tool> defaultTools();
    // True when the file starts with the compound-file signature or a Word 2
    // file information block.
    static bool hasWordSignature(const QByteArray& head);

    explicit WordBinaryConverter(std::vector<Tool> tools = defaultTools(), int timeoutMs = 60000)
        : m_tools(std::move(tools)), m_timeoutMs(timeoutMs) {}

    // The text from the first tool that exits cleanly; nothing when the file
    // has no Word signature or no tool serves.
    std::optional<QString> convert(const QString& path) const;

private:
    std::vector<Tool> m_tools;
    int m_timeoutMs;
};

}  // namespace lumo
