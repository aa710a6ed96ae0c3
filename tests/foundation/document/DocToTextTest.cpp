// The document text extractor over files made at test time: a hand-written
// PDF, text files in several encodings, RTF with escapes and Unicode, DOCX
// written with Python's zipfile, and Word files that are something else.

#include "foundation/zip/ArchiveFixtures.h"
#include "document/DocxTextReader.h"
#include "document/KWDocToTextManager.h"
#include "helpers/MainThreadExecutor.h"
#include "document/RtfTextReader.h"
#include "support/ConsoleCapture.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"
#include "document/TextFileDecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using namespace lumo;
using namespace lumo::test;

namespace {

// Drives the document text extractor over files made when the suite starts. The Python script
// below writes the PDF, DOCX and Word 6 fixtures into one temporary directory, to which the tests
// add text, RTF and damaged files. PDF, text, RTF and unsupported files answer before the call
// returns, so their callback writes to a local; Word documents answer later through the event
// loop, so their result is shared and awaited. The final test covers the hand-over of work to the
// main thread by itself.
const char* const kMakeDocumentFixtures = R"PY(
import sys, zipfile
d = sys.argv[1]

def pdf(pages, path):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>"]
    kids = " ".join(f"{3 + 2 * i} 0 R" for i in range(len(pages)))
    objs.append(f"<< /Type /Pages /Kids [{kids}] /Count {len(pages)} >>".encode())
    font = 3 + 2 * len(pages)
    for i, content in enumerate(pages):
        objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 {font} 0 R >> >> "
                    f"/Contents {4 + 2 * i} 0 R >>".encode())
        objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    objs.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    out = b"%PDF-1.4\n"
    offsets = []
    for n, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    open(f"{d}/{path}", "wb").write(out)

text = lambda s: b"BT /F1 18 Tf 20 100 Td (" + s + b") Tj ET"
pdf([text(b"Page one text"), text(b"Page two caf\xe9"), text(b"Page three")], "three-pages.pdf")
pdf([b"0 0 1 rg 10 10 100 100 re f", b"0 1 0 rg 20 20 50 50 re f"], "no-text-layer.pdf")
open(f"{d}/not-a.pdf", "wb").write(b"%PDF-1.4 but nothing else")

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
    'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"'
def docx(path, body):
    with zipfile.ZipFile(f"{d}/{path}", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/'
                   'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
        z.writestr("word/document.xml", f'<?xml version="1.0" encoding="UTF-8"?><w:document {W}><w:body>{body}'
                   '</w:body></w:document>')

docx("paragraphs.docx",
     '<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr>'
     '<w:r><w:t>First</w:t></w:r><w:r><w:tab/><w:t xml:space="preserve">paragraph, </w:t></w:r>'
     '<w:r><w:t>split over runs</w:t></w:r></w:p>'
     '<w:p><w:r><w:t>Second &amp; last</w:t><w:br/><w:t>line</w:t></w:r>'
     '<w:del><w:r><w:delText>deleted words</w:delText></w:r></w:del>'
     '<w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:t>中文</w:t></w:r></w:p>'
     '<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:t>box</w:t></mc:Choice>'
     '<mc:Fallback><w:t>box again</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>')
docx("second.docx", '<w:p><w:r><w:t>The second document</w:t></w:r></w:p>')
with zipfile.ZipFile(f"{d}/no-body.docx", "w") as z:
    z.writestr("word/other.xml", "<x/>")

# A Word 6 document: a compound file whose WordDocument stream holds a file
# information block and the text (streams of 4 KiB or more, so no mini stream).
import struct
def compound_file(streams, path):
    S = 512
    chains, blobs, sector = [], [], 2  # sector 0: FAT, sector 1: directory
    for name, body in streams:
        body += b"\0" * ((-len(body)) % S)
        chains.append((name, sector, len(body) // S, len(body)))
        blobs.append(body)
        sector += len(body) // S
    fat = [0xFFFFFFFF] * (S // 4)
    fat[0], fat[1] = 0xFFFFFFFD, 0xFFFFFFFE
    for name, first, count, size in chains:
        for i in range(count):
            fat[first + i] = first + i + 1 if i < count - 1 else 0xFFFFFFFE
    def entry(name, kind, child=0xFFFFFFFF, right=0xFFFFFFFF, first=0xFFFFFFFE, size=0):
        n = (name + "\0").encode("utf-16-le")
        return (n + b"\0" * (64 - len(n)) + struct.pack("<HBBIII", len(n), kind, 1, 0xFFFFFFFF, right, child)
                + b"\0" * 36 + struct.pack("<II", first, size) + b"\0" * 4)
    directory = entry("Root Entry", 5, child=1)
    for i, (name, first, count, size) in enumerate(chains):
        directory += entry(name, 2, right=i + 2 if i + 1 < len(chains) else 0xFFFFFFFF, first=first, size=size)
    directory += b"\0" * (S - len(directory))
    header = bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIIII", 0, 1, 1, 0, 0x1000, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0, 0) + b"\xff" * 432
    open(path, "wb").write(header + struct.pack("<128I", *fat) + directory + b"".join(blobs))

words = "Hello from a Word file. Café.".encode("cp1252")
fib = bytearray(0x400)
struct.pack_into("<HH", fib, 0, 0xA5EC, 0x65)             # wIdent, nFib of Word 6
struct.pack_into("<II", fib, 0x18, 0x400, 0x400 + len(words))  # fcMin, fcMac
struct.pack_into("<I", fib, 0x34, len(words))             # ccpText
compound_file([("WordDocument", (bytes(fib) + words).ljust(4096, b"\0"))], f"{d}/word6.doc")
)PY";

const char* const kRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}{\\colortbl;\\red255\\green0\\blue0;}\n"
    "{\\*\\generator Hand 1.0;}{\\info{\\title Secret title}}\n"
    "\\f0\\pard Hello \\b bold\\b0  world\\par\n"
    "Caf\\'e9 \\u8364? euro \\{braces\\} back\\\\slash\\tab tab\\par\n"
    "{\\*\\unknowndest hidden}\\uc2\\u26085\\'93\\'fa\\u26412\\'96\\'7b end\\line next\\par\n"
    "Smart \\ldblquote quotes\\rdblquote  and\\~nbsp\\emdash dash\\par\n"
    "{\\field{\\*\\fldinst HYPERLINK \"http://example.com\"}{\\fldrslt link}}\\par\n"
    "}";
// Both \par and \line become a line feed. Of the field just the result, link, is kept, not its
// instruction.
const char* const kRtfText =
    "Hello bold world\nCafé € euro {braces} back\\slash\ttab\n日本 end\nnext\nSmart “quotes” and\u00A0nbsp—dash\n"
    "link\n";

QCoreApplication& application() {
    if (!QCoreApplication::instance()) {
        // Static because QCoreApplication keeps a reference to argc and the argv pointer, which
        // must stay valid as long as it does.
        static int argc = 1;
        static char name[] = "foundation_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);  // lives as long as the test program
    }
    return *QCoreApplication::instance();
}

// What one extraction reported. A file that was read but holds no text has an empty string and
// success; a failed one has no text at all. Callbacks are counted, not just flagged, so that a
// second one shows up as 2.
struct Outcome {
    std::optional<QString> text;
    KWDocToTextError error = KWDocToTextError::success;
    int calls = 0;
    // Filled in by extractWord alone; it stays false in results from extractNow.
    bool onMainThread = false;
};

// Runs the event loop until `done`, or until only a hang would still be waiting.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    // The condition is checked first, so a finished result returns without touching the event
    // loop. Each pass ends once nothing is pending, or after about 20 ms, so the deadline keeps
    // being checked.
    while (!done() && timer.elapsed() < test::kHangMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, because the result may have arrived in the last pass, just as the time ran
    // out.
    return done();
}

// Shares one directory among the tests of the suite. Files written by one test stay for the next,
// so a test needs its own file names or has to overwrite what it uses.
class DocToTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Comes first because the Word callbacks need an application whose events can be
        // processed.
        application();
        s_directory = new TemporaryDirectory();
        // The script takes the directory as its argument. A failure is recorded here, at its
        // cause, and not just as unreadable files in the tests.
        ASSERT_TRUE(runPython(s_directory->path().string(), kMakeDocumentFixtures));
    }
    static void TearDownTestSuite() {
        delete s_directory;
        s_directory = nullptr;
    }
    static QUrl url(const std::string& name) { return QUrl::fromLocalFile(QString::fromStdString(s_directory->file(name))); }
    static void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        writeBytes(s_directory->file(name), bytes);
    }

    // Extracts synchronously (PDF, TXT, RTF, others): the block has been
    // called when the call returns.
    static Outcome extractNow(KWDocToTextManager& manager, const QUrl& file) {
        // Captured by reference, which works only while the callback runs before this function
        // returns; the count of 1 below checks that.
        Outcome outcome;
        manager.extractedTextWithFileUrl(file, [&](std::optional<QString> text, KWDocToTextError error) {
            outcome.text = std::move(text);
            outcome.error = error;
            ++outcome.calls;
        });
        EXPECT_EQ(outcome.calls, 1);
        return outcome;
    }

    // Extracts a Word document and waits for the block on the main thread.
    static Outcome extractWord(KWDocToTextManager& manager, const QUrl& file) {
        // Shared with the callback, which may run after this function has given up waiting and
        // returned; a reference to a local would dangle by then.
        auto outcome = std::make_shared<Outcome>();
        manager.extractedTextWithFileUrl(file, [outcome](std::optional<QString> text, KWDocToTextError error) {
            outcome->text = std::move(text);
            outcome->error = error;
            outcome->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            ++outcome->calls;
        });
        EXPECT_EQ(outcome->calls, 0);  // never before the call returns
        EXPECT_TRUE(waitFor([&] { return outcome->calls > 0; }));
        // One more pass, so that a second callback already queued is delivered before the count is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_TRUE(outcome->onMainThread);
        return *outcome;
    }

    static TemporaryDirectory* s_directory;
};

TemporaryDirectory* DocToTextTest::s_directory = nullptr;

}  // namespace

TEST_F(DocToTextTest, PdfPagesAreJoinedAndCountedNotLogged) {
    KWDocToTextManager manager;
    ConsoleCapture console;
    const Outcome three = extractNow(manager, url("three-pages.pdf"));
    EXPECT_EQ(three.error, KWDocToTextError::success);
    // Each page ends in its own line feed, the last included, and the byte e9 on the second page
    // comes out as é.
    EXPECT_EQ(three.text, "Page one text\nPage two café\nPage three\n");
    ASSERT_EQ(console.lines().size(), 1);
    // 39 counts the joined text with its line feeds: 13 + 1, 13 + 1 and 10 + 1. The line gives
    // sizes and none of the content.
    EXPECT_EQ(console.lines()[0], "\"[FileToText] pdf.Text: 3 pages, 39 characters\"");

    ConsoleCapture noText;
    const Outcome blank = extractNow(manager, url("no-text-layer.pdf"));
    EXPECT_EQ(blank.error, KWDocToTextError::success);
    // These pages only fill rectangles. Having no text is not an error, and such pages add no line
    // feed, hence 0 characters.
    EXPECT_EQ(blank.text, "");
    // Each page without text gets its own message, numbered from 1, ahead of the summary; the
    // Chinese says that the page's text cannot be extracted.
    EXPECT_EQ(noText.lines(), (QStringList{"\"[FileToText] !!! 无法提取第 1 页的文本\"",
                                           "\"[FileToText] !!! 无法提取第 2 页的文本\"",
                                           "\"[FileToText] pdf.Text: 2 pages, 0 characters\""}));

    // One file has a PDF header but no objects, the other does not exist; both end in the same
    // error.
    for (const char* name : {"not-a.pdf", "missing.pdf"}) {
        SCOPED_TRACE(name);
        const Outcome unreadable = extractNow(manager, url(name));
        EXPECT_EQ(unreadable.error, KWDocToTextError::unreadable);
        EXPECT_FALSE(unreadable.text);
    }
}

TEST_F(DocToTextTest, TextFilesInTheirEncodings) {
    const QString sample = "Grüße, café “quoted” 日本";
    const QString latin = "Grüße, café";
    // The text is absent when the bytes must be refused; the encoding is then null and is not
    // read.
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> text;
        const char* encoding;
    };
    // Writes UTF-16 by hand, with or without a byte order mark. For 日, U+65E5, the low byte is E5
    // and the high byte 65, so little endian gives E5 65 and big endian 65 E5.
    auto utf16 = [](const QString& text, bool littleEndian, bool mark) {
        QByteArray bytes;
        if (mark)
            bytes.append(littleEndian ? "\xFF\xFE" : "\xFE\xFF", 2);
        for (QChar c : text) {
            const char low = char(c.unicode() & 0xFF);
            const char high = char(c.unicode() >> 8);
            bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
        }
        return bytes;
    };
    // The explicit length keeps the zero bytes in the binary row, which a plain C string would cut
    // at the first one. The Latin-1 row is reported as windows-1252: its bytes are not valid
    // UTF-8, and both encodings give these letters the same values.
    const std::vector<Case> cases = {
        {"utf8.txt", sample.toUtf8(), sample, "UTF-8"},
        {"utf8-bom.txt", "\xEF\xBB\xBF" + sample.toUtf8(), sample, "UTF-8"},
        {"utf16le-bom.txt", utf16(sample, true, true), sample, "UTF-16LE"},
        {"utf16be-bom.txt", utf16(sample, false, true), sample, "UTF-16BE"},
        {"utf16le.txt", utf16("Plain ASCII held in UTF-16", true, false), "Plain ASCII held in UTF-16", "UTF-16LE"},
        {"latin1.txt", latin.toLatin1(), latin, "windows-1252"},
        {"windows1252.txt", QByteArray("\x93quoted\x94 \x80", 10), "“quoted” €", "windows-1252"},
        {"binary.txt", QByteArray("\x01\x00\xFF\x00\x00\x10\x02", 7), std::nullopt, nullptr},
        {"empty.txt", QByteArray(), QString(), "UTF-8"},
    };
    KWDocToTextManager manager;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::optional<TextFileDecoder::Decoded> decoded = TextFileDecoder::decode(testCase.bytes);
        ASSERT_EQ(decoded.has_value(), testCase.text.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->text, *testCase.text);
            EXPECT_EQ(decoded->encodingName, testCase.encoding);
        }
        // The same bytes go through a file and the manager, which must match the decoder's own
        // answer, with a refusal turned into unreadable.
        write(testCase.name, std::vector<uint8_t>(testCase.bytes.begin(), testCase.bytes.end()));
        const Outcome outcome = extractNow(manager, url(testCase.name));
        EXPECT_EQ(outcome.text, testCase.text);
        EXPECT_EQ(outcome.error, testCase.text ? KWDocToTextError::success : KWDocToTextError::unreadable);
    }
    // The extension is compared in any case; a missing file is unreadable.
    write("Mixed.Txt", bytesOf("mixed case"));
    EXPECT_EQ(extractNow(manager, url("Mixed.Txt")).text, "mixed case");
    EXPECT_EQ(extractNow(manager, url("missing.txt")).error, KWDocToTextError::unreadable);
}

TEST_F(DocToTextTest, RtfControlWordsEscapesAndUnicode) {
    EXPECT_EQ(RtfTextReader::read(kRtf), QString(kRtfText));
    // Double-byte code page: GBK bytes for 你好.
    EXPECT_EQ(RtfTextReader::read("{\\rtf1\\ansi\\ansicpg936 \\'c4\\'e3\\'ba\\'c3\\par}"), QString("你好\n"));
    // Surrogate pairs arrive as two \u words.
    EXPECT_EQ(RtfTextReader::read("{\\rtf1 \\u-10179?\\u-8704?}"), QString::fromUtf8("\xF0\x9F\x98\x80"));
    // Picture data and the starred bookmark give no text. \bin3 skips exactly three raw bytes
    // after its delimiting space, here {}}, whose braces must not count as groups; then x is text
    // and the last brace closes the document.
    EXPECT_EQ(RtfTextReader::read("{\\rtf1 {\\pict\\pngblip 89504e47}{\\*\\bkmkstart x}\\bin3 {}}x}"), QString("x"));
    EXPECT_FALSE(RtfTextReader::read("{\\rtf1 never closed"));
    EXPECT_FALSE(RtfTextReader::read("plain text"));

    KWDocToTextManager manager;
    write("document.rtf", bytesOf(kRtf));
    ConsoleCapture console;
    const Outcome outcome = extractNow(manager, url("document.rtf"));
    EXPECT_EQ(outcome.text, QString(kRtfText));
    EXPECT_EQ(outcome.error, KWDocToTextError::success);
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_FALSE(console.lines()[0].contains("Hello"));

    // The reader refuses the content of both files written next, but the manager tells them apart:
    // without the RTF opening the file is read as plain text, while an RTF document that never
    // closes is unreadable.
    write("plain.RTF", bytesOf("just text"));
    EXPECT_EQ(extractNow(manager, url("plain.RTF")).text, "just text");
    write("broken.rtf", bytesOf("{\\rtf1 never closed"));
    EXPECT_EQ(extractNow(manager, url("broken.rtf")).error, KWDocToTextError::unreadable);
    EXPECT_EQ(extractNow(manager, url("missing.rtf")).error, KWDocToTextError::unreadable);
}

TEST_F(DocToTextTest, DocxBodyTextArrivesOnTheMainThread) {
    // The tab stop in the paragraph properties adds nothing; the tab inside a run does. Deleted
    // text and the PAGE instruction are left out, and of the two alternatives only the first gives
    // its box. Line feeds stand between paragraphs, with none after the last, unlike the PDF and
    // RTF results.
    const QString expected = "First\tparagraph, split over runs\nSecond & last\nline中文\nbox";
    KWDocToTextManager manager;
    ConsoleCapture console;
    const Outcome outcome = extractWord(manager, url("paragraphs.docx"));
    EXPECT_EQ(outcome.error, KWDocToTextError::success);
    EXPECT_EQ(outcome.text, expected);
    // The word occurs in the text and in the file name, so a log line quoting either one fails.
    for (const QString& line : console.lines())
        EXPECT_FALSE(line.contains("paragraph")) << line.toStdString();

    // A .doc that is really a DOCX or an RTF document is read as what it is.
    std::filesystem::copy_file(s_directory->file("paragraphs.docx"), s_directory->file("renamed.doc"),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(extractWord(manager, url("renamed.doc")).text, expected);
    // The content decides how the file is read, but the .doc extension still decides how the
    // result is delivered: later, on the main thread, and not at once as for .rtf.
    write("rtf-inside.doc", bytesOf(kRtf));
    EXPECT_EQ(extractWord(manager, url("rtf-inside.doc")).text, QString(kRtfText));
}

TEST_F(DocToTextTest, WordFailuresAreReportedOnce) {
    KWDocToTextManager manager;
    write("garbage.doc", bytesOf("neither Word nor anything else"));
    std::vector<uint8_t> cut = readBytes(s_directory->file("paragraphs.docx"));
    // A ZIP archive has its central directory at the end, so the first 100 bytes keep the start of
    // an entry but lose the index.
    cut.resize(100);
    write("cut.docx", cut);
    // Four causes, one error: no file, content of no known kind, an archive without
    // word/document.xml and a truncated archive. extractWord itself checks that each is reported
    // once.
    for (const char* name : {"missing.docx", "garbage.doc", "no-body.docx", "cut.docx"}) {
        SCOPED_TRACE(name);
        const Outcome outcome = extractWord(manager, url(name));
        EXPECT_EQ(outcome.error, KWDocToTextError::unreadable);
        EXPECT_FALSE(outcome.text);
    }
}

TEST_F(DocToTextTest, EveryCallGetsItsOwnResultInOrder) {
    KWDocToTextManager manager;
    std::vector<std::pair<int, std::optional<QString>>> results;
    // Both requests are made before the event loop runs, so the first is still undelivered when
    // the second starts.
    for (int call = 0; call < 2; ++call) {
        manager.extractedTextWithFileUrl(url(call == 0 ? "paragraphs.docx" : "second.docx"),
                                         [&results, call](std::optional<QString> text, KWDocToTextError) {
                                             results.emplace_back(call, std::move(text));
                                         });
    }
    // Stops here on a timeout, as the lines below index both results.
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0].first, 0);
    EXPECT_EQ(results[1].first, 1);
    EXPECT_EQ(results[1].second, "The second document");
}

TEST_F(DocToTextTest, BinaryWordGoesThroughTheConverterProcesses) {
    // A compound-file signature is what the converters are handed; here the
    // converter is a stand-in that prints its arguments.
    std::vector<uint8_t> compound = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    compound.resize(512, 0);
    write("binary.doc", compound);
    KWDocToTextManager manager;
    // Converters are tried in order. /bin/false fails, so echo runs next and prints its fixed
    // argument and then the file's path, which shows what a converter is given. The line feed echo
    // adds is not in the text expected below.
    manager.setWordBinaryConverter(WordBinaryConverter({{"/bin/false", {}}, {"/bin/echo", {"converted:"}}}));
    const Outcome converted = extractWord(manager, url("binary.doc"));
    EXPECT_EQ(converted.error, KWDocToTextError::success);
    EXPECT_EQ(converted.text, "converted: " + QString::fromStdString(s_directory->file("binary.doc")));

    // A program that can't be started and one that fails leave nothing else to try.
    manager.setWordBinaryConverter(WordBinaryConverter({{"no-such-converter-program", {}}, {"/bin/false", {}}}));
    EXPECT_EQ(extractWord(manager, url("binary.doc")).error, KWDocToTextError::unreadable);

    // The system's converters on a minimal Word 6 file made here: antiword
    // reads it, but now and then crashes on it (the file is built by hand), so
    // either the text comes back whole or the call reports unreadable once,
    // never garbage. A compound file that holds no document is refused.
    manager.setWordBinaryConverter(WordBinaryConverter());
    const Outcome word6 = extractWord(manager, url("word6.doc"));
    if (word6.error == KWDocToTextError::success)
        EXPECT_EQ(word6.text, "Hello from a Word file. Café.");
    else
        EXPECT_EQ(word6.error, KWDocToTextError::unreadable);
    EXPECT_EQ(extractWord(manager, url("binary.doc")).error, KWDocToTextError::unreadable);
}

TEST_F(DocToTextTest, UnsupportedExtensionsAnswerAtOnce) {
    KWDocToTextManager manager;
    // None of these files is created, yet the answer is unsupportedType and not unreadable, so the
    // extension counts before the file's absence does. The first and last names have no usable
    // extension.
    for (const char* name : {"file", "photo.heic", "archive.zip", "trailing."}) {
        SCOPED_TRACE(name);
        const Outcome outcome = extractNow(manager, url(name));
        EXPECT_EQ(outcome.error, KWDocToTextError::unsupportedType);
        EXPECT_FALSE(outcome.text);
    }
    // No block: the file is still read (and logged).
    ConsoleCapture console;
    manager.extractedTextWithFileUrl(url("three-pages.pdf"), nullptr);
    EXPECT_EQ(console.lines().size(), 1);
    // Holds although this manager has just read a PDF and no Word document; dttType, by contrast,
    // matches the file just read.
    EXPECT_EQ(manager.wordName(), "document.xml");
    EXPECT_EQ(manager.dttType(), KWDocToTextType::pdf);
}

// Posted work goes to the installed handler, which here only queues it, so nothing runs until the
// test calls it.
TEST(MainThreadExecutor, InstalledHandlerTakesTheWork) {
    std::vector<std::function<void()>> queued;
    MainThreadExecutor::install([&](std::function<void()> work) { queued.push_back(std::move(work)); });
    int runs = 0;
    MainThreadExecutor::post([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(queued.size(), 1u);
    queued[0]();
    EXPECT_EQ(runs, 1);
    // The handler refers to the local queue and stays installed beyond this test unless replaced,
    // so it must go before the queue does.
    MainThreadExecutor::install({});
}
