// Scroll tracking: the offset rule, the drag mode check, the searches for
// tagged scroll views, and the weak scroll-view reference.

#include "scroll/OffsetPreferenceKey.h"
#include "ui/support/QmlScreen.h"
#include "scroll/ScrollTag.h"
#include "scroll/ScrollTrackModifier.h"
#include "scroll/ScrollTrackingObserver.h"
#include "scroll/ScrollViewSearch.h"
#include "system/WeakRef.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace lumo {
namespace {

// The sum is negated per coordinate: x becomes -(1 + 3) = -4 and y becomes -(2 + 4) = -6. The next
// value is fetched once for x and once for y, so a closure with side effects runs twice.
TEST(OffsetPreferenceKey, ReduceNegatesTheSumReadingNextOncePerCoordinate) {
    QPointF value(1, 2);
    int reads = 0;
    OffsetPreferenceKey::reduce(value, [&] {
        ++reads;
        return QPointF(3, 4);
    });
    EXPECT_EQ(value, QPointF(-4, -6));
    EXPECT_EQ(reads, 2);

    EXPECT_EQ(OffsetPreferenceKey::combine({}), QPointF(0, 0));
    // One value comes back as it is, because folding starts from the first value. Starting from
    // zero would reduce once and flip it to (0, 100).
    EXPECT_EQ(OffsetPreferenceKey::combine({QPointF(0, -100)}), QPointF(0, -100));
    EXPECT_EQ(OffsetPreferenceKey::combine({QPointF(1, 2), QPointF(3, 4)}), QPointF(-4, -6));
    // The sign flips again with every further value: the first two give (-4, -6), and adding (1,
    // 1) gives -(-3) = 3 and -(-5) = 5. The result therefore depends on how many values there are.
    EXPECT_EQ(OffsetPreferenceKey::combine({QPointF(1, 2), QPointF(3, 4), QPointF(1, 1)}), QPointF(3, 5));
}

// A delegate with the optional method, recording what it is told.
class RecordingDelegate : public QObject {
    Q_OBJECT
public:
    // Holds one entry per call, in order, so a test can check both the number of calls and their
    // flags.
    QList<bool> calls;

public slots:
    // Being a slot puts the method in the meta-object, where it can be found by name on a plain
    // QObject. Q_OBJECT in a source file also needs the .moc include at the end of this file.
    void scrollViewTrackingChange(QQuickItem*, bool isChangeDragging) { calls << isChangeDragging; }
};

TEST(ScrollTrackingObserver, ModeChangeTable) {
    const QString tracking = QString::fromLatin1(ScrollTrackingObserver::kTrackingMode);
    const QString standard = QString::fromLatin1(ScrollTrackingObserver::kDefaultMode);
    // A row gives the state before the change (stored, lastPanState), the change itself (next,
    // panState) and what the delegate should hear.
    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::optional<QString> next;
        int panState;
        int lastPanState;
        std::optional<bool> told;  // nothing: the delegate is not called
    };
    // The delegate hears true when tracking mode is left with an ended pan, and false for the
    // other reported changes, a drag's start included. It hears nothing if the pan state is the
    // same as last time, the mode is unchanged, no mode was stored, or tracking is left with a
    // failed pan.
    const Case cases[] = {
        {"drag ended", tracking, standard, ScrollTrackingObserver::panEnded, ScrollTrackingObserver::panChanged, true},
        {"pan failed", tracking, standard, ScrollTrackingObserver::panFailed, ScrollTrackingObserver::panChanged, std::nullopt},
        {"same pan state", tracking, standard, ScrollTrackingObserver::panEnded, ScrollTrackingObserver::panEnded, std::nullopt},
        {"drag started", standard, tracking, ScrollTrackingObserver::panBegan, ScrollTrackingObserver::panEnded, false},
        {"between other modes", QStringLiteral("ModeA"), QStringLiteral("ModeB"), ScrollTrackingObserver::panChanged,
         ScrollTrackingObserver::panPossible, false},
        {"no mode stored", std::nullopt, standard, ScrollTrackingObserver::panEnded, ScrollTrackingObserver::panChanged, std::nullopt},
        {"same mode", tracking, tracking, ScrollTrackingObserver::panChanged, ScrollTrackingObserver::panBegan, std::nullopt},
        {"mode to none", standard, std::nullopt, ScrollTrackingObserver::panEnded, ScrollTrackingObserver::panPossible, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollTrackingObserver observer;
        RecordingDelegate delegate;
        // The pan state first takes the row's earlier value, so that the priming calls below
        // record it as the last one.
        int panState = c.lastPanState;
        // The provider reads the local by reference, so assigning to panState is enough to change
        // what the next mode check sees.
        observer.setPanStateProvider([&] { return panState; });
        observer.startObserverWithImp(&delegate);
        // Store the starting mode and last pan state through the check itself.
        if (c.stored) {
            // The first call stores the mode with none before it, which tells nobody. The second
            // sets the same mode again and is no change.
            observer.setCurrentRunLoopMode(c.stored);
            observer.setCurrentRunLoopMode(c.stored);
        }
        // A new observer already has panPossible as its last pan state, so those rows need no
        // detour. For the others, going to another mode records the pan state. Coming back then
        // finds that state unchanged, which restores the mode without recording anything new.
        if (c.lastPanState != ScrollTrackingObserver::panPossible) {
            observer.setCurrentRunLoopMode(QStringLiteral("primer"));
            observer.setCurrentRunLoopMode(c.stored);
        }
        // The detour can itself call the delegate, for example when it leaves tracking mode with
        // an ended pan. Those calls must not count for the row.
        delegate.calls.clear();
        // Guards the setup: if priming did not reach the row's starting state, the checks below
        // would mean nothing.
        ASSERT_EQ(observer.currentRunLoopMode(), c.stored);
        // With no stored mode the last pan state plays no part in the outcome, so it is left
        // unchecked.
        if (c.stored) {
            ASSERT_EQ(observer.lastPanState(), c.lastPanState);
        }

        // The new pan state has to be in place before the mode changes, because the check asks the
        // provider during that call.
        panState = c.panState;
        observer.setCurrentRunLoopMode(c.next);
        if (c.told) {
            ASSERT_EQ(delegate.calls.size(), 1);
            EXPECT_EQ(delegate.calls.front(), *c.told);
            // A change that is told also records its pan state, which is what later makes a repeat
            // with the same state silent.
            EXPECT_EQ(observer.lastPanState(), c.panState);
        } else {
            EXPECT_TRUE(delegate.calls.isEmpty());
        }
        // The new mode is stored even when the delegate hears nothing, as in the failed pan row,
        // so the next change is measured from it.
        EXPECT_EQ(observer.currentRunLoopMode(), c.next);
    }
}

TEST(ScrollTrackingObserver, EndObserverMayTellALastFalseAndForgetsTheDelegate) {
    ScrollTrackingObserver observer;
    RecordingDelegate delegate;
    int panState = ScrollTrackingObserver::panBegan;
    observer.setPanStateProvider([&] { return panState; });
    observer.startObserverWithImp(&delegate);
    // No mode was stored before this, so entering tracking tells nothing. The single true below
    // comes from leaving it with an ended pan.
    observer.setCurrentRunLoopMode(QString::fromLatin1(ScrollTrackingObserver::kTrackingMode));
    panState = ScrollTrackingObserver::panEnded;
    observer.setCurrentRunLoopMode(QString::fromLatin1(ScrollTrackingObserver::kDefaultMode));
    ASSERT_EQ(delegate.calls, QList<bool>{true});

    observer.endObserver();
    // The last false reaches the delegate, so the observer forgets it only after that call. Mode
    // and pan state then read as on a new observer.
    EXPECT_EQ(delegate.calls, (QList<bool>{true, false}));
    EXPECT_EQ(observer.trackingDelegate(), nullptr);
    EXPECT_FALSE(observer.currentRunLoopMode().has_value());
    EXPECT_EQ(observer.lastPanState(), ScrollTrackingObserver::panPossible);
    observer.endObserver();  // twice, and without a target: harmless
}

// The inner scope destroys the delegate while the observer lives on. The observer must then read
// null and carry on without it.
TEST(ScrollTrackingObserver, DelegateIsHeldWeakly) {
    ScrollTrackingObserver observer;
    int panState = ScrollTrackingObserver::panBegan;
    observer.setPanStateProvider([&] { return panState; });
    // With the delegate gone there is nobody left to record calls, so the signal shows that the
    // check still ran.
    QSignalSpy told(&observer, &ScrollTrackingObserver::trackingChanged);
    {
        RecordingDelegate delegate;
        observer.startObserverWithImp(&delegate);
        observer.setCurrentRunLoopMode(QString::fromLatin1(ScrollTrackingObserver::kTrackingMode));
    }
    EXPECT_EQ(observer.trackingDelegate(), nullptr);
    panState = ScrollTrackingObserver::panEnded;
    observer.setCurrentRunLoopMode(QString::fromLatin1(ScrollTrackingObserver::kDefaultMode));
    ASSERT_EQ(told.count(), 1);
    // Argument 1 is the same flag a delegate would get: true for a drag that ended.
    EXPECT_TRUE(told.at(0).at(1).toBool());
}

TEST(ScrollTrackingObserver, FollowsAFlickablesDrags) {
    test::QmlScreen screen(R"(
        Flickable {
            id: list
            objectName: "list"
            anchors.fill: parent
            contentHeight: 4000
            Rectangle { width: 390; height: 4000; color: "gray" }
        }
        ScrollTrackingObserver { objectName: "observer"; target: list }
    )");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    auto* observer = screen.window()->findChild<ScrollTrackingObserver*>(QStringLiteral("observer"));
    ASSERT_NE(observer, nullptr);
    RecordingDelegate delegate;
    // Starting with a target set attaches to the Flickable as well, so pan states now come from
    // real input and no provider is installed.
    observer->startObserverWithImp(&delegate);
    EXPECT_TRUE(observer->observing());

    QTest::mousePress(screen.window(), Qt::LeftButton, {}, QPoint(200, 600));
    // Fifteen moves of 20 pixels, 16 ms apart, carry the pointer from 600 up to 300. Small timed
    // steps look like a finger dragging, which the Flickable needs before it takes over the
    // gesture.
    for (int y = 580; y >= 300; y -= 20)
        QTest::mouseMove(screen.window(), QPoint(200, y), 16);
    QTest::mouseRelease(screen.window(), Qt::LeftButton, {}, QPoint(200, 300), 16);
    // The end of the drag may be noticed some time after the release, so the test waits for the
    // flag instead of reading it at once.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return delegate.calls.contains(true); }));
    EXPECT_EQ(delegate.calls.last(), true);
    // Ending while the target still exists must also detach from it, which is what the flag below
    // shows.
    observer->endObserver();
    EXPECT_FALSE(observer->observing());
}

TEST(ScrollOffset, TrackScrollViewReportsTheContentOrigin) {
    // The property last starts at (1, 1), a value no offset here takes, so a handler that never
    // ran could not be mistaken for a correct report.
    test::QmlScreen screen(R"(
        TrackScrollView {
            id: scroller
            objectName: "scroller"
            anchors.fill: parent
            property point last: Qt.point(1, 1)
            onScrollOffsetChanged: offset => last = offset
            Rectangle { width: 390; height: 3000; color: "navy" }
        }
    )");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    QQuickItem* scroller = screen.find(QStringLiteral("scroller"));
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->property("offset").toPointF(), QPointF(0, 0));
    // The offset is the content's origin seen from the view: scrolling down by 100 puts that
    // origin 100 above the top, hence -100. The property and the signal are both right without a
    // turn of the event loop.
    scroller->setProperty("contentY", 100);
    EXPECT_EQ(scroller->property("offset").toPointF(), QPointF(0, -100));
    EXPECT_EQ(scroller->property("last").toPointF(), QPointF(0, -100));
}

// Three tagged Flickables: the first under a hidden third ancestor, a tagged
// non-Flickable, and a second tagged Flickable that is visible.
const char* const kTaggedTree = R"(
    Item {
        objectName: "root"
        anchors.fill: parent
        Item {
            objectName: "hiddenBranch"
            visible: false
            Item { Item {
                Flickable { objectName: "hiddenFlickable"; width: 100; height: 100; ScrollTag.activityTag: "grid"
                    Flickable { objectName: "nestedFlickable"; width: 100; height: 100; ScrollTag.activityTag: "grid" } }
            } }
        }
        Item { Item { Item {
            Rectangle { objectName: "taggedRectangle"; width: 10; height: 10; ScrollTag.activityTag: "other" }
            Flickable { objectName: "otherFlickable"; width: 100; height: 100; ScrollTag.activityTag: "other" }
            Flickable { objectName: "visibleFlickable"; width: 120; height: 100; ScrollTag.activityTag: "grid" }
            ListView { objectName: "list"; width: 390; height: 100; model: 3; delegate: Item { width: 10; height: 10 } }
        } } }
    }
)";

TEST(ScrollViewSearch, FindsTaggedScrollViewsByTheRules) {
    test::QmlScreen screen(kTaggedTree);
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    QQuickItem* root = screen.find(QStringLiteral("root"));
    // The search takes the type as a class name string, so the tests can ask for other types by
    // their QML class names.
    const QString flickable = QString::fromLatin1(ScrollViewSearch::kScrollViewClass);

    // The hidden branch is skipped but searched: its nested Flickable's third
    // ancestor is the hidden one's... parent chain, still hidden.
    QQuickItem* found = ScrollViewSearch::findScrollView(root, QStringLiteral("grid"), flickable);
    // Two Flickables with the same tag come earlier in the tree but lie in the hidden branch.
    // Reaching this one shows that rejecting a candidate does not stop the search.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->objectName(), QStringLiteral("visibleFlickable"));

    // A tagged item of the wrong type ends its subtree only; "Rectangle" is a
    // candidate when the class name matches it.
    EXPECT_EQ(ScrollViewSearch::findScrollView(root, QStringLiteral("other"), QStringLiteral("QQuickRectangle")), nullptr);
    // The tagged Rectangle stands before this Flickable among the same siblings, so the search has
    // to go on past it.
    EXPECT_EQ(ScrollViewSearch::findScrollView(root, QStringLiteral("other"), flickable)->objectName(),
              QStringLiteral("otherFlickable"));
    EXPECT_EQ(ScrollViewSearch::findScrollView(root, QStringLiteral("missing"), flickable), nullptr);

    // Fewer than three ancestors: not taken.
    EXPECT_FALSE(ScrollViewSearch::hasVisibleThirdAncestor(root));

    // The list is exactly 390 wide. Asking for 390.5 on the next line finds nothing, so even half
    // a unit rules it out.
    EXPECT_EQ(ScrollViewSearch::findCollectionView(root, 390, QStringLiteral("QQuickListView"))->objectName(), QStringLiteral("list"));
    EXPECT_EQ(ScrollViewSearch::findCollectionView(root, 390.5, QStringLiteral("QQuickListView")), nullptr);

    QStringList scrollViews;
    // Listing differs from finding: hidden and untagged views are included. The order is that of
    // the tree with a parent before its children, so the nested Flickable follows the one around
    // it. A ListView counts because it derives from Flickable.
    for (QQuickItem* item : ScrollViewSearch::allScrollViews(root))
        scrollViews << item->objectName();
    EXPECT_EQ(scrollViews, (QStringList{"hiddenFlickable", "nestedFlickable", "otherFlickable", "visibleFlickable", "list"}));
    ASSERT_EQ(ScrollViewSearch::allCollectionViews(root).size(), 1);
    // The item is a ListView, so finding the Flickable class in its text means the description
    // covers base classes too.
    EXPECT_TRUE(ScrollViewSearch::description(screen.find(QStringLiteral("list"))).contains(QLatin1String("QQuickFlickable")));
}

TEST(ScrollViewSearch, ClaimTagsUntaggedScrollViewsInOrder) {
    test::QmlScreen screen(R"(
        Item {
            objectName: "root"
            anchors.fill: parent
            Flickable { objectName: "first"; width: 10; height: 10 }
            Flickable { objectName: "second"; width: 10; height: 10 }
        }
    )");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    QQuickItem* root = screen.find(QStringLiteral("root"));
    // Claiming takes the first scroll view without a tag and tags it, so a repeated call moves on
    // to the next. Once both are tagged, the third call falls back to the first one carrying that
    // tag.
    EXPECT_EQ(ScrollViewSearch::claimScrollView(root, 7)->objectName(), QStringLiteral("first"));
    EXPECT_EQ(ScrollViewSearch::claimScrollView(root, 7)->objectName(), QStringLiteral("second"));
    EXPECT_EQ(ScrollViewSearch::claimScrollView(root, 7)->objectName(), QStringLiteral("first"));
    // The claim is kept as a ScrollTag on the item itself, which is how later calls know that it
    // is taken.
    EXPECT_EQ(ScrollTag::of(screen.find(QStringLiteral("second")))->tag(), 7);
    // A null root gives a null result, so a caller without a view tree need not check first.
    EXPECT_EQ(ScrollViewSearch::claimScrollView(nullptr, 7), nullptr);
}

TEST(ScrollTrackModifier, FillsTheBoxAfterAppearingAndHoldsTheViewWeakly) {
    // The three plain Items around the Loader give the Flickable enough ancestors for the visible
    // third ancestor rule. The Loader lets the test destroy the Flickable later while the rest of
    // the screen stays.
    test::QmlScreen screen(R"(
        Item {
            objectName: "screenRoot"
            anchors.fill: parent
            Item { Item { Item {
                Loader {
                    id: loader
                    objectName: "loader"
                    width: 390; height: 400
                    sourceComponent: Flickable { objectName: "grid"; ScrollTag.activityTag: "photoGrid" }
                }
            } } }
            WeakRef { id: initialBox; objectName: "initialBox" }
            ScrollTrackModifier { objectName: "modifier"; trackId: "photoGrid"; scrollRef: initialBox }
        }
    )");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    auto* modifier = qobject_cast<ScrollTrackModifier*>(screen.find(QStringLiteral("modifier")));
    ASSERT_NE(modifier, nullptr);
    // The box the screen handed over stays empty: the lookup, a moment after
    // appearing (on a slow machine maybe already while the screen was being
    // shown), puts a new one in its place.
    auto* initial = modifier->parent()->findChild<WeakRef*>(QStringLiteral("initialBox"));
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial->value(), nullptr);
    // Waiting makes sense only if the lookup has not run yet; a signal already sent would never
    // reach the spy and the wait would time out. No events are processed between this check and
    // the spy, so the lookup cannot slip in between.
    if (modifier->scrollRef() == initial) {
        QSignalSpy finished(modifier, &ScrollTrackModifier::lookupFinished);
        ASSERT_TRUE(finished.wait(test::kHangMs));
        EXPECT_TRUE(finished.at(0).at(0).toBool());
    }
    // The lookup must not write into the box it was given. Whoever still holds that box keeps
    // seeing null and has to read scrollRef again to get the result.
    EXPECT_EQ(initial->value(), nullptr);
    ASSERT_NE(modifier->scrollRef(), initial);  // a new box
    QQuickItem* grid = screen.find(QStringLiteral("grid"));
    EXPECT_EQ(modifier->scrollRef()->value(), grid);

    QObject* loader = screen.find(QStringLiteral("loader"));
    // Switching the Loader off destroys the Flickable, possibly only in a later turn of the event
    // loop, hence the processing and the wait below.
    loader->setProperty("active", false);
    QCoreApplication::processEvents();
    // No new lookup is made here: the same box turns null because its object is gone.
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return modifier->scrollRef()->value() == nullptr; }));

    // Nothing to find: the box stays as it was.
    WeakRef* before = modifier->scrollRef();
    EXPECT_EQ(modifier->lookUp(), nullptr);
    // A search without a result returns null and does not swap in an empty box, so the pointer is
    // unchanged.
    EXPECT_EQ(modifier->scrollRef(), before);
}

TEST(WeakRef, ReadsNullOnceTheObjectIsGone) {
    auto* object = new QObject;
    // The box has no parent and lives on the stack, so it outlives the object deleted below.
    WeakRef box(object, nullptr);
    QSignalSpy changed(&box, &WeakRef::valueChanged);
    EXPECT_EQ(box.value(), object);
    delete object;
    EXPECT_EQ(box.value(), nullptr);
    // The object's destruction is itself a change of value and is announced once, with no call to
    // update.
    EXPECT_EQ(changed.count(), 1);
    // The box can be filled again after its object has died. Any QObject will do, even the box
    // itself.
    box.update(&box);
    EXPECT_EQ(box.valueAs<WeakRef>(), &box);
}

// A box that holds itself sees its own object die while it is being destroyed, so the usual notice
// on loss would come from a partly destroyed sender.
TEST(WeakRef, ABoxHoldingItselfIsSilentWhenDestroyed) {
    QObject listener;
    int changes = 0;
    auto* box = new WeakRef;
    // The listener is a separate object that outlives the box, so the connection is still able to
    // deliver while the box is being deleted.
    QObject::connect(box, &WeakRef::valueChanged, &listener, [&] { ++changes; });
    box->update(box);
    // Filling the empty box accounts for this one change. The count must be the same after the
    // delete.
    EXPECT_EQ(changes, 1);
    delete box;
    EXPECT_EQ(changes, 1) << "no signal from a half-destroyed box";
}

}  // namespace
}  // namespace lumo

#include "ScrollTrackingTest.moc"
