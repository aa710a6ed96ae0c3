#include "batch/ProgressHud.h"
#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(Lumo_TranscodingPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EnginePlugin)
Q_IMPORT_QML_PLUGIN(Lumo_UIPlugin)

namespace lumo {
namespace {

// A screen with a button under the overlay, and a placeholder page beside it.
class OverlayScene : public ::testing::Test {
protected:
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override { ProgressHud::shared().dismiss(); }

    int clicksAfterATap() {
        QCoreApplication::processEvents();
        const int before = m_window->property("clicks").toInt();
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(160, 120));
        QCoreApplication::processEvents();
        return m_window->property("clicks").toInt() - before;
    }
    QQuickItem* find(const QString& name) { return findIn(m_window->contentItem(), name); }
    QQuickItem* overlay() { return find(QStringLiteral("overlay")); }
    static QQuickItem* findIn(QQuickItem* item, const QString& name) {
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findIn(child, name))
                return found;
        return nullptr;
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QQuickWindow> m_window;
};

TEST_F(OverlayScene, TheSpinnerLetsTouchesThroughAndTheProgressDisplayBlocksThem) {
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(m_window->property("hud").value<QObject*>(), &ProgressHud::shared());
    EXPECT_FALSE(overlay()->isVisible());
    EXPECT_EQ(clicksAfterATap(), 1);

    ProgressHud::shared().showBusy("Importing...");
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->property("hudVisible").toBool());
    EXPECT_TRUE(overlay()->isVisible());
    EXPECT_EQ(clicksAfterATap(), 1);

    ProgressHud::shared().showProgress(0.5, "Importing...1/2");
    EXPECT_EQ(clicksAfterATap(), 0);

    ProgressHud::shared().dismiss();
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlay()->isVisible());
    EXPECT_EQ(clicksAfterATap(), 1);
}

TEST_F(OverlayScene, APlaceholderPageShowsItsName) {
    auto* placeholder = find(QStringLiteral("placeholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->property("pageName").toString(), "settings");
}

}  // namespace
}  // namespace lumo
