// The window's root and the page stack under a display: the root the stored
// settings ask for and a fresh one at each flip of the root flag, each page
// kind opening its own screen, only the changed tail of the path rebuilt,
// a batch page's list model cleaned up exactly once when its page leaves,
// and one running capture however many camera pages are stacked.

#include "app/support/SettingsHolderFixture.h"
#include "app/support/ShellWindow.h"
#include "shell/PageEntry.h"
#include "shell/PageRouter.h"
#include "support/TakesInput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QUuid>

#include <functional>

namespace lumo {
namespace {

using test::ShellWindow;

// The path is only turned into a URL, so no such file has to exist. Each call makes a new model
// with its own random id, so video("/in.mp4") called twice gives two different models, and a
// pointer comparison can tell a page's own model from a copy.
std::shared_ptr<VideoInfoModel> video(const char* file) {
    return std::make_shared<VideoInfoModel>(QUuid::createUuid(), MediaSource::fileApp, QUrl::fromLocalFile(file),
                                            Video3DFormat::fsbs, ProjectionType::flat, 16.0 / 9.0,
                                            ResolutionType::res_original, QSizeF(1920, 1080), VideoFPSType::fps_30,
                                            30.0f, 10'000'000.0f, VideoBitrateType::best, VideoCodec::h264, 2.0,
                                            QString(), VideoFileType::MP4, false, std::nullopt, std::nullopt, false);
}

// The file URL is set after construction, unlike in the video helper above. Here too each call
// returns a separate object, which the identity checks in expectSingle rely on.
std::shared_ptr<ImageInfoModel> image(const char* file) {
    auto model = std::make_shared<ImageInfoModel>(Image3DFormat::fsbs, ImageCompressFormat::jpg);
    model->setFileURL(QUrl::fromLocalFile(file));
    return model;
}

// An empty name matches any object name, so this returns the first PageRouter in the root's object
// tree, or null when there is no root or no router under it. The result belongs to the current
// root, so it must be looked up again after the root flag flips.
PageRouter* routerOf(const ShellWindow& window) {
    QQuickItem* root = window.root();
    return root ? root->findChild<PageRouter*>(QString(), Qt::FindChildrenRecursively) : nullptr;
}

// --- Start-up -----------------------------------------------------------------

struct StartRow {
    const char* name;
    // Three states, not two: an absent record has to give the home root just as a stored false
    // does, and only a stored true gives the camera root.
    std::optional<bool> storedDirectlyLaunchCamera;  // nothing: no record stored
    bool cameraRoot;
};
// GoogleTest finds this by argument-dependent lookup, so a failing row is reported by its name
// instead of as the raw bytes of the struct.
void PrintTo(const StartRow& row, std::ostream* os) { *os << row.name; }

class StartUp : public ::testing::TestWithParam<StartRow> {};

TEST_P(StartUp, ShowsTheRootTheSettingsAsk) {
    const StartRow& row = GetParam();
    // Stays empty for the emptyStore row, so the fixture is then built with no record at all
    // rather than with a default one.
    std::optional<SettingsModel> record;
    if (row.storedDirectlyLaunchCamera) {
        // Starting from the defaults leaves the launch flag as the one value the row decides.
        record = SettingsModel::defaultSettings();
        record->directlyLaunchCamera = *row.storedDirectlyLaunchCamera;
    }
    test::SettingsHolderFixture settings(QStringLiteral("iPhone16,2"), record);
    // The flag is read back through the holder instead of being taken from the row, so the
    // emptyStore row also covers what the holder reports when nothing was stored.
    ShellWindow window(settings.holder().settings().directlyLaunchCamera);
    ASSERT_TRUE(window.ok()) << window.errors().toStdString();

    QQuickItem* root = window.root();
    ASSERT_NE(root, nullptr);
    if (row.cameraRoot) {
        EXPECT_EQ(root->objectName(), "cameraRoot");
        EXPECT_NE(root->findChild<QQuickItem*>(QStringLiteral("cameraPage")), nullptr);
        EXPECT_EQ(window.stack(), nullptr) << "the camera root has no page stack";
        // Settling comes before the count here and at each later count of running captures; a new
        // check should keep that order.
        window.settleCameras();
        EXPECT_EQ(window.runningCaptures(), 1);
    } else {
        EXPECT_EQ(root->objectName(), "homeRoot");
        EXPECT_EQ(root->property("preferredColorScheme").toString(), "dark");
        ASSERT_NE(window.stack(), nullptr);
        ASSERT_NE(window.topPage(), nullptr);
        EXPECT_EQ(window.topPage()->objectName(), "homeScreen");
        EXPECT_TRUE(window.cameraViews().empty()) << "no camera runs behind the home screen";
    }
    // Both branches reach this line, giving names such as shell-start-storedCamera. A failed
    // ASSERT above returns early, so no picture is taken then.
    window.grab(QStringLiteral("shell-start-%1").arg(QString::fromLatin1(row.name)));
}

// The last argument turns each row's name into the suffix of the test name. GoogleTest wants these
// suffixes unique and made of plain letters, digits or underscores, so a new row's name must keep
// to that.
INSTANTIATE_TEST_SUITE_P(Records, StartUp,
                         ::testing::Values(StartRow{"emptyStore", std::nullopt, false},
                                           StartRow{"storedHome", false, false},
                                           StartRow{"storedCamera", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RootFlag, EachFlipBuildsAFreshRoot) {
    ShellWindow window(true);
    ASSERT_TRUE(window.ok()) << window.errors().toStdString();
    window.settleCameras();
    // A QPointer becomes null when its object is destroyed, which is how the test sees that the
    // old root has really gone; a raw pointer would dangle after the flip.
    QPointer<QQuickItem> firstCameraRoot = window.root();
    ASSERT_EQ(window.cameraViews().size(), 1u);
    QPointer<CameraView> firstCamera = window.cameraViews().front();

    window.navigation().setIsRootCamera(false);
    // Objects released with deleteLater live until their DeferredDelete event is delivered.
    // Sending those events here, for all receivers, lets the null checks below see the final state
    // without waiting for an event loop to run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.settleCameras();
    ASSERT_NE(window.root(), nullptr);
    EXPECT_EQ(window.root()->objectName(), "homeRoot");
    EXPECT_TRUE(firstCameraRoot.isNull());
    EXPECT_TRUE(firstCamera.isNull()) << "the camera root's screen goes with it";
    EXPECT_EQ(window.runningCaptures(), 0);
    QPointer<QQuickItem> homeRoot = window.root();

    window.navigation().setIsRootCamera(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.settleCameras();
    ASSERT_NE(window.root(), nullptr);
    EXPECT_EQ(window.root()->objectName(), "cameraRoot");
    EXPECT_TRUE(homeRoot.isNull());
    // The first camera is already destroyed at this point and is still counted: 1 from the first
    // root plus 1 from the new root makes 2. The number of views is thus no measure of what is
    // running, which is why runningCaptures is checked separately.
    ASSERT_EQ(window.cameraViews().size(), 2u) << "a new camera screen, not the old one";
    EXPECT_EQ(window.runningCaptures(), 1);

    window.navigation().setIsRootCamera(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(window.root(), nullptr);
    EXPECT_NE(window.root(), homeRoot.data());
    QCoreApplication::processEvents();
    ASSERT_NE(window.topPage(), nullptr);
    EXPECT_EQ(window.topPage()->objectName(), "homeScreen");
}

// --- Page kinds ---------------------------------------------------------------

struct KindRow {
    const char* name;
    // A factory rather than a stored page: the models are built when a test calls it, not during
    // static initialisation of the table. Each call yields a page with new models, so two calls
    // for the same row do not share them.
    std::function<ViewPage()> page;
    const char* screenUrl;
    // What the pushed screen must have been given.
    std::function<void(const ViewPage&, PageEntry&, QQuickItem&)> check;
};
void PrintTo(const KindRow& row, std::ostream* os) { *os << row.name; }

// Any case other than videoTranscoding is read as an image page, so this check suits only the two
// single-conversion kinds. The casts to QObject* give both arms of each conditional one type and
// let the models be compared by address with what the screen's properties hold.
void expectSingle(const ViewPage& page, PageEntry&, QQuickItem& screen) {
    QObject* input = page.pageCase() == ViewPage::Case::videoTranscoding
                         ? static_cast<QObject*>(page.videoInputModel().get())
                         : static_cast<QObject*>(page.imageInputModel().get());
    QObject* output = page.pageCase() == ViewPage::Case::videoTranscoding
                          ? static_cast<QObject*>(page.videoOutputModel().get())
                          : static_cast<QObject*>(page.imageOutputModel().get());
    EXPECT_EQ(screen.property("inputModel").value<QObject*>(), input) << "the page's own model, not a copy";
    EXPECT_EQ(screen.property("outputModel").value<QObject*>(), output);
    EXPECT_EQ(screen.property("isSingle").toBool(), page.isSingle());
}

// A failed ASSERT leaves only this function; the calling test continues with its settling and its
// screenshot.
void expectBatch(const ViewPage& page, PageEntry& entry, QQuickItem& screen) {
    ASSERT_NE(entry.listModel(), nullptr);
    EXPECT_EQ(screen.property("listModel").value<QObject*>(), entry.listModel());
    EXPECT_EQ(entry.listModel()->kind(), page.pageCase() == ViewPage::Case::batchVideoTranscoding
                                             ? TranscodingListViewModel::Kind::Video
                                             : TranscodingListViewModel::Kind::Image);
    EXPECT_EQ(screen.property("isVideo").toBool(), page.pageCase() == ViewPage::Case::batchVideoTranscoding);
    // The page's two optional sources are checked independently. For batchVideoFiles the screen
    // must hold both URLs in order, while its identifiers must read as an empty list.
    const QVariant files = screen.property("inputFileURLs");
    const QVariant identifiers = screen.property("inputItemIdentifiers");
    // An absent source may reach the screen in several forms: the property may be invalid, null or
    // an empty list, and all three pass. Only a list with at least one URL fails.
    if (page.fileURLs())
        EXPECT_EQ(files.value<QList<QUrl>>(), *page.fileURLs());
    else
        EXPECT_FALSE(files.isValid() && !files.isNull() && files.value<QList<QUrl>>().size() > 0);
    // No validity test is needed on this side, because toStringList gives an empty list for an
    // invalid or null variant.
    if (page.itemIdentifiers())
        EXPECT_EQ(identifiers.toStringList(), *page.itemIdentifiers());
    else
        EXPECT_TRUE(identifiers.toStringList().isEmpty());
}

// The rows with and without FromBatchRow open the same screen and differ only in the isSingle
// flag. The batch rows share one list screen for video and images, so expectBatch tells them apart
// by the model's kind and the isVideo property, not by the URL.
const KindRow kKinds[] = {
    {"camera", [] { return ViewPage::camera(); }, PageEntry::kCameraPageUrl,
     [](const ViewPage&, PageEntry& entry, QQuickItem& screen) {
         EXPECT_EQ(screen.objectName(), "cameraPage");
         ASSERT_NE(entry.cameraView(), nullptr);
         // The entry and the screen must refer to the same camera view; two separate views would
         // each have their own capture to start and stop.
         EXPECT_EQ(screen.property("screen").value<QObject*>(), entry.cameraView());
     }},
    {"settings", [] { return ViewPage::settings(); }, PageEntry::kSettingsUrl,
     [](const ViewPage&, PageEntry& entry, QQuickItem& screen) {
         ASSERT_NE(entry.settingsModel(), nullptr);
         EXPECT_EQ(screen.property("model").value<QObject*>(), entry.settingsModel());
         EXPECT_EQ(screen.property("title").toString(), "Settings");
     }},
    {"singleVideo", [] { return ViewPage::videoTranscoding(video("/in.mp4"), video("/out.mp4"), true); },
     PageEntry::kVideoTranscodingUrl, expectSingle},
    {"videoFromBatchRow", [] { return ViewPage::videoTranscoding(video("/in.mp4"), video("/out.mp4"), false); },
     PageEntry::kVideoTranscodingUrl, expectSingle},
    {"singleImage", [] { return ViewPage::imageTranscoding(image("/in.jpg"), image("/out.jpg"), true); },
     PageEntry::kImageTranscodingUrl, expectSingle},
    {"imageFromBatchRow", [] { return ViewPage::imageTranscoding(image("/in.jpg"), image("/out.jpg"), false); },
     PageEntry::kImageTranscodingUrl, expectSingle},
    {"batchVideoNothingToImport", [] { return ViewPage::batchVideoTranscoding(std::nullopt, std::nullopt); },
     PageEntry::kTranscodingListUrl, expectBatch},
    {"batchVideoFiles",
     [] {
         return ViewPage::batchVideoTranscoding(QList<QUrl>{QUrl::fromLocalFile("/a.mov"), QUrl::fromLocalFile("/b.mov")},
                                                std::nullopt);
     },
     PageEntry::kTranscodingListUrl, expectBatch},
    {"batchImageIdentifiers",
     [] { return ViewPage::batchImageTranscoding(std::nullopt, QStringList{"id-1", "id-2"}); },
     PageEntry::kTranscodingListUrl, expectBatch},
};

class PageKinds : public ::testing::TestWithParam<KindRow> {};

TEST_P(PageKinds, OpenTheirOwnScreen) {
    const KindRow& row = GetParam();
    // Checks the static mapping from page case to URL by itself, before a window is involved. The
    // page built here is thrown away.
    EXPECT_EQ(PageEntry::screenUrlFor(row.page().pageCase()), QUrl(QString::fromLatin1(row.screenUrl)));
    // Stops here with a clear message, since a missing screen would otherwise show up only as a
    // placeholder page failing the later property checks.
    ASSERT_TRUE(AppShell::hasResource(QUrl(QString::fromLatin1(row.screenUrl))))
        << row.screenUrl << " is missing from the build";

    ShellWindow window;
    ASSERT_TRUE(window.ok()) << window.errors().toStdString();
    // Kept in a variable because the same page has to be both pushed and handed to the row's
    // check. Calling row.page() again for the check would build other models, and the identity
    // comparisons in expectSingle would fail.
    const ViewPage page = row.page();
    window.navigation().push(page);
    PageRouter* router = routerOf(window);
    ASSERT_NE(router, nullptr);
    // The router counts only the pages of the path, so one push gives 1 although the home screen
    // lies beneath it.
    ASSERT_EQ(router->depth(), 1);
    PageEntry* entry = router->entryAt(0);
    EXPECT_EQ(entry->screenUrl(), QUrl(QString::fromLatin1(row.screenUrl)));
    QQuickItem* screen = window.topPage();
    ASSERT_NE(screen, nullptr);
    // Guards against reading the properties of the home screen when the push did not bring a new
    // screen to the top.
    EXPECT_NE(screen->objectName(), "homeScreen");
    row.check(page, *entry, *screen);
    window.settleCameras();
    window.grab(QStringLiteral("shell-page-%1").arg(QString::fromLatin1(row.name)));
}

INSTANTIATE_TEST_SUITE_P(Pages, PageKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The path ----------------------------------------------------------------

TEST(PageStack, RebuildsOnlyTheChangedTail) {
    // Pages are matched by value, not by object: the path set again below is made of newly built
    // ViewPage values, and the existing screens must survive it. The QPointers taken along the way
    // show which screens were kept and which were destroyed.
    ShellWindow window;
    ASSERT_TRUE(window.ok()) << window.errors().toStdString();
    QPointer<QQuickItem> home = window.topPage();
    window.navigation().push(ViewPage::settings());
    QPointer<QQuickItem> settings = window.topPage();
    window.navigation().push(ViewPage::batchVideoTranscoding(std::nullopt, std::nullopt));
    QPointer<QQuickItem> batch = window.topPage();
    PageRouter* router = routerOf(window);
    ASSERT_NE(router, nullptr);
    ASSERT_EQ(router->depth(), 2);
    QPointer<PageEntry> settingsEntry = router->entryAt(0);

    // The same path again, and a page pushed and popped above: nothing below is rebuilt.
    window.navigation().setPath({ViewPage::settings(), ViewPage::batchVideoTranscoding(std::nullopt, std::nullopt)});
    // The path goes from settings, batch to settings, batch, camera and back, so the first two
    // positions never change.
    window.navigation().push(ViewPage::camera());
    window.navigation().pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deferred deletions have been delivered by now, so a batch screen that was wrongly replaced
    // would be gone and its pointer null.
    EXPECT_EQ(window.topPage(), batch.data());
    EXPECT_FALSE(batch.isNull());
    EXPECT_EQ(router->entryAt(0), settingsEntry.data());

    // The top page replaced: the settings page below stays the same screen.
    window.navigation().setPath({ViewPage::settings(), ViewPage::camera()});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The old path settings, batch and the new path settings, camera agree at position 0 and
    // differ from position 1 on. Only the batch screen may go.
    EXPECT_TRUE(batch.isNull());
    EXPECT_FALSE(settings.isNull());
    EXPECT_EQ(router->entryAt(0), settingsEntry.data());
    EXPECT_EQ(window.topPage()->objectName(), "cameraPage");

    // Everything popped: back on the same home screen.
    window.navigation().setPath({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(settings.isNull());
    EXPECT_TRUE(settingsEntry.isNull());
    // The home screen is not part of the path, so an empty path uncovers it again rather than
    // building another.
    EXPECT_EQ(window.topPage(), home.data());
    // The stack's own depth includes the home screen, so an empty path reads 1 here where the
    // router would report 0.
    EXPECT_EQ(window.stack()->property("depth").toInt(), 1);
}

TEST(PageStack, BatchListModelIsCleanedOnceWhenItsPageLeaves) {
    ShellWindow window;
    ASSERT_TRUE(window.ok()) << window.errors().toStdString();
    window.navigation().push(ViewPage::batchImageTranscoding(std::nullopt, QStringList{"id-1"}));
    PageRouter* router = routerOf(window);
    ASSERT_EQ(router->depth(), 1);
    // Held weakly, so the test does not keep the model alive and can see when it is destroyed.
    QPointer<TranscodingListViewModel> listModel = router->entryAt(0)->listModel();
    ASSERT_FALSE(listModel.isNull());
    EXPECT_TRUE(listModel->cleanAfterDeinit());
    const QString batchDirectory = listModel->batchDirectory();
    EXPECT_TRUE(batchDirectory.startsWith(window.shell().temporaryDirectory()))
        << "the batch works inside the application's own temporary directory";
    // The test creates the directory and a file in it itself. Without them the final check that
    // the directory is gone could pass with no clean-up having run.
    ASSERT_TRUE(QDir().mkpath(batchDirectory));
    QFile work(batchDirectory + "/output.heic");
    ASSERT_TRUE(work.open(QIODevice::WriteOnly));
    work.close();
    int destroyed = 0;
    // Counting the signal pins down the moment as well as the number: it must still be 0 after all
    // the changes above the page, and exactly 1 after the page's own pop.
    QObject::connect(listModel, &QObject::destroyed, [&destroyed] { ++destroyed; });

    // Re-evaluations: the same path set again, pages pushed above and popped,
    // the settings page opened and closed.
    window.navigation().setPath({ViewPage::batchImageTranscoding(std::nullopt, QStringList{"id-1"})});
    // The batch page stays at position 0 throughout: the path grows to batch, settings, camera and
    // shrinks back to batch.
    window.navigation().push(ViewPage::settings());
    window.navigation().push(ViewPage::camera());
    window.navigation().pop();
    window.navigation().pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.settleCameras();
    EXPECT_EQ(destroyed, 0);
    ASSERT_FALSE(listModel.isNull());
    // The entry must still hand out the same model; a replacement with equal contents would have
    // lost the running batch's state.
    EXPECT_EQ(router->entryAt(0)->listModel(), listModel.data());
    EXPECT_TRUE(QFile::exists(work.fileName())) << "nothing cleaned while the page stays";

    // This pop removes the batch page itself, the first change that may end its model and delete
    // its directory.
    window.navigation().pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(QFile::exists(batchDirectory)) << "its clean-up ran when the page left";
    EXPECT_EQ(router->depth(), 0);
}

TEST(PageStack, CameraPushedTwiceRunsOneCapture) {
    ShellWindow window;
    ASSERT_TRUE(window.ok()) << window.errors().toStdString();
    window.navigation().push(ViewPage::camera());
    window.settleCameras();
    ASSERT_EQ(window.cameraViews().size(), 1u);
    EXPECT_EQ(window.runningCaptures(), 1);
    // Views are listed in the order they were created, so index 0 is the lower camera and index 1,
    // after the second push, the upper one.
    QPointer<CameraView> lower = window.cameraViews().at(0);

    window.navigation().push(ViewPage::camera());
    ASSERT_EQ(window.cameraViews().size(), 2u) << "two camera screens, one above the other";
    QPointer<CameraView> upper = window.cameraViews().at(1);
    // The covered capture was asked to stop before the new one started.
    const auto& lowerCalls = ShellWindow::sessionOf(*lower).calls;
    ASSERT_FALSE(lowerCalls.empty());
    // Read straight after the push, with no settling in between: the request to stop must be made
    // as part of covering the page, not at some later turn of the event loop.
    EXPECT_EQ(lowerCalls.back(), "stopRecord");
    EXPECT_FALSE(lower->isAppeared());
    window.settleCameras();
    // The total alone would not say which camera runs, so the next line checks that it is the
    // upper one.
    EXPECT_EQ(window.runningCaptures(), 1);
    EXPECT_TRUE(ShellWindow::sessionOf(*upper).isSessionRunning());

    window.navigation().pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.settleCameras();
    EXPECT_TRUE(upper.isNull());
    ASSERT_FALSE(lower.isNull());
    EXPECT_TRUE(lower->isAppeared()) << "the uncovered camera runs again";
    EXPECT_EQ(window.runningCaptures(), 1);

    // Covered by another kind of page, it stops as well.
    window.navigation().push(ViewPage::settings());
    window.settleCameras();
    // Only the lower camera is left in the path, and the settings page covers it, so no capture
    // may run.
    EXPECT_EQ(window.runningCaptures(), 0);
}

TEST(PageStack, BackLeavesThePageThroughTheNavigationModel) {
    ShellWindow window;
    ASSERT_TRUE(window.ok()) << window.errors().toStdString();
    // The bar is found while still hidden, so the same item can be followed as it appears and
    // disappears with the pages.
    QQuickItem* bar = window.find(QStringLiteral("backBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible()) << "no Back on the home screen";
    window.navigation().push(ViewPage::settings());
    EXPECT_TRUE(bar->isVisible());
    window.grab(QStringLiteral("shell-settings-page"));
    QQuickItem* back = window.find(QStringLiteral("backButton"));
    ASSERT_NE(back, nullptr);
    // A stack still moving the page in takes no touches.
    ASSERT_TRUE(test::waitUntilTakesInput(back)) << "Back never takes a click";
    // The click is sent to the window, so the button's centre has to be converted from the item's
    // own coordinates to those of the scene.
    const QPointF centre = back->mapToScene(QPointF(back->width() / 2, back->height() / 2));
    QTest::mouseClick(window.window(), Qt::LeftButton, {}, centre.toPoint());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    (void)ShellWindow::waitFor([&] { return window.navigation().depth() == 0; });
    // The result of the wait is dropped on purpose of this check: on a timeout the failure then
    // shows the depth actually reached.
    EXPECT_EQ(window.navigation().depth(), 0);
    EXPECT_EQ(window.topPage()->objectName(), "homeScreen");

    window.navigation().push(ViewPage::camera());
    EXPECT_FALSE(bar->isVisible()) << "the camera screen has its own way back";
}

// The ASSERTs return from this helper only, so after a failure the calling test carries on without
// a click having been sent. The item must stay alive during the call, as the wait reads it
// repeatedly.
void click(ShellWindow& window, const QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    // A stack in a transition takes no touches.
    ASSERT_TRUE(ShellWindow::waitFor([&] {
        // All three conditions are read afresh on each poll. The width test rejects an item that
        // is visible but not laid out yet, whose centre would be its corner.
        return item->isVisible() && item->width() > 0 && !window.stack()->property("busy").toBool();
    }));
    // The page's layout settled.
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window.window(), test::kHangMs));
    // Computed only after polishing, since layouts position their items in that step and an
    // earlier centre could miss the button.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window.window(), Qt::LeftButton, {}, centre.toPoint());
}

TEST(PageStack, PagesTheSettingsPushItselfGoBackWithoutTouchingThePath) {
    ShellWindow window;
    ASSERT_TRUE(window.ok()) << window.errors().toStdString();
    window.navigation().push(ViewPage::settings());
    QPointer<QQuickItem> settings = window.topPage();
    QQuickItem* more = window.find(QStringLiteral("moreVideoTranscodingSettings"));
    ASSERT_NE(more, nullptr);
    click(window, more);
    ASSERT_TRUE(ShellWindow::waitFor([&] { return window.topPage() != settings.data(); }));
    // Home, settings and the sub-page make 3 on the stack, while the path holds just the settings
    // page. The two depths therefore cannot be compared or derived from each other here.
    EXPECT_EQ(window.stack()->property("depth").toInt(), 3);
    EXPECT_EQ(window.navigation().depth(), 1) << "a settings sub-page is not a page of the path";

    // Back on the sub-page pops just that page.
    click(window, window.find(QStringLiteral("backButton")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The same settings screen must come back, which is also what allows the button found earlier
    // to be clicked a second time below.
    EXPECT_EQ(window.topPage(), settings.data());
    EXPECT_EQ(window.navigation().depth(), 1);

    // The settings page leaving the path takes its sub-page with it.
    click(window, more);
    ASSERT_TRUE(ShellWindow::waitFor([&] { return window.stack()->property("depth").toInt() == 3; }));
    window.navigation().pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // One pop of the path takes the stack from 3 to 1, because the sub-page lies above the
    // settings page that leaves.
    EXPECT_EQ(window.stack()->property("depth").toInt(), 1);
    EXPECT_EQ(window.topPage()->objectName(), "homeScreen");
}

TEST(PageStack, AScreensBackRequestLeavesItsPage) {
    ShellWindow window;
    ASSERT_TRUE(window.ok()) << window.errors().toStdString();
    // A single conversion page raises backRequested (so does the placeholder
    // shown while a screen is missing); neither gets the stack's bar.
    window.navigation().push(ViewPage::settings());
    // Placed above a settings page so that leaving it can be told from clearing the whole path:
    // the depth must go from 2 to 1, not to 0.
    window.navigation().push(ViewPage::videoTranscoding(video("/in.mp4"), video("/out.mp4"), true));
    QQuickItem* bar = window.find(QStringLiteral("backBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    QQuickItem* screen = window.topPage();
    ASSERT_NE(screen, nullptr);
    // Raises the signal by name, as the screen would. The call returns false when the screen has
    // no such signal, so a renamed one fails here and not at the depth check.
    ASSERT_TRUE(QMetaObject::invokeMethod(screen, "backRequested"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.navigation().depth(), 1);
    EXPECT_EQ(window.navigation().path().constFirst(), ViewPage::settings());
    // The settings page is on top again and does use the stack's bar, so the bar's visibility has
    // to follow the page that was uncovered.
    EXPECT_TRUE(bar->isVisible());
}

}  // namespace
}  // namespace lumo
