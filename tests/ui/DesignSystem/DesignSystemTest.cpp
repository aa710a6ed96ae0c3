// Design tokens, the QML singleton that carries them, and the design
// system's PDF images.

#include "DesignSystem/DesignColorTable.h"
#include "DesignSystem/DesignFontTable.h"
#include "DesignSystem/DesignImages.h"
#include "DesignSystem/DesignSystem.h"
#include "DesignSystem/DesignTokens.h"
#include "controls/SystemSymbols.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMetaProperty>

#include <set>
#include <string>

namespace lumo {
namespace {

// Besides the counts, the first and last names pin the ends of each table, so a row added, dropped
// or moved past an end shows up here.
TEST(DesignTokens, TablesHoldEveryTokenOnceInOrder) {
    ASSERT_EQ(DesignTokens::colors().size(), 106u);
    ASSERT_EQ(DesignTokens::fonts().size(), 21u);
    EXPECT_STREQ(DesignTokens::colors().front().name, "redLight");
    EXPECT_STREQ(DesignTokens::colors().back().name, "accentBlue");
    EXPECT_STREQ(DesignTokens::fonts().front().name, "largeTitle");
    EXPECT_STREQ(DesignTokens::fonts().back().name, "caption2Emphasized");
    // One set serves both tables, since colours and fonts become properties of the same singleton:
    // a font named like a colour fails just as a repeated colour does.
    std::set<std::string> names;
    for (const DesignColorToken& token : DesignTokens::colors())
        EXPECT_TRUE(names.insert(token.name).second) << token.name;
    for (const DesignFontToken& token : DesignTokens::fonts())
        EXPECT_TRUE(names.insert(token.name).second) << token.name;
}

// Covers opaque, translucent, black and white rows, and light and dark pairs that share the same
// components. A wrong channel order shows in rows such as tealDark, whose three bytes all differ.
TEST(DesignTokens, ColoursKeepTheirComponents) {
    struct Case {
        const char* name;
        int red, green, blue;
        double opacity;
    };
    const Case cases[] = {
        {"yellowDark", 0xFF, 0xD6, 0x0A, 1.0},
        {"darkTranslucent70", 0x25, 0x25, 0x25, 0.7},
        {"tealDark", 0x40, 0xCB, 0xE0, 1.0},
        {"grayLight", 0x8E, 0x8E, 0x93, 1.0},
        {"grayDark", 0x8E, 0x8E, 0x93, 1.0},
        {"blackLight", 0, 0, 0, 1.0},
        {"blackDark", 0, 0, 0, 1.0},
        {"whiteLight", 255, 255, 255, 1.0},
        {"whiteDark", 255, 255, 255, 1.0},
        {"quaternaryLabelDark", 0xEB, 0xEB, 0xF5, 0.16},
        {"accentBlueTranslucent30", 0x00, 0x7A, 0xFF, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QColor> color = DesignTokens::color(c.name);
        ASSERT_TRUE(color.has_value());
        EXPECT_EQ(color->red(), c.red);
        EXPECT_EQ(color->green(), c.green);
        EXPECT_EQ(color->blue(), c.blue);
        // The tolerance is finer than one byte step: 0.16 stored in 8 bits would be 41/255, about
        // 0.1608, and would fail.
        EXPECT_NEAR(color->alphaF(), c.opacity, 1e-4);  // QColor keeps 16 bits
        EXPECT_EQ(color->spec(), QColor::Rgb);
    }
    // Rows whose components are fractions, not bytes: 0.171 is not 44/255.
    for (const char* name : {"secondaryGroupedBackgroundDarkElevated", "tertiaryGroupedBackgroundDark"}) {
        // As a byte, 0.171 * 255 = 43.6 would round to 44, and 44/255 is about 0.1725. That is
        // 0.0015 off, well beyond the tolerance, so rounding to bytes on the way would be caught.
        SCOPED_TRACE(name);
        const QColor color = DesignTokens::color(name).value();
        EXPECT_NEAR(color.redF(), 0.171, 1e-4);
        EXPECT_NEAR(color.greenF(), 0.171, 1e-4);
        EXPECT_NEAR(color.blueF(), 0.18, 1e-4);
        EXPECT_NE(color.redF(), 44 / 255.0f);
    }
    // Half is no whole byte either: 128/255 is about 0.502, which the check on red would reject.
    const QColor grayTranslucent = DesignTokens::color("grayTranslucent30").value();
    EXPECT_NEAR(grayTranslucent.redF(), 0.5, 1e-4);
    EXPECT_NEAR(grayTranslucent.alphaF(), 0.3, 1e-4);
    // An unknown name gives an empty optional, not a default colour that could pass for a real
    // token.
    EXPECT_FALSE(DesignTokens::color("chartreuse").has_value());
}

// Sizes are compared in pixels, which do not depend on the screen's resolution as point sizes do.
// Emphasis is not one fixed weight: it is Bold for largeTitle, DemiBold for footnote and Medium
// for caption1.
TEST(DesignTokens, FontsAreTheSystemFaceAtTheirSizeAndWeight) {
    struct Case {
        const char* name;
        int size;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {"largeTitle", 34, QFont::Normal},      {"largeTitleEmphasized", 34, QFont::Bold},
        {"headline", 17, QFont::DemiBold},      {"bodyEmphasized", 17, QFont::DemiBold},
        {"body", 17, QFont::Normal},            {"footnote", 13, QFont::Normal},
        {"footnoteEmphasized", 13, QFont::DemiBold}, {"caption1Emphasized", 12, QFont::Medium},
        {"title3Emphasized", 20, QFont::DemiBold},   {"caption2", 11, QFont::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont font = DesignTokens::font(c.name).value();
        EXPECT_EQ(font.pixelSize(), c.size);
        EXPECT_EQ(font.weight(), c.weight);
    }
    // Two names may stand for the same font: both are 17 pixels in DemiBold.
    EXPECT_EQ(DesignSystem::headline(), DesignSystem::bodyEmphasized());
}

// Looks up each token by name through the meta-object, the way QML reaches it, so a token added to
// a table without a matching property fails here.
TEST(DesignSystem, SingletonPropertiesAreTheTokens) {
    DesignSystem singleton;
    const QMetaObject* meta = singleton.metaObject();
    int colours = 0;
    int fonts = 0;
    for (const DesignColorToken& token : DesignTokens::colors()) {
        SCOPED_TRACE(token.name);
        const int index = meta->indexOfProperty(token.name);
        // indexOfProperty gives -1 for an unknown name. The assertion ends the test before that
        // index is used.
        ASSERT_GE(index, 0);
        EXPECT_TRUE(meta->property(index).isConstant());
        EXPECT_EQ(meta->property(index).read(&singleton).value<QColor>(), token.color());
        ++colours;
    }
    for (const DesignFontToken& token : DesignTokens::fonts()) {
        SCOPED_TRACE(token.name);
        const int index = meta->indexOfProperty(token.name);
        ASSERT_GE(index, 0);
        EXPECT_EQ(meta->property(index).read(&singleton).value<QFont>(), token.font());
        ++fonts;
    }
    // The totals show that both loops really ran; with empty tables every check inside them would
    // be skipped.
    EXPECT_EQ(colours, 106);
    EXPECT_EQ(fonts, 21);
    EXPECT_EQ(DesignSystem::yellowDark(), QColor(0xFF, 0xD6, 0x0A));
}

// Converting to ARGB32 first gives the pixel checks a known format with unpremultiplied alpha. The
// thresholds are loose enough for small differences in rendering but still tell the colours apart.
TEST(DesignImages, PlaceholderRendersInItsOwnColours) {
    const QImage image = DesignImages::spePlaceholder(1.0).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(160, 120));
    // Left disc blue, right disc red, card grey, rounded corner left clear.
    EXPECT_GT(image.pixelColor(44, 60).blue(), 220);
    EXPECT_LT(image.pixelColor(44, 60).red(), 40);
    EXPECT_GT(image.pixelColor(116, 60).red(), 220);
    EXPECT_LT(image.pixelColor(116, 60).blue(), 90);
    EXPECT_NEAR(image.pixelColor(10, 60).redF(), 0.18, 0.02);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);

    // At scale 2 the image has twice the pixels each way, 320x240, and carries a ratio of 2, so it
    // still covers 160x120 in layout units.
    const QImage sharp = DesignImages::pdfImage(QStringLiteral("spePlaceholder"), 2.0);
    EXPECT_EQ(sharp.size(), QSize(320, 240));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

TEST(DesignImages, MissingOrBrokenImagesGiveTheQuestionMarkSymbol) {
    // The expected fallback is built from the symbol itself, at size 28, in black and at scale 1,
    // which is what pdfImage must give when called with its default arguments.
    const QImage fallback = SystemSymbols::image(QStringLiteral("questionmark.square"), 28, Qt::black, 1.0).value();
    EXPECT_EQ(DesignImages::pdfImage(QStringLiteral("noSuchImage")), fallback);
    EXPECT_FALSE(DesignSystem::hasImage(QStringLiteral("noSuchImage")));
    EXPECT_TRUE(DesignSystem::hasImage(QStringLiteral("spePlaceholder")));

    test::TemporaryDirectory folder;
    QFile text(QString::fromStdString(folder.file("notes.pdf")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a pdf at all");
    // Closing flushes the buffered text, so the renderer reads the complete file and fails on its
    // content, not on an empty file.
    text.close();
    EXPECT_FALSE(DesignImages::renderFirstPage(text.fileName()).has_value());
    EXPECT_FALSE(DesignImages::renderFirstPage(QString::fromStdString(folder.file("absent.pdf"))).has_value());
}

// A one-page PDF whose media box starts at (100, 100) and fills its right half.
QByteArray offsetMediaBoxPdf() {
    // The stream sets a blue fill, then fills a rectangle from (150, 100), 50 wide and 100 high,
    // in page coordinates. The box spans x from 100 to 200, so this is its right half.
    const QByteArray content = "0 0 1 rg 150 100 50 100 re f";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [100 100 200 200] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the byte position where each object starts, so it is
        // noted before the object is appended. The first is 9, the length of the header line with
        // its newline.
        offsets << int(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = int(pdf.size());
    // Five entries: the free entry for object 0, which every table starts with, and the four
    // objects above.
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    // The format fixes each entry at 20 bytes: a ten-digit offset, a space, a five-digit
    // generation, a space, the letter and a two-byte line end. Hence the zero padding and the
    // space before the newline.
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// If the box's origin were ignored, the rectangle would start at pixel 150, outside the 100-pixel
// image, and the page would come out blank.
TEST(DesignImages, PageWithOffsetMediaBoxIsDrawnFromItsOrigin) {
    test::TemporaryDirectory folder;
    QFile file(QString::fromStdString(folder.file("offset.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(offsetMediaBoxPdf());
    file.close();
    const QImage image = DesignImages::renderFirstPage(file.fileName()).value().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(100, 100));
    // Pixel 25 is page x 125, left of the rectangle, where the background must stay transparent;
    // pixel 75 is page x 175, inside it.
    EXPECT_EQ(image.pixelColor(25, 50).alpha(), 0);
    EXPECT_EQ(image.pixelColor(75, 50), QColor(0, 0, 255));
}

}  // namespace
}  // namespace lumo
