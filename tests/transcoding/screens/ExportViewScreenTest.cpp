/*
 * Loads the export card in a QML scene and checks what it shows and how it handles clicks. The
 * root's downloading and video properties feed TranscodingScreenFormat.exportCard, whose result is
 * bound to the view, so changing a property from C++ updates the card. Two counters on the root
 * record cancels and clicks that reach the area below.
 */
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QTest>

namespace lumo {
namespace {

// The card over a button, fed by the batch card's decisions.
TEST(ExportViewScreenTest, ShowsTheCardsStateAndCancels) {
    // The MouseArea is declared before the card and so lies beneath it; it only sees clicks that
    // the card lets through.
    test::QmlScreen screen(R"(
    id: root
    property int cancels: 0
    property int clicksBelow: 0
    property bool downloading: false
    property bool video: true
    readonly property var card: TranscodingScreenFormat.exportCard(downloading, false, video, 0.4567, 1, 3)
    MouseArea { anchors.fill: parent; onClicked: root.clicksBelow += 1 }
    ExportView {
        objectName: "card"
        anchors.fill: parent
        title: root.card.title
        counter: root.card.counter
        showTips: root.card.showTips
        progress: root.card.progress
        percent: root.card.percent
        onCancelClicked: root.cancels += 1
    }
)",
                           QSize(390, 844), {}, "import Lumo.Transcoding");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    screen.grab(QStringLiteral("transcoding_export_card"));

    EXPECT_EQ(screen.find("exportTitle")->property("text").toString(), "Exporting...");
    EXPECT_TRUE(screen.find("exportCounter")->isVisible());
    EXPECT_EQ(screen.find("exportCounter")->property("text").toString(), "2/3");
    EXPECT_TRUE(screen.find("exportTips")->isVisible());
    // The tolerance leaves room for floating-point rounding on the way to the bar.
    EXPECT_NEAR(screen.find("exportBar")->property("value").toDouble(), 0.4567, 1e-4);
    EXPECT_FALSE(screen.find("exportPercent")->property("text").toString().isEmpty());
    // The counter and the percentage draw every digit at one width.
    for (const char* name : {"exportCounter", "exportPercent"}) {
        SCOPED_TRACE(name);
        const QFont font = screen.find(QString::fromLatin1(name))->property("font").value<QFont>();
        EXPECT_EQ(font.pixelSize(), 28);
        EXPECT_GE(font.weight(), QFont::DemiBold);
        const QFontMetricsF metrics(font);
        // Each digit is measured against '0'. With equal advances the text keeps its width while
        // the numbers change, as long as the digit count stays the same.
        for (char digit = '1'; digit <= '9'; ++digit)
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), metrics.horizontalAdvance(QLatin1Char('0')))
                << digit;
    }

    // Touches on the card do not reach the screen below; Cancel runs the action.
    QTest::mouseClick(screen.window(), Qt::LeftButton, {}, QPoint(20, 20));
    // The point (20, 20) is near the window's corner, so the card has to take clicks over its
    // whole area, not just on its controls.
    EXPECT_EQ(screen.window()->property("clicksBelow").toInt(), 0);
    screen.click(screen.find("exportCancel"));
    EXPECT_EQ(screen.window()->property("cancels").toInt(), 1);

    // The model's download: no counter; a photo batch: no tips.
    screen.window()->setProperty("downloading", true);
    // The bindings re-evaluate as the properties are set, so the checks can follow without
    // waiting. Index and count are still passed as 1 and 3; the counter disappears because of the
    // download state alone.
    screen.window()->setProperty("video", false);
    EXPECT_EQ(screen.find("exportTitle")->property("text").toString(), "Downloading AI Models");
    EXPECT_FALSE(screen.find("exportCounter")->isVisible());
    EXPECT_FALSE(screen.find("exportTips")->isVisible());
    screen.grab(QStringLiteral("transcoding_export_card_download"));
}

}  // namespace
}  // namespace lumo
