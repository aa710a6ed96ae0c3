#include "document/WordBinaryConverter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

namespace lumo {

std::vector<WordBinaryConverter::Tool> WordBinaryConverter::defaultTools() {
    return {
        {"antiword", {"-m", "UTF-8.txt", "-w", "0"}},
        {"catdoc", {"-d", "utf-8", "-w"}},
    };
}

bool WordBinaryConverter::hasWordSignature(const QByteArray& head) {
    static const QByteArray compoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head.startsWith(compoundFile))
        return true;
    // Word 2 keeps its file information block at the start (wIdent 0xA5DB).
    return head.size() >= 2 && uint8_t(head[0]) == 0xDB && uint8_t(head[1]) == 0xA5;
}

std::optional<QString> WordBinaryConverter::convert(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !hasWordSignature(file.read(8)))
        return std::nullopt;
    file.close();
    for (const Tool& tool : m_tools) {
        const QString program = tool.program.contains('/') ? tool.program
                                                           : QStandardPaths::findExecutable(tool.program);
        if (program.isEmpty())
            continue;
        QProcess process;
        process.setProgram(program);
        process.setArguments(QStringList(tool.arguments) << path);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QIODevice::ReadOnly);
        if (!process.waitForStarted(m_timeoutMs))
            continue;
        if (!process.waitForFinished(m_timeoutMs)) {
            process.kill();
            process.waitForFinished(1000);
            continue;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            continue;
        QStringDecoder decoder(QStringConverter::Utf8);
        QString text = decoder.decode(process.readAllStandardOutput());
        // The tools frame the text with blank lines.
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        while (!text.isEmpty() && (text.front() == u'\n' || text.front() == u'\r'))
            text.remove(0, 1);
        // A tool that "succeeds" with nothing to show has not read the
        // document (catdoc does this with files it cannot parse): try the next.
        if (text.trimmed().isEmpty())
            continue;
        return text;
    }
    return std::nullopt;
}

}  // namespace lumo
