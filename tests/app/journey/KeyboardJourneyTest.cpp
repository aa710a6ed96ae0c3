// The application driven by the keyboard alone, as a user without a mouse
// drives it: Tab moves from control to control, Space or Return presses the
// one with the focus, Escape leaves a page that shows Back. Every journey of
// the home screen is reached so, every stop shows plainly that it has the
// focus, and a control under something that covers it is never a stop.
#include "app/journey/JourneyCamera.h"
#include "app/journey/JourneyHome.h"
#include "app/journey/JourneyLibrary.h"
#include "app/journey/JourneyWindow.h"
#include "camera/SyntheticStereoCameraBackend.h"
#include "photos/PhotoLibrary.h"
#include "player/SpatialEnginePlayerControlHandler.h"
#include "player/SpatialPlayViewRep.h"
#include "player/SpatialVideoPlayerViewModel.h"
#include "quick/SpatialPlayViewItem.h"
#include "screen/CameraView.h"
#include "state/CameraInfoModel.h"
#include "single/VideoTranscodingViewModel.h"
#include "support/SyntheticStereoCamera.h"
#include "support/LibraryMediaFixtures.h"
#include "support/QtPrinters.h"
#include "support/TakesInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <functional>
#include <ostream>
#include <vector>

namespace lumo {
namespace {

using test::JourneyCamera;
using test::JourneyHome;
using test::JourneyLibrary;
using test::JourneyWindow;

QQuickItem* focused() { return JourneyWindow::window()->activeFocusItem(); }

// The stop of Tab that holds the focus: the focused control itself, or the
// view it lies in (the picker's grid, whose ringed cell has the focus).
QQuickItem* stopOf(QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (item->activeFocusOnTab())
            return item;
    }
    return nullptr;
}

QString nameOf(const QQuickItem* item) {
    if (!item)
        return QStringLiteral("nothing");
    QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                : item->objectName();
    if (const QVariant data = item->property("modelData"); data.isValid() && !data.toString().isEmpty())
        name += u'/' + data.toString();
    return name;
}

// The window holds the display's keyboard, and what changed is laid out.
::testing::AssertionResult ready() {
    QQuickWindow* window = JourneyWindow::window();
    if (!window)
        return ::testing::AssertionFailure() << "no window";
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window, test::kHangMs))
        return ::testing::AssertionFailure() << "the window never became active";
    if (!JourneyWindow::waitForPagesAtRest() || !QQuickTest::qWaitForPolish(window, test::kHangMs))
        return ::testing::AssertionFailure() << "the window never settles";
    return ::testing::AssertionSuccess();
}

// Presses Tab until the control named `name` (its objectName, with
// "/modelData" for one of a repeater's) has the focus, at most once round
// the chain, once the control takes input (a camera screen is disabled while
// it sets its camera up); the stops passed on the way are added to `passed`.
bool tabTo(const QString& name, QStringList& passed) {
    QQuickItem* target = JourneyWindow::waitForVisible(name.section(u'/', 0, 0));
    if (!target || !test::waitUntilTakesInput(target)) {
        passed << QStringLiteral("(%1 never takes input)").arg(name);
        return false;
    }
    for (int presses = 0; presses < 60; ++presses) {
        if (nameOf(focused()) == name)
            return true;
        JourneyWindow::key(Qt::Key_Tab);
        passed << nameOf(focused());
    }
    return false;
}

// The stops of one round of Tab from where the focus is, in their order.
std::vector<QQuickItem*> tabRound() {
    std::vector<QQuickItem*> stops;
    for (int presses = 0; presses < 60; ++presses) {
        JourneyWindow::key(Qt::Key_Tab);
        QQuickItem* item = stopOf(focused());
        if (!item)
            continue;
        if (std::find(stops.begin(), stops.end(), item) != stops.end())
            break;
        stops.push_back(item);
    }
    return stops;
}

// A prefix of PATH whose xdg-mime knows no program for any address: the
// settings page's actions that open an address say so in the window rather
// than open a browser on the machine that runs the test.
void noAddressHandlers() {
    const QString folder = JourneyHome::current().file(QStringLiteral("bin"));
    QDir().mkpath(folder);
    QFile script(folder + QStringLiteral("/xdg-mime"));
    if (script.open(QIODevice::WriteOnly)) {
        script.write("#!/bin/sh\nexit 1\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = QFile::encodeName(folder) + ':' + qgetenv("PATH");
    ::setenv("PATH", path.constData(), 1);
}

bool shows(const char* objectName) { return JourneyWindow::visibleItem(QString::fromLatin1(objectName)) != nullptr; }

QString shownText(const char* objectName) {
    QQuickItem* item = JourneyWindow::visibleItem(QString::fromLatin1(objectName));
    return item ? item->property("text").toString() : QString();
}

// Whether the item is drawn whole: it and every item above it fully
// opaque (no longer fading in).
bool opaque(const QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (item->opacity() < 1)
            return false;
    }
    return true;
}

// What shows on top once a step is done, by name.
std::function<bool()> onTop(const char* objectName) {
    return [objectName] {
        QQuickItem* item = JourneyWindow::visibleItem(QString::fromLatin1(objectName));
        return item && JourneyWindow::isOnTop(item) && opaque(item) && item->isEnabled();
    };
}

// A page of the stack that shows `objectName`, moved in.
std::function<bool()> pageShows(const char* objectName) {
    return [objectName] { return shows(objectName) && JourneyWindow::waitForPagesAtRest(0); };
}

std::function<bool()> gone(const char* objectName) {
    return [objectName] { return !shows(objectName); };
}

// One step of a journey: Tab to `target` (none: the key goes to what has the
// focus), press `key` there, then `done` holds. `before`, when set, runs
// before the key (to note what the key is to change). With Qt::Key_unknown
// the target is clicked instead, as a mouse user opens it; with
// Qt::Key_unknown and no target, `before` is what the user types into a
// dialog of its own that holds the keyboard (the file dialog).
struct Step {
    const char* target;
    Qt::Key key;
    const char* says;  // what `done` checks, for failure messages
    std::function<bool()> done;
    std::function<void()> before = {};
    int patienceMs = test::kHangMs;  // how long `done` may take (a conversion's whole run)
};

// Runs `steps` from where the focus is; false (with a test failure) at the
// first that fails.
bool walk(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (!step.target && step.key == Qt::Key_unknown) {
            step.before();
            if (!JourneyWindow::waitFor(step.done)) {
                ADD_FAILURE() << "the keys typed into the dialog do not lead to " << step.says
                              << "; shown: " << JourneyWindow::shownTexts().join(u'|').toStdString();
                return false;
            }
            continue;
        }
        if (!ready())
            return false;
        if (step.key == Qt::Key_unknown) {
            JourneyWindow::click(JourneyWindow::waitForVisible(QString::fromLatin1(step.target)));
            if (!JourneyWindow::waitFor(step.done)) {
                ADD_FAILURE() << "a click on " << step.target << " does not lead to " << step.says;
                return false;
            }
            continue;
        }
        QStringList passed;
        if (step.target && !tabTo(QString::fromLatin1(step.target), passed)) {
            ADD_FAILURE() << "Tab never reaches " << step.target << "; it stops at " << passed.join(u' ').toStdString();
            return false;
        }
        if (step.before)
            step.before();
        JourneyWindow::key(step.key);
        if (!JourneyWindow::waitFor(step.done, step.patienceMs)) {
            ADD_FAILURE() << QTest::toString(step.key) << " on " << (step.target ? step.target : "the focus")
                          << " does not lead to " << step.says << "; the focus is on " << nameOf(focused()).toStdString()
                          << ", shown: " << JourneyWindow::shownTexts().join(u'|').toStdString();
            return false;
        }
    }
    return true;
}

// The 2D/3D switch's symbol now.
QString stereoSymbol() {
    QQuickItem* symbol = JourneyWindow::visibleItem(QStringLiteral("toggleSymbol"));
    return symbol ? symbol->property("name").toString() : QString();
}

// The file dialog holds the keyboard.
bool fileDialogShows() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() && dialog->windowHandle() &&
           QGuiApplication::focusWindow() == dialog->windowHandle();
}

std::vector<Step> operator+(std::vector<Step> first, const std::vector<Step>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Into the camera: the home's first row, then the permission screen's
// Continue.
std::vector<Step> intoTheCamera() {
    return {
        {"captureRow", Qt::Key_Space, "the permission screen", onTop("permissionButton")},
        // The shutter and the record button take a press while the camera
        // is set up; its other controls are there once it is ready.
        {"permissionButton", Qt::Key_Return, "the camera screen, set up",
         [] { return onTop("recordButton")() && onTop("cameraBack")(); }},
    };
}

std::vector<Step> intoTheSettings() {
    return {{"settingsButton", Qt::Key_Space, "the settings page", onTop("moreCameraSettings")}};
}

// The focus on the control named `name`, its ring showing (a control that
// draws no ring of its own, the home's gear, shows that it has the focus
// from the keyboard).
bool ringedFocusOn(const char* name) {
    QQuickItem* item = focused();
    if (!item || item->objectName() != QString::fromLatin1(name))
        return false;
    const auto rings = item->findChildren<QQuickItem*>(QStringLiteral("focusRing"));
    if (rings.isEmpty())
        return item->property("visualFocus").toBool();
    return std::any_of(rings.begin(), rings.end(), [](const QQuickItem* ring) { return ring->isVisible(); });
}

// A settings row that opens a page of its own, and Escape back from it: the
// row keeps the focus, ringed.
std::vector<Step> throughThePage(const char* row, Qt::Key key, const char* page, const char* mark) {
    return {
        {row, key, page, pageShows(mark)},
        {nullptr, Qt::Key_Escape, "the settings page again, the row ringed",
         [row] { return onTop("moreCameraSettings")() && ringedFocusOn(row); }},
    };
}

// The notice the settings page opens over itself, closed by the key on OK,
// which has the focus as it opens.
std::vector<Step> throughTheNotice(const char* row, Qt::Key key, Qt::Key close) {
    return {
        {row, key, "a notice with OK focused",
         [] { return onTop("noticeOk")() && nameOf(focused()) == QStringLiteral("noticeOk"); }},
        {nullptr, close, "the notice closed", gone("noticeOk")},
    };
}

// Into the photo picker: Image Transcoding's menu, "Pick from Photo
// Library", the permission screen's Continue.
std::vector<Step> intoThePhotoPicker() {
    return {
        {"imageRow", Qt::Key_Return, "Image Transcoding's menu", onTop("menu_photoLibrary")},
        {"menu_photoLibrary", Qt::Key_Return, "the permission screen", onTop("permissionButton")},
        {"permissionButton", Qt::Key_Space, "the photo picker",
         [] { return onTop("pickerBackdrop")() || onTop("pickerAccessAlert")(); }},
    };
}

// In the file dialog that holds the keyboard, by keys alone: Ctrl+L to its
// location field, `text` typed there (a path, or several in quotes), Return.
void typeIntoFileDialog(const QString& text) {
    JourneyWindow::key(Qt::Key_L, Qt::ControlModifier);
    if (!JourneyWindow::waitFor([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; })) {
        ADD_FAILURE() << "the file dialog's location field never takes the keys";
        return;
    }
    JourneyWindow::key(Qt::Key_A, Qt::ControlModifier);
    if (JourneyWindow::typeIntoField(text))
        JourneyWindow::key(Qt::Key_Return);
}

// A home row's "Pick from Files", then `paths` typed into the file dialog,
// up to the screen that shows `mark`.
std::vector<Step> throughTheFileDialog(const char* row, const QStringList& paths, const char* screen, const char* mark) {
    QString typed = paths.size() == 1 ? paths.front() : u'"' + paths.join(QStringLiteral("\" \"")) + u'"';
    return {
        {row, Qt::Key_Space, "the row's menu", onTop("menu_files")},
        {"menu_files", Qt::Key_Return, "the file dialog", fileDialogShows},
        {nullptr, Qt::Key_unknown, screen, onTop(mark), [typed] { typeIntoFileDialog(typed); }},
    };
}

// A two-view movie of `frames` frames in the test's own folder.
QString writeMovie(const QString& name, int frames) {
    const QString path = JourneyHome::current().file(name);
    if (frames <= 0) {
        EXPECT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, path.toStdString()), "");
        return path;
    }
    test::SourceMovieOptions options;
    options.frameCount = frames;
    options.toneOnsetSeconds = -1;
    EXPECT_EQ(test::makeSourceMovie(path.toStdString(), test::StereoLayout::TwoView, options), "");
    return path;
}

// A movie whose conversion lasts long enough to be stopped half-way by keys.
constexpr int kLongMovieFrames = 900;

// The Video Transcoding screen with its movie read: the player's scrubber
// shows once the movie's length is known.
std::vector<Step> intoVideoTranscoding(int frames = 0) {
    std::vector<Step> steps = throughTheFileDialog("videoRow", {writeMovie(QStringLiteral("SPATIAL.MOV"), frames)},
                                                   "the Video Transcoding screen with its movie", "transcodeButton");
    steps.back().done = [] { return onTop("transcodeButton")() && shows("scrubber"); };
    return steps;
}

std::vector<Step> intoImageTranscoding() {
    const QString photo = JourneyHome::current().file(QStringLiteral("SPATIAL.HEIC"));
    EXPECT_EQ(test::writeLibraryFixture(test::LibraryFixture::StereoHeic, photo.toStdString()), "");
    return throughTheFileDialog("imageRow", {photo}, "the Image Transcoding screen", "transcodingButton");
}

std::vector<Step> intoTheBatchList(int frames = 0) {
    return throughTheFileDialog("videoRow",
                                {writeMovie(QStringLiteral("CLIP1.MOV"), frames),
                                 writeMovie(QStringLiteral("CLIP2.MOV"), frames)},
                                "the batch list", "startButton");
}

// How far the export the card shows has come.
double exportProgress() {
    QQuickItem* bar = JourneyWindow::visibleItem(QStringLiteral("exportBar"));
    return bar ? bar->property("value").toDouble() : 0;
}

// The export card shows over a conversion that has begun writing.
bool exportUnderWay() { return onTop("exportCancel")() && exportProgress() > 0; }

// Into the photo picker from a row of the home (Video or Image
// Transcoding): its menu's "Pick from Photo Library", the permission
// screen's Continue, then the picker showing the library's items.
std::vector<Step> intoThePickerOf(const char* row) {
    return {
        {row, Qt::Key_Return, "the row's menu", onTop("menu_photoLibrary")},
        {"menu_photoLibrary", Qt::Key_Return, "the permission screen", onTop("permissionButton")},
        {"permissionButton", Qt::Key_Space, "the photo picker showing the library's items",
         [] { return onTop("pickerGridStop")() && shows("pickerCell"); }},
    };
}

// The picker's Add says `text`.
std::function<bool()> addSays(const char* text) {
    return [text] {
        QQuickItem* add = JourneyWindow::visibleItem(QStringLiteral("pickerAdd"));
        return add && add->property("text").toString() == QString::fromLatin1(text);
    };
}

// The focus, and its ring, on the picker's cell `index`.
std::function<bool()> ringOnCell(int index) {
    return [index] {
        QQuickItem* cell = focused();
        if (!cell || cell->objectName() != QStringLiteral("pickerCell") || cell->property("index").toInt() != index)
            return false;
        return ringedFocusOn("pickerCell");
    };
}

// The progress overlay says the conversions are saved, and the library
// holds `count` items.
std::function<bool()> savedTo(size_t count) {
    return [count] {
        QQuickItem* text = JourneyWindow::visibleItem(QStringLiteral("progressHudText"));
        return text && text->property("text").toString() == QStringLiteral("Saved To Photo Album") &&
               JourneyLibrary::count() == count;
    };
}

struct Journey {
    const char* name;
    std::function<std::vector<Step>()> steps;
    QStringList stops = {};  // controls Tab must reach where the steps lead
    std::vector<test::LibraryFixture> library = {};  // what the photo library holds at the start
};

// The journey's photos and movies put into the library, as earlier captures.
::testing::AssertionResult libraryHolds(const std::vector<test::LibraryFixture>& fixtures) {
    auto library = PhotoLibrary::shared();
    if (!library.ok())
        return ::testing::AssertionFailure() << "the library does not open: " << library.error().description;
    int count = 0;
    for (const test::LibraryFixture fixture : fixtures) {
        const bool movie = fixture == test::LibraryFixture::TwoViewMovie || fixture == test::LibraryFixture::FlatMovie;
        const std::string path =
            JourneyHome::current()
                .file(QStringLiteral("capture-%1.%2").arg(count).arg(movie ? QStringLiteral("mov") : QStringLiteral("heic")))
                .toStdString();
        if (const std::string failure = test::writeLibraryFixture(fixture, path); !failure.empty())
            return ::testing::AssertionFailure() << failure;
        AssetCreationRequest request;
        request.resourceType = movie ? AssetResourceType::video : AssetResourceType::photo;
        request.filePath = path;
        request.creationDateMs = 1700000000000 + 60000 * count++;
        if (auto made = library.value()->createAsset(request); !made.ok())
            return ::testing::AssertionFailure() << made.error().description;
    }
    return ::testing::AssertionSuccess();
}
void PrintTo(const Journey& journey, std::ostream* os) { *os << journey.name; }
std::string journeyName(const ::testing::TestParamInfo<Journey>& info) { return info.param.name; }

class KeyboardJourney : public ::testing::TestWithParam<Journey> {};

// Each journey of the home screen, and the pages it opens, from the keyboard
// alone: every control reached by Tab, pressed by Space or Return, and
// Escape going back wherever a page shows Back.
TEST_P(KeyboardJourney, TabAndSpaceOrReturnReachIt) {
    noAddressHandlers();
    ASSERT_TRUE(libraryHolds(GetParam().library));
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "the home screen shows";
    EXPECT_TRUE(walk(GetParam().steps()));
}

INSTANTIATE_TEST_SUITE_P(
    FromTheHome, KeyboardJourney,
    ::testing::Values(
        Journey{"SpatialCapture",
                [] {
                    auto symbol = std::make_shared<QString>();
                    auto photos = std::make_shared<size_t>(0);
                    return intoTheCamera() +
                           std::vector<Step>{
                               {"modeItem/PHOTO", Qt::Key_Space, "photo mode", onTop("shutterButton")},
                               {"toggle2D3D", Qt::Key_Return, "the other of 2D and 3D",
                                [symbol] { return !stereoSymbol().isEmpty() && stereoSymbol() != *symbol; },
                                [symbol] { *symbol = stereoSymbol(); }},
                               {"toggle2D3D", Qt::Key_Space, "back to where it was",
                                [symbol] { return !stereoSymbol().isEmpty() && stereoSymbol() != *symbol; },
                                [symbol] { *symbol = stereoSymbol(); }},
                               {"shutterButton", Qt::Key_Return, "a photo in the library",
                                [photos] { return JourneyLibrary::count(PhotoMediaType::image) > *photos; },
                                [photos] { *photos = JourneyLibrary::count(PhotoMediaType::image); }},
                               {nullptr, Qt::Key_Escape, "the home screen", onTop("captureRow")},
                           };
                }},
        Journey{"LeaveTheCameraByItsBack",
                [] {
                    return intoTheCamera() +
                           std::vector<Step>{{"cameraBack", Qt::Key_Return, "the home screen", onTop("captureRow")}};
                }},
        Journey{"VideoTranscoding",
                [] {
                    return std::vector<Step>{
                        {"videoRow", Qt::Key_Space, "Video Transcoding's menu", onTop("menu_files")},
                        {nullptr, Qt::Key_Escape, "the menu closed", gone("menu_files")},
                        {"videoRow", Qt::Key_Return, "Video Transcoding's menu", onTop("menu_files")},
                        {"menu_files", Qt::Key_Space, "the file dialog", fileDialogShows},
                    };
                }},
        Journey{"ImageTranscoding",
                [] {
                    return intoThePhotoPicker() + std::vector<Step>{{nullptr, Qt::Key_Escape, "the picker closed",
                                                                     [] { return gone("pickerBackdrop")(); }}};
                }},
        Journey{"ConvertAMovieChosenInThePicker",
                [] {
                    return intoThePickerOf("videoRow") +
                           std::vector<Step>{
                               {"pickerCell", Qt::Key_Space, "the movie chosen", addSays("Add(1)")},
                               {nullptr, Qt::Key_Return, "the movie's conversion screen", onTop("transcodeButton")},
                               {"transcodeButton", Qt::Key_Space, "the converted movie saved", savedTo(2)},
                           };
                },
                {},
                {test::LibraryFixture::TwoViewMovie}},
        Journey{"BatchTwoPhotosChosenInThePicker",
                [] {
                    return intoThePickerOf("imageRow") +
                           std::vector<Step>{
                               {"pickerCell", Qt::Key_Space, "a photo chosen", addSays("Add(1)")},
                               {nullptr, Qt::Key_Right, "the ring on the next photo", ringOnCell(1)},
                               {nullptr, Qt::Key_Space, "two photos chosen", addSays("Add(2)")},
                               {nullptr, Qt::Key_Return, "the batch list", onTop("startButton")},
                               {"startButton", Qt::Key_Space, "both converted photos saved", savedTo(4), {},
                                2 * test::kHangMs},
                           };
                },
                {},
                {test::LibraryFixture::StereoHeic, test::LibraryFixture::StereoHeic}},
        Journey{"Settings",
                [] {
                    return intoTheSettings() +
                           throughThePage("moreCameraSettings", Qt::Key_Return, "More Camera Settings",
                                          "commonSection") +
                           throughThePage("moreVideoTranscodingSettings", Qt::Key_Space,
                                          "More Video Transcoding Settings", "format3D") +
                           throughThePage("about", Qt::Key_Return, "About", "versionLine") +
                           throughTheNotice("writeReview", Qt::Key_Space, Qt::Key_Return) +
                           std::vector<Step>{{"share", Qt::Key_Return, "the address copied", onTop("successMessage")}} +
                           throughTheNotice("feedback", Qt::Key_Return, Qt::Key_Space) +
                           std::vector<Step>{{nullptr, Qt::Key_Escape, "the home screen", onTop("captureRow")}};
                }}),
    journeyName);

// The camera set up again from the keyboard (a mode chosen, 2D/3D switched)
// and held in its set-up, its cameras slow to start or to stop: Tab from
// the control pressed reaches the shutter, ringed, past the controls that
// wait for the camera; Space there is held, shown on the shutter, and the
// photo is in the library once the camera is ready. Guards against a Tab
// that left the camera's controls while they waited (it landed on the
// camera's back, and Space there closed the camera).
TEST(KeyboardCamera, TabReachesTheShutterWhileTheCameraIsSetUpAndItsPressIsTakenOnceReady) {
    struct Case {
        const char* control;
        Qt::Key key;
        bool holdsStart;  // the start of the cameras held, or their stop
    };
    const Case cases[] = {{"modeItem/PHOTO", Qt::Key_Space, true}, {"toggle2D3D", Qt::Key_Return, false}};
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "the home screen shows";
    ASSERT_TRUE(walk(intoTheCamera()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_TRUE(JourneyWindow::waitFor([] { return JourneyCamera::ready() != nullptr; })) << "the camera runs";
        CameraView* camera = JourneyCamera::ready();
        SyntheticStereoCameraBackend* backend = JourneyCamera::synthetic(*camera);
        ASSERT_NE(backend, nullptr);
        const auto hold = std::make_shared<JourneyCamera::Hold>();
        (c.holdsStart ? backend->failures().startHeldUntil : backend->failures().stopHeldUntil) = hold->until();
        const size_t photos = JourneyLibrary::count(PhotoMediaType::image);
        ASSERT_TRUE(walk({{c.control, c.key, "the camera set up again, the shutter shown", [camera] {
                               return camera->cameraInfo()->isUpdatingSettings() && onTop("shutterButton")();
                           }}}));

        JourneyWindow::key(Qt::Key_Tab);
        EXPECT_EQ(nameOf(focused()).toStdString(), "shutterButton");
        EXPECT_TRUE(ringedFocusOn("shutterButton"));
        JourneyWindow::key(Qt::Key_Space);
        EXPECT_TRUE(camera->cameraInfo()->isUpdatingSettings()) << "the camera was not held in its set-up";
        EXPECT_TRUE(shows("pressWaiting")) << "the shutter does not show that its press waits";
        EXPECT_EQ(JourneyLibrary::count(PhotoMediaType::image), photos);

        hold->release();
        EXPECT_TRUE(JourneyWindow::waitFor([&] { return JourneyLibrary::count(PhotoMediaType::image) > photos; }))
            << "the press was dropped";
        EXPECT_TRUE(shows("shutterButton")) << "the camera screen went";
        EXPECT_TRUE(JourneyWindow::waitFor(gone("pressWaiting")));
    }
    // Once the camera is ready again, the control pressed has the focus
    // back, and Tab goes on from it.
    for (const char* control : {"modeItem/VIDEO", "toggle2D3D"}) {
        SCOPED_TRACE(control);
        ASSERT_TRUE(JourneyWindow::waitFor([] { return JourneyCamera::ready() != nullptr; })) << "the camera runs";
        CameraView* camera = JourneyCamera::ready();
        ASSERT_TRUE(walk({{control, Qt::Key_Space, "the camera set up again",
                           [camera] { return camera->cameraInfo()->isUpdatingSettings(); }}}));
        ASSERT_TRUE(JourneyWindow::waitFor([] { return JourneyCamera::ready() != nullptr; })) << "the camera runs";
        EXPECT_TRUE(JourneyWindow::waitFor([&] { return nameOf(focused()) == QString::fromLatin1(control); }))
            << "the focus is on " << nameOf(focused()).toStdString();
        JourneyWindow::key(Qt::Key_Tab);
        EXPECT_NE(nameOf(focused()).toStdString(), "cameraBack");
    }
}

// Something over the home screen: the controls beneath it are no stops of
// Tab, and Space where Tab leaves the focus opens nothing beneath (the
// gear's settings above all).
class CoveredHome : public ::testing::TestWithParam<Journey> {};

TEST_P(CoveredHome, TakesNoKeyBeneathWhatCoversIt) {
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "the home screen shows";
    ASSERT_TRUE(walk(GetParam().steps()));
    ASSERT_TRUE(ready());
    QStringList names;
    for (QQuickItem* stop : tabRound()) {
        names << nameOf(stop);
        EXPECT_TRUE(JourneyWindow::isOnTop(stop)) << nameOf(stop).toStdString() << " takes the focus from beneath";
    }
    EXPECT_FALSE(names.contains(QStringLiteral("settingsButton"))) << names.join(u' ').toStdString();
    JourneyWindow::key(Qt::Key_Space);
    ASSERT_TRUE(ready());
    EXPECT_FALSE(shows("moreCameraSettings")) << "Space on " << nameOf(focused()).toStdString() << " opened the settings";
}

INSTANTIATE_TEST_SUITE_P(ByWhatCoversIt, CoveredHome,
                         ::testing::Values(
                             Journey{"PermissionScreen",
                                     [] {
                                         return std::vector<Step>{{"captureRow", Qt::Key_unknown,
                                                                   "the permission screen", onTop("permissionButton")}};
                                     }},
                             Journey{"PhotoPicker",
                                     [] {
                                         std::vector<Step> steps = intoThePhotoPicker();
                                         for (Step& step : steps)
                                             step.key = Qt::Key_unknown;
                                         return steps;
                                     }}),
                         journeyName);

// Whether the item lies whole inside every scrolling view that holds it,
// and inside the window.
::testing::AssertionResult inSight(const QQuickItem* item) {
    const QRectF frame = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const auto inside = [&](const QRectF& sight) {
        return frame.top() >= sight.top() - 0.5 && frame.bottom() <= sight.bottom() + 0.5;
    };
    if (!inside(QRectF(QPointF(0, 0), JourneyWindow::window()->size())))
        return ::testing::AssertionFailure() << "it lies outside the window, at " << frame.y();
    for (const QQuickItem* view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->property("contentY").isValid() || !view->property("flicking").isValid())
            continue;
        const QRectF sight = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        if (!inside(sight))
            return ::testing::AssertionFailure() << "it lies at " << frame.y() << " to " << frame.bottom()
                                                 << ", its view shows " << sight.y() << " to " << sight.bottom();
    }
    return ::testing::AssertionSuccess();
}

// In a window too short for the page, each control Tab reaches is scrolled
// into sight, forward and back.
TEST(ShortWindow, TabScrollsEachStopIntoSight) {
    noAddressHandlers();
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "the home screen shows";
    QQuickWindow* window = JourneyWindow::window();
    window->resize(window->width(), 420);
    ASSERT_TRUE(JourneyWindow::waitFor([&] { return window->height() == 420; }));
    ASSERT_TRUE(walk(intoTheSettings()));
    ASSERT_TRUE(ready());
    QStringList reached;
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int presses = 0; presses < 12; ++presses) {
            ASSERT_TRUE(ready());
            JourneyWindow::key(key);
            ASSERT_TRUE(QQuickTest::qWaitForPolish(window, test::kHangMs));
            QQuickItem* item = focused();
            if (!item || !stopOf(item))
                continue;
            reached << nameOf(item);
            EXPECT_TRUE(inSight(item)) << nameOf(item).toStdString() << " after " << QTest::toString(key);
        }
    }
    EXPECT_TRUE(reached.contains(QStringLiteral("feedback"))) << "Tab reaches the page's end: "
                                                               << reached.join(u' ').toStdString();
}

// Whether the grab with the focus on a control (`with`) shows a ring around
// it that the grab without (`without`) lacks: across most of its outline, a
// line at most 7 points from its edge, inside or out, where the focused frame
// differs plainly both from the unfocused one and from the ground around the
// control.
::testing::AssertionResult showsARing(const QImage& with, const QImage& without, const QRectF& scene, qreal ratio) {
    const auto plain = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) >=
               80;
    };
    const auto pixel = [&](const QImage& image, QPointF at, QRgb* value) {
        const QPoint p = (at * ratio).toPoint();
        if (!image.rect().contains(p))
            return false;
        *value = image.pixel(p);
        return true;
    };
    int rays = 0;
    int ringed = 0;
    // Rays outward from each side's middle part (the corners may be round).
    struct Side {
        QPointF from, to, normal;
    };
    const Side sides[] = {
        {scene.topLeft(), scene.topRight(), {0, -1}},
        {scene.bottomLeft(), scene.bottomRight(), {0, 1}},
        {scene.topLeft(), scene.bottomLeft(), {-1, 0}},
        {scene.topRight(), scene.bottomRight(), {1, 0}},
    };
    for (const Side& side : sides) {
        const QPointF along = side.to - side.from;
        const qreal length = std::hypot(along.x(), along.y());
        const qreal margin = std::min(14.0, length / 4);
        for (qreal t = margin; t <= length - margin; t += 2) {
            const QPointF edge = side.from + along * (t / length);
            // The ground is judged in the focused frame: in the other one the
            // next stop's own ring may lie there.
            QRgb ground = 0;
            bool judged = pixel(with, edge + side.normal * 12, &ground);
            bool hit = false;
            for (int k = -5; judged && k <= 7 && !hit; ++k) {
                QRgb a = 0;
                QRgb b = 0;
                const QPointF at = edge + side.normal * k;
                if (!pixel(with, at, &a) || !pixel(without, at, &b)) {
                    judged = false;
                    break;
                }
                hit = plain(a, b) && plain(a, ground);
            }
            if (!judged)
                continue;
            ++rays;
            ringed += hit ? 1 : 0;
        }
    }
    if (rays < 8)
        return ::testing::AssertionFailure() << "too little of its outline can be judged (" << rays << " points)";
    if (ringed * 10 < rays * 7)
        return ::testing::AssertionFailure() << "a ring shows along " << ringed << " of " << rays
                                             << " points of its outline";
    return ::testing::AssertionSuccess();
}

// Where a text item draws its text, in the scene: its content box, placed by
// its alignment inside its padding.
QRectF textBox(const QQuickItem* text) {
    const qreal left = text->property("leftPadding").toReal();
    const qreal right = text->property("rightPadding").toReal();
    const qreal top = text->property("topPadding").toReal();
    const qreal bottom = text->property("bottomPadding").toReal();
    const qreal width = text->property("contentWidth").toReal();
    const qreal height = text->property("contentHeight").toReal();
    const int horizontal = text->property("horizontalAlignment").toInt();
    const int vertical = text->property("verticalAlignment").toInt();
    const qreal x = horizontal == Qt::AlignRight     ? text->width() - right - width
                    : horizontal == Qt::AlignHCenter ? left + (text->width() - left - right - width) / 2
                                                     : left;
    const qreal y = vertical == Qt::AlignBottom     ? text->height() - bottom - height
                    : vertical == Qt::AlignVCenter ? top + (text->height() - top - bottom - height) / 2
                                                   : top;
    return text->mapRectToScene(QRectF(x, y, width, height));
}

void shownTexts(QQuickItem* item, std::vector<QQuickItem*>& texts) {
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if (item->property("contentWidth").isValid() && !item->property("text").toString().isEmpty())
        texts.push_back(item);
    for (QQuickItem* child : item->childItems())
        shownTexts(child, texts);
}

// The part of a box in the scene that its item's clipping parents (a
// list, a row that scrolls sideways) leave in the window.
QRectF shownPart(const QQuickItem* item, QRectF box) {
    for (const QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (parent->clip())
            box &= parent->mapRectToScene(QRectF(0, 0, parent->width(), parent->height()));
    }
    return box;
}

void shownRings(QQuickItem* item, std::vector<QQuickItem*>& rings) {
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if (item->objectName() == QStringLiteral("focusRing")) {
        rings.push_back(item);
        return;
    }
    for (QQuickItem* child : item->childItems())
        shownRings(child, rings);
}

// Whether the ring that shows in the window runs clear of the focused
// control's texts: each lies inside the ring's band (4 points wide along its
// outline) or wholly outside it.
::testing::AssertionResult ringLeavesTextClear(QQuickItem* control) {
    std::vector<QQuickItem*> rings;
    shownRings(JourneyWindow::window()->contentItem(), rings);
    std::vector<QQuickItem*> texts;
    shownTexts(control, texts);
    for (const QQuickItem* ring : rings) {
        const QRectF outer = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
        const QRectF inner = outer.adjusted(4, 4, -4, -4);
        for (const QQuickItem* text : texts) {
            const QRectF box = shownPart(text, textBox(text)).adjusted(0.5, 0.5, -0.5, -0.5);
            if (box.isEmpty() || !box.intersects(outer) || inner.contains(box))
                continue;
            return ::testing::AssertionFailure() << "its ring runs across \"" << text->property("text").toString().toStdString()
                                                 << "\" (ring " << outer.x() << "," << outer.y() << " " << outer.width()
                                                 << "x" << outer.height() << ", text " << box.x() << "," << box.y() << " "
                                                 << box.width() << "x" << box.height() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// A screen reached from the keyboard: each stop of Tab on it shows plainly
// that it has the focus.
class FocusShows : public ::testing::TestWithParam<Journey> {};

TEST_P(FocusShows, AtEveryStopOfTab) {
    noAddressHandlers();
    ASSERT_TRUE(libraryHolds(GetParam().library));
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "the home screen shows";
    ASSERT_TRUE(walk(GetParam().steps()));
    ASSERT_TRUE(ready());
    QQuickWindow* window = JourneyWindow::window();
    struct Stop {
        QQuickItem* stop;  // the stop of Tab
        QQuickItem* item;  // what has the focus there, and shows it
        QRectF scene;
        QImage frame;  // the window while it has the focus
    };
    std::vector<Stop> stops;
    for (int presses = 0; presses < 60; ++presses) {
        JourneyWindow::key(Qt::Key_Tab);
        QQuickItem* item = focused();
        QQuickItem* stop = stopOf(item);
        if (!stop)
            continue;
        if (std::any_of(stops.begin(), stops.end(), [&](const Stop& kept) { return kept.stop == stop; }))
            break;  // round the whole chain
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window, test::kHangMs));
        QCoreApplication::processEvents();
        EXPECT_TRUE(ringLeavesTextClear(item)) << nameOf(item).toStdString();
        stops.push_back({stop, item, item->mapRectToScene(QRectF(0, 0, item->width(), item->height())),
                         window->grabWindow()});
    }
    ASSERT_FALSE(stops.empty()) << "Tab reaches nothing";
    QStringList names;
    for (const Stop& stop : stops)
        names << nameOf(stop.item);
    for (const QString& name : GetParam().stops)
        EXPECT_TRUE(names.contains(name)) << "Tab never reaches " << name.toStdString() << "; it stops at "
                                          << names.join(u' ').toStdString();
    // A stop alone (an alert's OK) is seen again once it has lost the focus.
    QImage alone;
    if (stops.size() == 1) {
        stops.front().item->setFocus(false);
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window, test::kHangMs));
        QCoreApplication::processEvents();
        alone = window->grabWindow();
    }
    const qreal ratio = window->devicePixelRatio();
    for (size_t i = 0; i < stops.size(); ++i) {
        const Stop& stop = stops[i];
        const QImage& without = stops.size() == 1 ? alone : stops[(i + 1) % stops.size()].frame;
        EXPECT_TRUE(showsARing(stop.frame, without, stop.scene, ratio))
            << nameOf(stop.item).toStdString() << " does not show plainly that it has the focus";
    }
}

INSTANTIATE_TEST_SUITE_P(
    OnEachScreen, FocusShows,
    ::testing::Values(Journey{"Home", [] { return std::vector<Step>{}; },
                              {"settingsButton", "captureRow", "videoRow", "imageRow"}},
                      Journey{"PermissionScreen", [] { return std::vector<Step>{intoTheCamera().front()}; },
                              {"permissionClose", "permissionButton"}},
                      Journey{"VideoMenu",
                              [] {
                                  return std::vector<Step>{
                                      {"videoRow", Qt::Key_Space, "Video Transcoding's menu", onTop("menu_files")}};
                              }},
                      Journey{"Settings", intoTheSettings,
                              {"backButton", "switch", "moreCameraSettings", "moreVideoTranscodingSettings", "about",
                               "writeReview", "share", "feedback"}},
                      Journey{"CameraSettings",
                              [] {
                                  return intoTheSettings() + std::vector<Step>{{"moreCameraSettings", Qt::Key_Space,
                                                                                "More Camera Settings",
                                                                                pageShows("commonSection")}};
                              }},
                      Journey{"VideoTranscodingSettings",
                              [] {
                                  return intoTheSettings() +
                                         std::vector<Step>{{"moreVideoTranscodingSettings", Qt::Key_Space,
                                                            "More Video Transcoding Settings", pageShows("format3D")}};
                              }},
                      Journey{"Notice",
                              [] {
                                  return intoTheSettings() +
                                         std::vector<Step>{{"feedback", Qt::Key_Space, "a notice with OK focused",
                                                            [] {
                                                                return onTop("noticeOk")() &&
                                                                       nameOf(focused()) == QStringLiteral("noticeOk");
                                                            }}};
                              }},
                      Journey{"Camera", intoTheCamera,
                              {"cameraBack", "toggle2D3D", "modeItem/PHOTO", "modeItem/VIDEO", "recordButton"}},
                      Journey{"VideoTranscoding", [] { return intoVideoTranscoding(); },
                              {"backButton", "playPauseButton", "scrubber", "previewModeButton", "fullScreenButton",
                               "picker", "toggle", "transcodeButton"}},
                      Journey{"ImageTranscoding", intoImageTranscoding,
                              {"backButton", "previewModeButton", "fullScreenButton", "picker", "transcodingButton"}},
                      Journey{"ExportCard",
                              [] {
                                  return intoVideoTranscoding(kLongMovieFrames) +
                                         std::vector<Step>{{"transcodeButton", Qt::Key_Space, "the export card",
                                                            exportUnderWay}};
                              },
                              {"exportCancel"}},
                      Journey{"BatchList", [] { return intoTheBatchList(); },
                              {"backButton", "Batch Modify", "taskRow", "startButton"}},
                      Journey{"BatchModify",
                              [] {
                                  return intoTheBatchList() +
                                         std::vector<Step>{{"Batch Modify", Qt::Key_Return, "the batch-modify sheet",
                                                            onTop("Done")}};
                              },
                              {"menu", "Done"}},
                      Journey{"BatchStopDialog",
                              [] {
                                  return intoTheBatchList(kLongMovieFrames) +
                                         std::vector<Step>{
                                             {"startButton", Qt::Key_Space, "the export card", exportUnderWay},
                                             {"exportCancel", Qt::Key_Space, "the stop dialog", onTop("stopButton")}};
                              },
                              {"stopCancelButton", "stopButton"}},
                      Journey{"PhotoPicker",
                              [] {
                                  return intoThePickerOf("imageRow") +
                                         std::vector<Step>{{"pickerCell", Qt::Key_Space, "a photo chosen", addSays("Add(1)")}};
                              },
                              {"pickerCancel", "pickerAdd", "pickerCell", "pickerSelectAll"},
                              {test::LibraryFixture::StereoHeic, test::LibraryFixture::StereoHeic}}),
    journeyName);

// The window as it shows once what changed is laid out.
QImage grab() {
    QQuickWindow* window = JourneyWindow::window();
    EXPECT_TRUE(QQuickTest::qWaitForPolish(window, test::kHangMs));
    QCoreApplication::processEvents();
    return window->grabWindow();
}

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// A sheet, a dialog or a page opened from the keyboard and closed with
// nothing chosen, or a job started from the keyboard that ends or is
// cancelled: the control that opened or started it has the focus again,
// ringed as Tab left it, and the next Tab goes on to the stop after it. The
// journey's steps open and close what covers the screen; its stops are the
// control that opened it, then the one Tab goes to next, and where one is
// named third, the one Shift+Tab goes to from it (where the opener is the
// last stop, and Tab goes round to the first).
class FocusComesBack : public ::testing::TestWithParam<Journey> {};

TEST_P(FocusComesBack, ToTheControlThatOpenedWhatCoveredIt) {
    ASSERT_TRUE(libraryHolds(GetParam().library));
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "the home screen shows";
    ASSERT_TRUE(walk(GetParam().steps()));
    const QStringList& stops = GetParam().stops;
    ASSERT_GE(stops.size(), 2);
    const QByteArray opener = stops[0].toLatin1();
    ASSERT_TRUE(ready());
    // Once what covered the screen has gone (the permission screen fades).
    EXPECT_TRUE(JourneyWindow::waitFor([&] { return ringedFocusOn(opener.constData()) && onTop(opener.constData())(); }))
        << "the focus is on " << nameOf(focused()).toStdString();
    QQuickItem* item = focused();
    ASSERT_NE(item, nullptr);
    const QImage ringed = grab();
    if (stops.size() > 2) {
        JourneyWindow::key(Qt::Key_Backtab);
        EXPECT_EQ(nameOf(focused()).toStdString(), stops[2].toStdString()) << "Shift+Tab from " << opener.constData();
        JourneyWindow::key(Qt::Key_Tab);
        EXPECT_EQ(nameOf(focused()).toStdString(), stops[0].toStdString());
    }
    JourneyWindow::key(Qt::Key_Tab);
    EXPECT_EQ(nameOf(focused()).toStdString(), stops[1].toStdString());
    EXPECT_TRUE(showsARing(ringed, grab(), sceneRect(item), JourneyWindow::window()->devicePixelRatio()))
        << opener.constData() << " does not show plainly that it has the focus again";
}

// The file dialog closed by Escape, which the dialog takes itself.
Step fileDialogCancelled() {
    return {nullptr, Qt::Key_unknown, "the file dialog closed", [] { return !fileDialogShows(); },
            [] { JourneyWindow::key(Qt::Key_Escape); }};
}

INSTANTIATE_TEST_SUITE_P(
    AfterItCloses, FocusComesBack,
    ::testing::Values(
        Journey{"HomePhotoPicker",
                [] {
                    return intoThePickerOf("videoRow") +
                           std::vector<Step>{{nullptr, Qt::Key_Escape, "the picker closed", gone("pickerBackdrop")}};
                },
                {"videoRow", "imageRow"},
                {test::LibraryFixture::TwoViewMovie}},
        Journey{"HomeFileDialog",
                [] {
                    return std::vector<Step>{
                        {"imageRow", Qt::Key_Space, "Image Transcoding's menu", onTop("menu_files")},
                        {"menu_files", Qt::Key_Return, "the file dialog", fileDialogShows},
                        fileDialogCancelled(),
                    };
                },
                {"imageRow", "settingsButton"}},
        Journey{"CameraThumbnail",
                [] {
                    return intoTheCamera() +
                           std::vector<Step>{
                               {"thumbnailPicker", Qt::Key_Space, "the library picker", onTop("pickerBackdrop")},
                               {nullptr, Qt::Key_Escape, "the picker closed", gone("pickerBackdrop")},
                           };
                },
                {"thumbnailPicker", "recordButton"}}),
    journeyName);

// A page the home opened, left by `leave` (Escape, or its ‹ by the keyboard).
Step homeAgainBy(const char* leave) {
    return {leave, leave ? Qt::Key_Return : Qt::Key_Escape, "the home screen", onTop("captureRow")};
}

// The pages the home's controls open, each left by Escape and by its ‹: the
// home's control that opened it has the focus again.
INSTANTIATE_TEST_SUITE_P(
    AfterThePageGoes, FocusComesBack,
    ::testing::Values(
        Journey{"CameraByEscape", [] { return intoTheCamera() + std::vector<Step>{homeAgainBy(nullptr)}; },
                {"captureRow", "videoRow", "settingsButton"}},
        Journey{"CameraByItsBack", [] { return intoTheCamera() + std::vector<Step>{homeAgainBy("cameraBack")}; },
                {"captureRow", "videoRow"}},
        Journey{"SettingsByEscape", [] { return intoTheSettings() + std::vector<Step>{homeAgainBy(nullptr)}; },
                {"settingsButton", "captureRow", "imageRow"}},
        Journey{"SettingsByItsBack", [] { return intoTheSettings() + std::vector<Step>{homeAgainBy("backButton")}; },
                {"settingsButton", "captureRow"}},
        // The window has the keyboard back once the file dialog has gone, so
        // Escape still leaves a page opened after it.
        Journey{"SettingsByEscapeAfterTheFileDialogWasCancelled",
                [] {
                    return std::vector<Step>{
                               {"imageRow", Qt::Key_Space, "Image Transcoding's menu", onTop("menu_files")},
                               {"menu_files", Qt::Key_Return, "the file dialog", fileDialogShows},
                               fileDialogCancelled(),
                           } +
                           intoTheSettings() + std::vector<Step>{homeAgainBy(nullptr)};
                },
                {"settingsButton", "captureRow"}},
        Journey{"VideoTranscodingByEscape",
                [] { return intoVideoTranscoding() + std::vector<Step>{homeAgainBy(nullptr)}; },
                {"videoRow", "imageRow", "captureRow"}},
        Journey{"VideoTranscodingByItsBack",
                [] { return intoVideoTranscoding() + std::vector<Step>{homeAgainBy("backButton")}; },
                {"videoRow", "imageRow"}},
        Journey{"ImageTranscodingByEscape",
                [] { return intoImageTranscoding() + std::vector<Step>{homeAgainBy(nullptr)}; },
                {"imageRow", "settingsButton", "videoRow"}},
        Journey{"ImageTranscodingByItsBack",
                [] { return intoImageTranscoding() + std::vector<Step>{homeAgainBy("backButton")}; },
                {"imageRow", "settingsButton"}}),
    journeyName);

// The export card gone and the screen's failure line saying the export
// was cancelled.
bool exportCancelled() {
    return gone("exportCancel")() && shownText("failureReason") == QLatin1String(VideoTranscodingViewModel::kCancelledText);
}

// An export or a batch started by the keyboard, which ends or is cancelled:
// the control that started it keeps the focus, and Tab goes on from it
// rather than from the first stop of the screen.
INSTANTIATE_TEST_SUITE_P(
    AfterTheJobEnds, FocusComesBack,
    ::testing::Values(
        Journey{"MovieExported",
                [] {
                    return intoVideoTranscoding() + std::vector<Step>{{"transcodeButton", Qt::Key_Space,
                                                                       "the converted movie saved", savedTo(1)}};
                },
                {"transcodeButton", "backButton", "toggle"}},
        Journey{"MovieExportCancelled",
                [] {
                    return intoVideoTranscoding(kLongMovieFrames) +
                           std::vector<Step>{
                               {"transcodeButton", Qt::Key_Space, "the export card", exportUnderWay},
                               {"exportCancel", Qt::Key_Space, "the export cancelled", exportCancelled},
                           };
                },
                {"transcodeButton", "backButton", "toggle"}},
        Journey{"PhotoExported",
                [] {
                    return intoImageTranscoding() +
                           std::vector<Step>{{"transcodingButton", Qt::Key_Space, "the converted photo saved",
                                              [] { return JourneyLibrary::count() == 1; }}};
                },
                {"transcodingButton", "backButton", "toggle"}},
        Journey{"BatchDone",
                [] {
                    return intoTheBatchList() + std::vector<Step>{{"startButton", Qt::Key_Space, "both movies saved",
                                                                   savedTo(2), {}, 2 * test::kHangMs}};
                },
                {"startButton", "backButton", "taskRow"}},
        Journey{"BatchStopped",
                [] {
                    return intoTheBatchList(kLongMovieFrames) +
                           std::vector<Step>{
                               {"startButton", Qt::Key_Space, "the export card", exportUnderWay},
                               {"exportCancel", Qt::Key_Space, "the stop dialog", onTop("stopButton")},
                               {"stopButton", Qt::Key_Return, "the batch stopped",
                                [] { return gone("exportCancel")() && gone("stopButton")(); }},
                           };
                },
                {"startButton", "backButton", "taskRow"}}),
    journeyName);

// A page opened by a click and left by Escape: the control clicked has the
// focus again, without the ring no key put there, and Tab goes on from it.
class FocusComesBackUnringed : public ::testing::TestWithParam<Journey> {};

TEST_P(FocusComesBackUnringed, ToTheControlAClickOpenedThePageFrom) {
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "the home screen shows";
    ASSERT_TRUE(walk(GetParam().steps()));
    ASSERT_EQ(GetParam().stops.size(), 2);
    const QString opener = GetParam().stops.front();
    ASSERT_TRUE(ready());
    EXPECT_TRUE(JourneyWindow::waitFor([&] { return nameOf(focused()) == opener && onTop(opener.toLatin1().constData())(); }))
        << "the focus is on " << nameOf(focused()).toStdString();
    QQuickItem* item = focused();
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->property("visualFocus").toBool()) << opener.toStdString() << " shows the focus a click gave";
    const QImage unringed = grab();
    JourneyWindow::key(Qt::Key_Tab);
    EXPECT_EQ(nameOf(focused()).toStdString(), GetParam().stops.back().toStdString());
    // Back by the keyboard, it is ringed: the ring is what the first frame
    // lacked.
    JourneyWindow::key(Qt::Key_Backtab);
    ASSERT_EQ(focused(), item);
    EXPECT_TRUE(showsARing(grab(), unringed, sceneRect(item), JourneyWindow::window()->devicePixelRatio()))
        << opener.toStdString() << " showed a ring after the click, or none after Shift+Tab";
}

INSTANTIATE_TEST_SUITE_P(
    AfterThePageGoes, FocusComesBackUnringed,
    ::testing::Values(
        Journey{"SettingsOpenedByTheGear",
                [] {
                    return std::vector<Step>{
                        {"settingsButton", Qt::Key_unknown, "the settings page", onTop("moreCameraSettings")},
                        homeAgainBy(nullptr),
                    };
                },
                {"settingsButton", "captureRow"}},
        Journey{"CameraOpenedByItsRow",
                [] {
                    return std::vector<Step>{
                        {"captureRow", Qt::Key_unknown, "the permission screen", onTop("permissionButton")},
                        {"permissionButton", Qt::Key_unknown, "the camera screen, set up",
                         [] { return onTop("recordButton")() && onTop("cameraBack")(); }},
                        homeAgainBy(nullptr),
                    };
                },
                {"captureRow", "videoRow"}}),
    journeyName);

// Every movie file under `folder`, a half-written one included.
QStringList moviesUnder(const QString& folder) {
    QStringList found;
    QDirIterator files(folder, {QStringLiteral("*.mov"), QStringLiteral("*.mp4")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        found << files.next();
    return found;
}

// What the application wrote: the temporary folder and the home (the
// library's media folder in its pictures); the sources lie beside them.
QStringList moviesWritten() {
    return moviesUnder(QString::fromLocal8Bit(qgetenv("TMPDIR"))) + moviesUnder(JourneyHome::current().path());
}

// An export stopped from the keyboard, as a user without a mouse stops it.
// The card over the screen takes no key pressed before Tab (a blind Space
// stops nothing); Tab rings its Cancel and Space there stops the export;
// Escape stops the next one as the card's Cancel does. Each stop leaves no
// movie, whole or half-written, and the screen says the export was
// cancelled.
TEST(KeyboardConversion, AnExportStopsByItsRingedCancelOrByEscapeAndLeavesNoFile) {
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "the home screen shows";
    ASSERT_TRUE(walk(intoVideoTranscoding(kLongMovieFrames)));
    for (const Qt::Key stop : {Qt::Key_Space, Qt::Key_Escape}) {
        SCOPED_TRACE(std::unique_ptr<char[]>(QTest::toString(stop)).get());
        // The message of the last export gone, nothing lies over the card.
        ASSERT_TRUE(JourneyWindow::waitFor(gone("progressHudText")));
        ASSERT_TRUE(walk({{"transcodeButton", Qt::Key_Return, "the export card over an export under way",
                           exportUnderWay}}));
        ASSERT_TRUE(ready());
        QQuickItem* cancel = JourneyWindow::visibleItem(QStringLiteral("exportCancel"));
        ASSERT_NE(cancel, nullptr);
        const QImage unringed = grab();
        const QString blindFocus = nameOf(focused());
        const double before = exportProgress();
        JourneyWindow::key(Qt::Key_Space);
        // The export goes on (a stopped one reports no more progress) or ends.
        ASSERT_TRUE(JourneyWindow::waitFor([&] { return exportProgress() > before || gone("exportCancel")(); }));
        ASSERT_TRUE(onTop("exportCancel")()) << "Space before Tab stopped the export; the focus was on "
                                             << blindFocus.toStdString();
        if (stop == Qt::Key_Space) {
            QStringList passed;
            ASSERT_TRUE(tabTo(QStringLiteral("exportCancel"), passed)) << passed.join(u' ').toStdString();
            EXPECT_TRUE(showsARing(grab(), unringed, sceneRect(cancel), JourneyWindow::window()->devicePixelRatio()))
                << "Cancel with the focus";
        }
        JourneyWindow::key(stop);
        EXPECT_TRUE(JourneyWindow::waitFor([] {
            return gone("exportCancel")() &&
                   shownText("failureReason") == QLatin1String(VideoTranscodingViewModel::kCancelledText);
        })) << "seen: " << JourneyWindow::shownTexts().join(u'|').toStdString();
        EXPECT_EQ(moviesWritten(), QStringList());
        EXPECT_EQ(JourneyLibrary::count(PhotoMediaType::video), 0u);
    }
}

// The batch from the keyboard: Tab goes in reading order from ‹ past
// Modify(N) and each row's Modify› to Batch Transcoding, and Return there
// starts the batch, which saves every movie.
TEST(KeyboardConversion, BatchTranscodingIsReachedPastEachRowAndStartedByKeys) {
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "the home screen shows";
    ASSERT_TRUE(walk(intoTheBatchList()));
    ASSERT_TRUE(ready());
    QStringList passed;
    ASSERT_TRUE(tabTo(QStringLiteral("backButton"), passed)) << passed.join(u' ').toStdString();
    passed.clear();
    ASSERT_TRUE(tabTo(QStringLiteral("startButton"), passed)) << passed.join(u' ').toStdString();
    EXPECT_EQ(passed, (QStringList{"Batch Modify", "taskRow", "taskRow", "startButton"}));
    ASSERT_TRUE(walk({{"startButton", Qt::Key_Return, "the batch saved",
                       [] { return shownText("progressHudText") == QStringLiteral("Saved To Photo Album"); }}}));
    EXPECT_TRUE(JourneyWindow::waitFor([] { return JourneyLibrary::count(PhotoMediaType::video) == 2; }))
        << JourneyLibrary::count(PhotoMediaType::video);
}

// A batch stopped from the keyboard through its own dialog. Cancel on the
// card asks, with both choices on top and the focus on Cancel, ringed: a
// key pressed blind (Return, Space) closes the dialog and the batch goes on,
// and so does Escape; Escape on the card asks again each time. Tab puts the
// focus on Stop Transcoding, ringed, and Space there stops the batch, which
// leaves no movie.
TEST(KeyboardConversion, ABatchStopsByKeysThroughItsDialogOnlyOnceTabHasReachedStop) {
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "the home screen shows";
    const auto ringedOn = [](const char* name) {
        return [name] {
            QQuickItem* item = focused();
            return onTop("stopCancelButton")() && onTop("stopButton")() && nameOf(item) == QLatin1String(name) &&
                   item->property("visualFocus").toBool();
        };
    };
    const auto closedAndGoingOn = [] { return gone("stopButton")() && exportUnderWay(); };
    ASSERT_TRUE(walk(intoTheBatchList(kLongMovieFrames) +
                     std::vector<Step>{
                         {"startButton", Qt::Key_Space, "the export card over an export under way", exportUnderWay},
                         {"exportCancel", Qt::Key_Space, "the stop dialog, Cancel ringed", ringedOn("stopCancelButton")},
                         {nullptr, Qt::Key_Return, "the dialog closed and the batch going on", closedAndGoingOn},
                         {nullptr, Qt::Key_Escape, "the stop dialog again, Cancel ringed", ringedOn("stopCancelButton")},
                         {nullptr, Qt::Key_Space, "the dialog closed and the batch going on", closedAndGoingOn},
                         {nullptr, Qt::Key_Escape, "the stop dialog again, Cancel ringed", ringedOn("stopCancelButton")},
                         {nullptr, Qt::Key_Escape, "the dialog closed and the batch going on", closedAndGoingOn},
                         {nullptr, Qt::Key_Escape, "the stop dialog again, Cancel ringed", ringedOn("stopCancelButton")},
                         {nullptr, Qt::Key_Tab, "Stop Transcoding ringed", ringedOn("stopButton")},
                         {nullptr, Qt::Key_Space, "the batch stopped",
                          [] { return gone("exportCancel")() && onTop("startButton")(); }},
                     }));
    EXPECT_EQ(moviesWritten(), QStringList());
    EXPECT_EQ(JourneyLibrary::count(PhotoMediaType::video), 0u);
}

// The player of the Video Transcoding screen.
QQuickItem* player() { return JourneyWindow::visibleItem(QStringLiteral("player")); }
SpatialVideoPlayerViewModel* playerModel() {
    QQuickItem* item = player();
    return item ? item->property("model").value<SpatialVideoPlayerViewModel*>() : nullptr;
}
// Where the player's scrubber stands, in seconds; -1 without one.
double scrubberPosition() {
    QQuickItem* scrubber = JourneyWindow::visibleItem(QStringLiteral("scrubber"));
    return scrubber ? scrubber->property("value").toDouble() : -1;
}
// The frame of the movie the player shows: its number, as the synthetic
// camera painted it into the left eye, read back from the window.
int shownFrame() {
    auto* render = qobject_cast<QQuickItem*>(SpatialPlayViewRep::sharedRenderItem());
    if (!render || !render->window())
        return -1;
    const QRectF view = render->mapRectToScene(QRectF(0, 0, render->width(), render->height()));
    // The movie's 4:3 eye fitted into the render view's height, centred.
    const double width = view.height() * 4 / 3;
    const qreal ratio = JourneyWindow::window()->devicePixelRatio();
    const QRect picture((QPointF(view.x() + (view.width() - width) / 2, view.y()) * ratio).toPoint(),
                        (QSizeF(width, view.height()) * ratio).toSize());
    // The picture brought back to the movie's size, nearest pixel.
    const QImage eye = JourneyWindow::window()
                           ->grabWindow()
                           .copy(picture)
                           .scaled(320, 240, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                           .convertToFormat(QImage::Format_RGB32);
    return test::SyntheticStereoCamera::identify(eye.constBits(), eye.width(), eye.height(), size_t(eye.bytesPerLine()))
        .frame;
}

// A movie of twelve seconds: the arrow keys move its scrubber a second a press.
constexpr int kTwelveSecondsOfFrames = 360;

// The player from the keyboard, on a movie longer than ten seconds: five
// Rights pressed in a row and a Left move the scrubber four seconds on, a
// second a press, and the picture with it. Space on the full-screen button
// fills the window with the player at the same place, the same frame shown;
// Escape leaves full screen, still there.
TEST(KeyboardPlayer, EveryArrowPressMovesAStepAndFullScreenKeepsThePlaceUntilEscapeLeavesIt) {
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "the home screen shows";
    ASSERT_TRUE(walk(intoVideoTranscoding(kTwelveSecondsOfFrames)));
    ASSERT_TRUE(ready());
    QStringList passed;
    ASSERT_TRUE(tabTo(QStringLiteral("scrubber"), passed)) << passed.join(u' ').toStdString();
    SpatialVideoPlayerViewModel* model = playerModel();
    ASSERT_NE(model, nullptr);
    SpatialEnginePlayerControlHandler* handler = model->playbackControlHandler();
    ASSERT_TRUE(JourneyWindow::waitFor([&] { return handler->totalDuration() > 10 && shownFrame() == 0; }))
        << "the movie's first frame never shows; frame " << shownFrame();
    ASSERT_EQ(scrubberPosition(), 0);

    for (int press = 0; press < 5; ++press)
        JourneyWindow::key(Qt::Key_Right);
    JourneyWindow::key(Qt::Key_Left);
    constexpr double kPlace = 4;
    constexpr int kFrame = 4 * 30;
    EXPECT_TRUE(JourneyWindow::waitFor([&] { return std::abs(scrubberPosition() - kPlace) < 1e-6; }))
        << "at " << scrubberPosition() << " s after five Rights and a Left";
    EXPECT_TRUE(JourneyWindow::waitFor([&] { return shownFrame() == kFrame; })) << "frame " << shownFrame();

    QQuickWindow* window = JourneyWindow::window();
    const int portraitWidth = window->width();
    // Full screen turns the window to landscape and the picture is drawn
    // again at the new size: the frames the view draws from then on.
    auto* render = SpatialPlayViewRep::sharedRenderItem();
    const int before = render->framesShown();
    ASSERT_TRUE(walk({{"fullScreenButton", Qt::Key_Space, "the player filling the window in landscape", [&] {
                           return model->isFullScreen() && window->width() > window->height() &&
                                  render->framesShown() > before;
                       }}}));
    EXPECT_TRUE(JourneyWindow::waitFor([&] { return shownFrame() == kFrame; })) << "frame " << shownFrame();
    EXPECT_NEAR(scrubberPosition(), kPlace, 1e-6);
    EXPECT_NEAR(handler->seekPosition(), kPlace, 1e-6);

    const int inFullScreen = render->framesShown();
    ASSERT_TRUE(walk({{nullptr, Qt::Key_Escape, "the player back in its screen, in portrait", [&] {
                           return !model->isFullScreen() && window->width() == portraitWidth &&
                                  onTop("transcodeButton")() && render->framesShown() > inFullScreen;
                       }}}));
    EXPECT_TRUE(JourneyWindow::waitFor([&] { return shownFrame() == kFrame; })) << "frame " << shownFrame();
    EXPECT_NEAR(scrubberPosition(), kPlace, 1e-6);
    EXPECT_NEAR(handler->seekPosition(), kPlace, 1e-6);
}

// The photo's full screen is left by Escape as the player's is, and Escape
// there leaves only the full screen, not the Image Transcoding screen.
TEST(KeyboardImage, EscapeLeavesFullScreenAndStaysOnTheScreen) {
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "the home screen shows";
    ASSERT_TRUE(walk(intoImageTranscoding()));
    ASSERT_TRUE(walk({{"fullScreenButton", Qt::Key_Space, "the photo filling the window",
                       [] { return gone("transcodingButton")() && gone("backButton")(); }}}));
    ASSERT_TRUE(walk({{nullptr, Qt::Key_Escape, "the Image Transcoding screen with its Back and its button",
                       [] { return onTop("transcodingButton")() && onTop("backButton")(); }}}));
    // Once out of full screen, Escape goes back to the home as before.
    ASSERT_TRUE(walk({homeAgainBy(nullptr)}));
}

}  // namespace
}  // namespace lumo
