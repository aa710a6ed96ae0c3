/*
 * Runs the progress overlay in a real QML window and checks what a user would notice: whether taps
 * get through, whether messages fit, and how long they stay. Tests drive the process-wide
 * ProgressHud from C++, let events run, then read the QML items or count clicks on the button
 * beneath. Since that object outlives each scene, it is dismissed after every test. Reading times
 * are also checked directly, without a window.
 */
#include "batch/ProgressHud.h"
#include "transcoding/support/Patience.h"
#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QFont>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QtQml/qqmlextensionplugin.h>
#include <functional>
#include <memory>

// Statically linked QML modules need these imports for the scene's own import lines to find them.
Q_IMPORT_QML_PLUGIN(Lumo_TranscodingPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EnginePlugin)
Q_IMPORT_QML_PLUGIN(Lumo_UIPlugin)

namespace lumo {
namespace {

// A screen with a button under the overlay, and a placeholder page beside it.
class OverlayScene : public ::testing::Test {
protected:
    // The mouse area is declared before the overlay and so lies under it: a tap raises `clicks`
    // only when the overlay lets it through.
    void SetUp() override {
        const QByteArray source = R"(
import QtQuick
import Lumo.Transcoding
Window {
    id: root
    width: 320; height: 240
    property int clicks: 0
    property bool hudVisible: ProgressHud.visible
    property var hud: ProgressHud
    MouseArea { anchors.fill: parent; onClicked: root.clicks += 1 }
    ViewPagePlaceholder { objectName: "placeholder"; width: 10; height: 10; pageName: "settings" }
    ProgressHudOverlay { objectName: "overlay"; anchors.fill: parent }
}
)";
        m_component = std::make_unique<QQmlComponent>(&m_engine);
        m_component->setData(source, QUrl(QStringLiteral("qrc:/lumo-test/Overlay.qml")));
        ASSERT_TRUE(m_component->isReady()) << m_component->errorString().toStdString();
        m_window.reset(qobject_cast<QQuickWindow*>(m_component->create()));
        ASSERT_TRUE(m_window) << m_component->errorString().toStdString();
        m_window->show();
        // A window not yet exposed may not be laid out or take input, so tests start only after
        // this.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), test::kHangMs));
    }
    void TearDown() override { ProgressHud::shared().dismiss(); }

    // Gives 1 when the tap reached the button and 0 when the overlay took it. Events run before
    // the tap so that the overlay has caught up with the last ProgressHud call, and after it so
    // that the click is counted. The point is the middle of the 320×240 window.
    int clicksAfterATap() {
        QCoreApplication::processEvents();
        const int before = m_window->property("clicks").toInt();
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(160, 120));
        QCoreApplication::processEvents();
        return m_window->property("clicks").toInt() - before;
    }
    QQuickItem* find(const QString& name) { return findIn(m_window->contentItem(), name); }
    QQuickItem* overlay() { return find(QStringLiteral("overlay")); }
    // Goes depth first through the visual children, which can differ from the QObject children
    // that findChild() follows; the first match wins, and null means none.
    static QQuickItem* findIn(QQuickItem* item, const QString& name) {
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findIn(child, name))
                return found;
        return nullptr;
    }

    // Declared in this order so that they are destroyed in reverse: the window first, then its
    // component, and the engine last.
    QQmlEngine m_engine;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QQuickWindow> m_window;
};

TEST_F(OverlayScene, TheSpinnerLetsTouchesThroughAndTheProgressDisplayBlocksThem) {
    ASSERT_NE(overlay(), nullptr);
    // QML must see the very object C++ drives, or the checks below would prove nothing.
    EXPECT_EQ(m_window->property("hud").value<QObject*>(), &ProgressHud::shared());
    EXPECT_FALSE(overlay()->isVisible());
    EXPECT_EQ(clicksAfterATap(), 1);

    ProgressHud::shared().showBusy("Importing...");
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->property("hudVisible").toBool());
    EXPECT_TRUE(overlay()->isVisible());
    EXPECT_EQ(clicksAfterATap(), 1);

    ProgressHud::shared().showProgress(0.5, "Importing...1/2");
    // No separate event run is needed here, as clicksAfterATap() does one before it taps.
    EXPECT_EQ(clicksAfterATap(), 0);

    ProgressHud::shared().dismiss();
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlay()->isVisible());
    EXPECT_EQ(clicksAfterATap(), 1);
}

// How long a message shows until it goes by itself; -1 when it stays past `limitMs`.
qint64 shownFor(const std::function<void()>& show, int limitMs) {
    // Started before the message is shown, so the time covers the whole showing.
    QElapsedTimer clock;
    clock.start();
    show();
    QCoreApplication::processEvents();
    if (!QTest::qWaitFor([] { return !ProgressHud::shared().isVisible(); }, limitMs))
        return -1;
    return clock.elapsed();
}

TEST_F(OverlayScene, AMessageIsReadAtAGlanceAndStaysLongerForALongerText) {
    ProgressHud::shared().showSuccess("Saved To Photo Album");
    // Waits for the overlay and then for its layout, since sizes read earlier could be stale.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay()->isVisible(); }, test::kHangMs));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(m_window.get(), test::kHangMs));
    QQuickItem* text = find(QStringLiteral("progressHudText"));
    QQuickItem* mark = find(QStringLiteral("progressHudMark"));
    QQuickItem* box = find(QStringLiteral("progressHudBox"));
    ASSERT_TRUE(text && mark && box);
    EXPECT_EQ(text->property("text").toString(), "Saved To Photo Album");
    EXPECT_GE(text->property("font").value<QFont>().pixelSize(), 20);
    EXPECT_TRUE(text->property("font").value<QFont>().bold());
    EXPECT_GE(mark->height(), 40);
    // Scene coordinates start at the window's top left corner, so the box is mapped to the scene
    // before it is compared.
    const QRectF window(QPointF(0, 0), m_window->size());
    EXPECT_GE(box->width(), 200);
    EXPECT_TRUE(window.contains(box->mapRectToScene(QRectF(0, 0, box->width(), box->height()))));

    const QString longText = QStringLiteral(
        "Transcoding Failed: the movie's video track could not be decoded past its first second");
    ProgressHud::shared().showFailure(longText);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(m_window.get(), test::kHangMs));
    EXPECT_EQ(text->property("text").toString(), longText);
    // A single line is not much taller than its font's pixel size, so more than twice that means
    // several lines.
    EXPECT_GT(text->height(), 2 * text->property("font").value<QFont>().pixelSize()) << "wraps";
    EXPECT_TRUE(window.contains(box->mapRectToScene(QRectF(0, 0, box->width(), box->height()))))
        << "a long text wraps inside the window";

    // Only lower bounds are checked on the clock, as a busy machine can make a message stay
    // longer; the upper ones are checked on readingTime() itself.
    const qint64 shortTime = shownFor([] { ProgressHud::shared().showSuccess("Copied"); }, test::kHangMs);
    EXPECT_GE(shortTime, 3000) << "a short word shows a few seconds";
    const qint64 longTime = shownFor([&] { ProgressHud::shared().showFailure(longText); }, test::kHangMs);
    EXPECT_GE(longTime, 5000) << "a longer text shows longer";
}

TEST(ProgressHudReadingTime, GrowsWithTheTextBetweenAFewAndTenSeconds) {
    struct Case {
        const char* text;
        int atLeast;
        int atMost;
    };
    // Long enough to reach the upper limit, where the time is exactly 10000 ms.
    const QString many(2000, u'x');
    // Empty and short texts share the lower limit: 20 characters still get at most 4000 ms, while
    // the 74 of the last case must get 5000 to 7000.
    for (const Case& c : {Case{"", 3000, 4000}, Case{"Copied", 3000, 4000}, Case{"Saved To Photo Album", 3000, 4000},
                          Case{"Cannot read a movie whose name is rather long, CLIP_FROM_THE_TRIP_2026.MOV", 5000, 7000}}) {
        SCOPED_TRACE(c.text);
        EXPECT_GE(ProgressHud::readingTime(QString::fromUtf8(c.text)), c.atLeast);
        EXPECT_LE(ProgressHud::readingTime(QString::fromUtf8(c.text)), c.atMost);
    }
    EXPECT_EQ(ProgressHud::readingTime(many), 10000);
}

TEST_F(OverlayScene, APlaceholderPageShowsItsName) {
    auto* placeholder = find(QStringLiteral("placeholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->property("pageName").toString(), "settings");
}

}  // namespace
}  // namespace lumo
