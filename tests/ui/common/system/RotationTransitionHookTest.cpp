// The notification centre and the rotation hook on the root window: the
// angle -> orientation function, and "HookWindowWillTransition" posted with
// its payload before the window handles a resize.

#include "system/ApplicationWindows.h"
#include "system/NotificationCenter.h"
#include "system/NotificationName.h"
#include "ui/support/QmlScreen.h"
#include "support/QtPrinters.h"
#include "system/RotationTransitionHook.h"
#include "system/WindowTransition.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <vector>

namespace lumo {
namespace {

using DO = DeviceOrientation;
using IO = InterfaceOrientation;

// Follows a resize of the root window until it becomes a notification. A change between portrait
// and landscape is read as a quarter turn, the turn and the window's old orientation give a device
// orientation, and the hook posts that with the new size before the window handles the event.
// Tables check the two conversions by themselves, the fixture then puts the hook on a real window,
// and the last test covers the notification centre alone. The helper below makes the expected
// turns.
QTransform rotation(double degrees) {
    QTransform transform;
    transform.rotate(degrees);
    return transform;
}

TEST(RotationTransitionHook, AngleToOrientation) {
    struct Case {
        const char* name;
        QTransform transform;
        // An empty value stands for having no window to take an orientation from.
        std::optional<IO> root;
        DO expected;
    };
    // From portrait only the sign of the angle counts: 10 and 90 degrees give landscapeRight, 0
    // and -90 give landscapeLeft. From the other roots listed a quarter turn either way gives
    // portrait, a half turn keeps landscapeRight and otherwise gives landscapeLeft, and angles
    // such as 0 or 45 give unknown.
    const Case cases[] = {
        {"portrait, positive quarter turn", rotation(90), IO::portrait, DO::landscapeRight},
        {"portrait, negative quarter turn", rotation(-90), IO::portrait, DO::landscapeLeft},
        {"portrait, no turn", QTransform(), IO::portrait, DO::landscapeLeft},
        {"portrait, small positive angle", rotation(10), IO::portrait, DO::landscapeRight},
        {"landscape back to portrait", rotation(-90), IO::landscapeRight, DO::portrait},
        {"landscape back to portrait, other way", rotation(90), IO::landscapeLeft, DO::portrait},
        {"quarter turn without a window", rotation(90), std::nullopt, DO::portrait},
        {"half turn from landscape right", rotation(180), IO::landscapeRight, DO::landscapeRight},
        {"negative half turn from landscape right", QTransform(-1, -1e-17, 1e-17, -1, 0, 0), IO::landscapeRight, DO::landscapeRight},
        {"half turn from landscape left", rotation(180), IO::landscapeLeft, DO::landscapeLeft},
        {"half turn upside down", rotation(180), IO::portraitUpsideDown, DO::landscapeLeft},
        {"half turn without a window", rotation(180), std::nullopt, DO::landscapeLeft},
        {"no turn from landscape", QTransform(), IO::landscapeRight, DO::unknown},
        {"no turn without a window", QTransform(), std::nullopt, DO::unknown},
        {"odd angle", rotation(45), IO::landscapeLeft, DO::unknown},
        {"quarter turn with a scale", QTransform(0, 2, -2, 0, 0, 0), IO::landscapeRight, DO::portrait},
        {"quarter turn composed of small steps", rotation(30) * rotation(30) * rotation(30), IO::landscapeRight, DO::portrait},
    };
    // Some transforms are inexact on purpose: the tiny -1e-17 makes the angle about -180 instead
    // of 180, three turns of 30 degrees add up to 90 only within rounding, and a scale of 2 must
    // not affect the angle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RotationTransitionHook::deviceOrientationForTransitionTransform(c.transform, c.root), c.expected);
    }
}

TEST(RotationTransitionHook, SizeChangesAsTurns) {
    const QSize portrait(390, 844);
    const QSize landscape(844, 390);
    // Going to landscape counts as +90 and coming back as -90; the sizes alone cannot tell which
    // way a device was really turned.
    EXPECT_EQ(RotationTransitionHook::transitionTransform(portrait, landscape), rotation(90));
    EXPECT_EQ(RotationTransitionHook::transitionTransform(landscape, portrait), rotation(-90));
    // Still taller than wide after growing, so there is no turn.
    EXPECT_TRUE(RotationTransitionHook::transitionTransform(portrait, QSize(400, 900)).isIdentity());
    // QSize(-1, -1) is an invalid size, which has no orientation to turn from.
    EXPECT_TRUE(RotationTransitionHook::transitionTransform(QSize(-1, -1), landscape).isIdentity());
}

class RotationHookWindowTest : public ::testing::Test {
protected:
    RotationHookWindowTest() {
        // The centre is its own context object, so this observer lasts as long as the centre.
        // Recording the content item's size inside the callback is what later shows whether the
        // post came before or after the window's own handling.
        center.addObserver(QLatin1String(NotificationName::hookWindowWillTransition), &center, [this](const QVariant& object) {
            transitions.push_back(object.value<WindowTransition>());
            contentSizeWhenPosted.push_back(root.contentItem()->size());
        });
        root.resize(390, 844);
    }

    void resize(QWindow& window, QSize from, QSize to) {
        // QResizeEvent takes the new size first, the reverse of this helper's parameters.
        QResizeEvent event(to, from);
        // sendEvent() delivers before it returns, so tests can look at the result at once without
        // running the event loop. The event reports sizes; it does not itself resize the window.
        QCoreApplication::sendEvent(&window, &event);
    }

    // Declared before root and so destroyed after it: the hook on the window posts to this centre.
    NotificationCenter center;
    QQuickWindow root;
    std::vector<WindowTransition> transitions;
    std::vector<QSizeF> contentSizeWhenPosted;
};

TEST_F(RotationHookWindowTest, NothingIsPostedBeforeTheHookIsInstalled) {
    resize(root, QSize(390, 844), QSize(844, 390));
    EXPECT_TRUE(transitions.empty());
    EXPECT_EQ(RotationTransitionHook::installedOn(&root), nullptr);
}

TEST_F(RotationHookWindowTest, ResizesOfTheRootPostTheNewSizeAndOrientation) {
    RotationTransitionHook* hook = RotationTransitionHook::install(&root, &center);
    ASSERT_NE(hook, nullptr);
    // Installing twice gives back the same hook. A second one would post each resize twice and
    // fail the count of 1 in the loop below.
    EXPECT_EQ(RotationTransitionHook::install(&root, &center), hook);
    EXPECT_EQ(RotationTransitionHook::installedOn(&root), hook);

    struct Case {
        const char* name;
        QSize from;
        QSize to;
        DO orientation;
    };
    // The two growing cases have no turn, so the old orientation decides: from portrait an angle
    // of 0 gives landscapeLeft, from landscape it gives unknown.
    const Case cases[] = {
        {"portrait to landscape", QSize(390, 844), QSize(844, 390), DO::landscapeRight},
        {"landscape to portrait", QSize(844, 390), QSize(390, 844), DO::portrait},
        {"portrait growing", QSize(390, 844), QSize(430, 932), DO::landscapeLeft},
        {"landscape growing", QSize(844, 390), QSize(932, 430), DO::unknown},
    };
    // The root is the application's first window, as in the application:
    // the orientation is worked out from its old size.
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root, test::kHangMs));
    ASSERT_EQ(ApplicationWindows::firstWindow(), &root) << "another window of this process is shown";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Showing the window may have posted transitions of its own, and the previous case left
        // one.
        transitions.clear();
        resize(root, c.from, c.to);
        ASSERT_EQ(transitions.size(), 1u);
        EXPECT_EQ(transitions[0].size, QSizeF(c.to));
        EXPECT_EQ(transitions[0].orientation, c.orientation);
    }
}

TEST_F(RotationHookWindowTest, PostedBeforeTheWindowHandlesTheResize) {
    RotationTransitionHook::install(&root, &center);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root, test::kHangMs));
    // Waits for the resize that belongs to showing the window, so that it is not taken for the one
    // under test once the records are cleared.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return root.contentItem()->size() == QSizeF(390, 844); }));
    transitions.clear();
    contentSizeWhenPosted.clear();
    // A real resize this time, not an event sent by the helper, so the scene's size changes too.
    root.resize(844, 390);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !transitions.empty(); }));
    EXPECT_EQ(transitions.back().size, QSizeF(844, 390));
    // The scene still had its old size when observers ran.
    EXPECT_EQ(contentSizeWhenPosted.back(), QSizeF(390, 844));
    // The observer ran in the middle of the event's delivery; by the time the wait ends the window
    // has handled the same event and the scene has followed.
    EXPECT_EQ(root.contentItem()->size(), QSizeF(844, 390));
}

TEST_F(RotationHookWindowTest, OtherWindowsPostNothing) {
    RotationTransitionHook::install(&root, &center);
    QQuickWindow other;
    resize(other, QSize(390, 844), QSize(844, 390));
    EXPECT_TRUE(transitions.empty());
    // Without a window there is nothing to install on, and the result is null.
    EXPECT_EQ(RotationTransitionHook::install(nullptr), nullptr);
}

TEST_F(RotationHookWindowTest, TheDefaultCentreCarriesTheNotification) {
    // With no centre given the hook posts to the default one.
    RotationTransitionHook::install(&root);
    QSignalSpy posted(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    resize(root, QSize(390, 844), QSize(844, 390));
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted.at(0).at(0).toString(), QStringLiteral("HookWindowWillTransition"));
    EXPECT_EQ(posted.at(0).at(1).value<WindowTransition>().size, QSizeF(844, 390));
    // The fixture's observer listens on its own centre, so notifications do not cross from one
    // centre to another.
    EXPECT_TRUE(transitions.empty());
}

TEST(NotificationCenter, ObserversGetTheirNameOnlyUntilTheirContextGoes) {
    NotificationCenter center;
    std::vector<QString> seen;
    // Held by pointer so that the test can destroy the context while the centre lives on.
    auto context = std::make_unique<QObject>();
    center.addObserver(QStringLiteral("SearchSubtitleNext"), context.get(), [&seen](const QVariant& object) {
        seen.push_back(QStringLiteral("first:") + object.toString());
    });
    center.addObserver(QStringLiteral("SearchSubtitleNext"), &center, [&seen](const QVariant&) { seen.push_back(QStringLiteral("second")); });
    center.addObserver(QStringLiteral("EscSubtitle"), &center, [&seen](const QVariant&) { seen.push_back(QStringLiteral("esc")); });
    // The observers registered with literal text and this post uses the constant, so the two must
    // spell the same name.
    center.post(QLatin1String(NotificationName::searchSubtitleNext), QStringLiteral("x"));
    // Observers of one name run in the order they were added, and the one for EscSubtitle is left
    // out.
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("first:x"), QStringLiteral("second")}));
    // Destroying the context is enough to end its observer; there is no call to remove it.
    context.reset();
    seen.clear();
    center.post(QLatin1String(NotificationName::searchSubtitleNext));
    // A name nobody observes calls nothing.
    center.post(QStringLiteral("Unobserved"));
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("second")});

    // Observers are matched by this text, so a changed spelling would stop notifications without
    // any error.
    EXPECT_STREQ(NotificationName::escSubtitle, "EscSubtitle");
    EXPECT_STREQ(NotificationName::escSubtitleFocused, "EscSubtitleFocused");
    EXPECT_STREQ(NotificationName::researchSubtitle, "ResearchSubtitle");
    EXPECT_STREQ(NotificationName::subtitleFocused, "SubtitleFocused");
    // The factory hands out the existing default centre and not a new object, so whoever uses it
    // shares the same observers.
    EXPECT_EQ(NotificationCenter::create(nullptr, nullptr), &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace lumo
