// The pickers as a person sees them, drawn under a display from a real
// library (stereo photos and movies, plain photos and movies made at test
// time); grabs are kept as artefacts.

#include "photos/PhotoLibrary.h"
#include "pickers/LumoFilePicker.h"
#include "pickers/LumoPhotoPicker.h"
#include "support/LibraryHeldElsewhere.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"
#include "ui/support/FakePermissionPlatform.h"
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QQmlExtensionPlugin>
#include <QFocusEvent>
#include <QImage>
#include <QQuickItem>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

// Drives the photo and file pickers through real QML scenes with mouse and key events, then checks
// both what the scene shows and what the picker objects report. A test builds options, a picker
// from them and a screen around the picker, in that order, so that the screen goes first at the
// end. Results that arrive through the event loop are polled for with waitFor. One library of 13
// items is built once and shared by tests that leave it unchanged; tests needing an empty, long,
// held or altered library make their own. The plugin import links in the Lumo.Media module that
// the scenes import.
Q_IMPORT_QML_PLUGIN(Lumo_MediaPlugin)

namespace lumo {
namespace {

using test::LibraryFixture;

// 6 stereo photos, 3 stereo movies, 2 plain photos and 2 plain movies.
class PickerLibrary {
public:
    // A constructor cannot use the ASSERT macros, so problems are gathered in `failure` for the
    // fixture's SetUp to check. When the library does not open, `library` stays null and nothing
    // is added.
    PickerLibrary() {
        PhotoLibrary::Options options;
        options.folder = (directory.path() / "library").string();
        auto opened = PhotoLibrary::open(options);
        if (!opened.ok()) {
            failure = opened.error().description;
            return;
        }
        library = opened.value();
        // Each item gets a day of its own, so no two share a creation date or a source file name:
        // stereo photos take days 1 to 6, stereo movies 7 to 9, then plain photos 10 and 12 and
        // plain movies 11 and 13.
        int day = 1;
        for (int i = 0; i < 6; ++i)
            add(LibraryFixture::StereoHeic, day++);
        for (int i = 0; i < 3; ++i)
            add(LibraryFixture::TwoViewMovie, day++);
        for (int i = 0; i < 2; ++i) {
            add(LibraryFixture::Jpeg, day++);
            add(LibraryFixture::FlatMovie, day++);
        }
    }

    // Declared before `library` and so destroyed after it: this object lets go of the library
    // before the directory that holds its folder goes.
    test::TemporaryDirectory directory;
    std::shared_ptr<PhotoLibrary> library;
    // Empty when every item went in; otherwise the descriptions of what went wrong, one after
    // another.
    std::string failure;

private:
    // Writes one fixture to a source file and has the library create an asset from it. A failure
    // is noted and the constructor goes on with the next item, so one run reports every item that
    // failed.
    void add(LibraryFixture fixture, int day) {
        const bool movie = fixture == LibraryFixture::TwoViewMovie || fixture == LibraryFixture::FlatMovie;
        const std::string source = directory.file("source-" + std::to_string(day) +
                                                  (movie ? ".mov" : fixture == LibraryFixture::Jpeg ? ".jpg" : ".heic"));
        const std::string written = test::writeLibraryFixture(fixture, source);
        if (!written.empty()) {
            failure += written + "; ";
            return;
        }
        AssetCreationRequest request;
        request.resourceType = movie ? AssetResourceType::video : AssetResourceType::photo;
        request.filePath = source;
        request.shouldMoveFile = true;
        // Days since the epoch in milliseconds: day 3 gives 259,200,000. The widening comes before
        // the multiplication, which as int would overflow from day 25 on.
        request.creationDateMs = int64_t(day) * 86'400'000;
        auto identifier = library->createAsset(request);
        if (!identifier.ok())
            failure += identifier.error().description + "; ";
    }
};

// Fixture for every test here: it holds the seeded library, ready-made picker options, and helpers
// that find items in a scene, send keys and read the focus. The helpers look items up by object
// name, so renaming one in the QML makes them miss it.
class PickerScreenTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the 13 media files are written and imported
    // a single time.
    static void SetUpTestSuite() { seeded = new PickerLibrary; }
    static void TearDownTestSuite() {
        delete seeded;
        seeded = nullptr;
    }
    // Runs before each test. A fatal failure here keeps the test body from running, so no test
    // works with a null or half-filled library, and the message is the text gathered while
    // seeding.
    void SetUp() override { ASSERT_EQ(seeded->failure, ""); }

    // Loads a scene with the picker in it but does not present it. The second property,
    // shownPicker, is needed because `picker: picker` inside LibraryPhotoPicker would bind the
    // property to itself. The scene gets a bare pointer, so the picker must outlive the returned
    // screen.
    static std::unique_ptr<test::QmlScreen> show(LumoPhotoPicker& picker) {
        return std::make_unique<test::QmlScreen>(
            "    required property LumoPhotoPicker picker\n"
            "    property LumoPhotoPicker shownPicker: picker\n"
            "    LibraryPhotoPicker { anchors.fill: parent; picker: shownPicker }\n",
            QSize(390, 844), QVariantMap{{QStringLiteral("picker"), QVariant::fromValue(&picker)}},
            "import Lumo.Media\n");
    }

    // The picker over every item of the seeded library.
    static LumoPhotoPicker::Options everyItem() {
        // The tests that use these options expect 9 cells, the 6 stereo photos and 3 stereo
        // movies; the fetch options made for the filter leave the 4 plain items out.
        LumoPhotoPicker::Options options;
        options.library = seeded->library;
        options.matching = PickerFilter::any;
        options.fetchOptions = PickerQuery::makeFetchOptions(PickerFilter::any);
        return options;
    }

    // The picker over the photos of `library`, as they are.
    static LumoPhotoPicker::Options photosOf(std::shared_ptr<PhotoLibrary> library) {
        LumoPhotoPicker::Options options;
        options.library = std::move(library);
        options.matching = PickerFilter::images;
        // Default fetch options rather than those PickerQuery makes, since the photos given here
        // are plain JPEGs and the made ones would leave them out.
        options.fetchOptions = PhotoFetchOptions{};
        return options;
    }

    // The picker over the seeded library that a tap on its screen opens,
    // once library access is asked for and given.
    static LumoPhotoPicker::Options openedByATap() {
        // No filter or fetch options are set, and the picker then shows all 13 items, plain ones
        // included. It goes with show() and not present(), because the tap itself has to do the
        // presenting.
        LumoPhotoPicker::Options options;
        options.library = seeded->library;
        options.needTapGesture = true;
        return options;
    }

    // What Add hands on, kept in `written` (the selection empties after every pick).
    static void keepWhatIsAdded(LumoPhotoPicker& picker, QStringList& written) {
        // `written` is captured by reference and must still exist whenever the picker may emit.
        // The picker is also the context object, so the connection ends with it.
        QObject::connect(&picker, &LumoPhotoPicker::selectedIdentifiersChanged, &picker, [&picker, &written] {
            // The change back to an empty selection signals too; without this check it would wipe
            // what was just kept.
            if (!picker.selectedIdentifiers().isEmpty())
                written = picker.selectedIdentifiers();
        });
    }

    // The picker shown and presented; nullptr (with a failure) when its
    // screen does not load.
    static std::unique_ptr<test::QmlScreen> present(LumoPhotoPicker& picker) {
        // The scene is loaded before the picker is presented, so the tests see the opening as a
        // change in a live scene. ASSERT cannot be used in a function that returns a value, hence
        // ADD_FAILURE and a null that callers must check.
        auto screen = show(picker);
        if (!screen->ok()) {
            ADD_FAILURE() << screen->errors().toStdString();
            return nullptr;
        }
        picker.setPresenting(true);
        return screen;
    }

    // Counts an item only if it and its parents are visible. This says nothing about position: a
    // cell scrolled out of the grid's frame still counts while it exists.
    static QList<QQuickItem*> visible(const test::QmlScreen& screen, const char* name) {
        QList<QQuickItem*> shown;
        for (QQuickItem* item : screen.findAll(QString::fromLatin1(name)))
            if (item->isVisible())
                shown << item;
        return shown;
    }

    static QString text(const test::QmlScreen& screen, const char* name) {
        QQuickItem* item = screen.find(QString::fromLatin1(name));
        // An absent item yields a text no control shows, so a comparison fails with a readable
        // message instead of a null dereference.
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    }

    // Goes by the cell's own index property, because the order in which findAll returns cells need
    // not be the grid's. Gives null when the grid holds no cell for that index, as can happen for
    // one far out of sight.
    static QQuickItem* cell(const test::QmlScreen& screen, int index) {
        for (QQuickItem* item : screen.findAll(QStringLiteral("pickerCell")))
            if (item->property("index").toInt() == index)
                return item;
        return nullptr;
    }

    // A library long enough to scroll: 60 photos of as many colours.
    static std::shared_ptr<PhotoLibrary> sixtyPhotos(const test::TemporaryDirectory& directory) {
        // The library's folder lies in the caller's directory, so the caller must declare that
        // directory before whatever holds the library.
        PhotoLibrary::Options libraryOptions;
        libraryOptions.folder = (directory.path() / "library").string();
        auto opened = PhotoLibrary::open(libraryOptions);
        if (!opened.ok()) {
            ADD_FAILURE() << opened.error().description;
            return nullptr;
        }
        const std::shared_ptr<PhotoLibrary> library = opened.value();
        QImage picture(64, 64, QImage::Format_RGB32);
        for (int i = 0; i < 60; ++i) {
            // 37 and 360 share no factor, so the 60 hues all differ: photo 9 gets 333, photo 10
            // gets 370 % 360 = 10.
            picture.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
            const std::string path = directory.file("photo-" + std::to_string(i) + ".jpg");
            if (!picture.save(QString::fromStdString(path), "JPEG")) {
                ADD_FAILURE() << "cannot write " << path;
                return nullptr;
            }
            AssetCreationRequest request;
            request.resourceType = AssetResourceType::photo;
            request.filePath = path;
            request.shouldMoveFile = true;
            // Photo 0 falls on day 1 and photo 59 on day 60. The cast matters here: from the 25th
            // day on the product no longer fits a 32-bit int.
            request.creationDateMs = int64_t(i + 1) * 86'400'000;
            if (auto made = library->createAsset(request); !made.ok()) {
                ADD_FAILURE() << made.error().description;
                return nullptr;
            }
        }
        return library;
    }

    // The screen's window holds the keyboard, and what changed is laid out.
    // The tests beside this one show windows on the same display and take
    // its keyboard in turn; a request of ours the display answers late (or
    // drops, as one older than another client's) is stood in for by the
    // focus event the window would have had, so that its focused control
    // takes the keys.
    static void activate(const test::QmlScreen& screen) {
        QQuickWindow* window = screen.window();
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window, 2000)) {
            QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
            QCoreApplication::sendEvent(window, &focusIn);
        }
        EXPECT_NE(window->activeFocusItem(), nullptr) << "the window takes no keys";
        // Pending layout is finished before the caller reads positions or focus; kHangMs only
        // bounds the wait.
        QQuickTest::qWaitForPolish(window, test::kHangMs);
    }

    // Takes the keyboard again before every key, since another window may have taken it since the
    // last one. It does not wait for layout afterwards; focusName and ringOnFocusOnly do that
    // through activate.
    static void press(const test::QmlScreen& screen, Qt::Key key) {
        activate(screen);
        QTest::keyClick(screen.window(), key);
    }

    // May give null when nothing holds the focus, so callers check before using it.
    static QQuickItem* focused(const test::QmlScreen& screen) {
        activate(screen);
        return screen.window()->activeFocusItem();
    }

    // The name of what has the focus, with its index for a cell ("pickerCell/4").
    static QString focusName(const test::QmlScreen& screen) {
        // Returns text even without a focused item, so that a failed comparison names where the
        // focus really was.
        QQuickItem* item = focused(screen);
        if (!item)
            return QStringLiteral("nothing");
        return item->objectName() == QStringLiteral("pickerCell")
                   ? QStringLiteral("pickerCell/%1").arg(item->property("index").toInt())
                   : item->objectName();
    }

    // Whether a ring shows on what has the focus, and on nothing else.
    static bool ringOnFocusOnly(const test::QmlScreen& screen) {
        // Walks every ring in the scene instead of only the focused item's, so a ring left behind
        // on an earlier control is caught: two visible rings make this false even if one is in the
        // right place. The ring must be a direct child of the focused item to count.
        QQuickItem* item = focused(screen);
        int shown = 0;
        bool onFocus = false;
        for (QQuickItem* ring : screen.findAll(QStringLiteral("focusRing"))) {
            if (!ring->isVisible())
                continue;
            ++shown;
            onFocus = onFocus || ring->parentItem() == item;
        }
        return shown == 1 && onFocus;
    }

    // Shared by the whole suite. Tests count its items (9 or 13 cells), so one that adds or
    // removes media must use a library of its own.
    static PickerLibrary* seeded;
};

PickerLibrary* PickerScreenTest::seeded = nullptr;

// Follows one pick from start to end: cells and thumbnails appear, two taps and one drag choose
// six items, and Add hands them on and closes the picker.
TEST_F(PickerScreenTest, SpatialAlbumShowsItsCellsAndPicksByTapAndDrag) {
    LumoPhotoPicker::Options options = everyItem();
    options.title = QStringLiteral("Spatial Photo");
    LumoPhotoPicker picker(options);
    QStringList written;
    keepWhatIsAdded(picker, written);
    auto screen = present(picker);
    ASSERT_NE(screen, nullptr);

    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return visible(*screen, "pickerCell").size() == 9; }));
    ASSERT_TRUE(test::QmlScreen::waitFor(
        [&] {
            for (QQuickItem* thumbnail : visible(*screen, "pickerThumbnail"))
                if (thumbnail->property("status").toInt() != 1)  // Image.Ready
                    return false;
            // The count is checked again because the loop above passes when no thumbnail exists
            // yet.
            return visible(*screen, "pickerThumbnail").size() == 9;
        }));
    const QList<QQuickItem*> badges = visible(*screen, "pickerDuration");
    // Only the three movies carry a duration, which must hold a colon as in minutes and seconds.
    ASSERT_EQ(badges.size(), 3);
    for (QQuickItem* badge : badges)
        EXPECT_TRUE(badge->property("text").toString().contains(QLatin1Char(':')));
    EXPECT_EQ(text(*screen, "pickerAdd"), QStringLiteral("Add(0)"));
    EXPECT_EQ(text(*screen, "pickerTitle"), QStringLiteral("Spatial Photo"));
    // The match minds case, so a label reading "Deselect All" would not pass.
    EXPECT_EQ(text(*screen, "pickerSelectAll").contains(QStringLiteral("Select All")), true);

    // Thumbnails are pictures, not the grey placeholder.
    QImage shot = screen->grab(QStringLiteral("spatial-album-both"));
    const QRect firstCell = test::QmlScreen::sceneRect(cell(*screen, 0)).toRect();
    // The colour is the placeholder's grey. A loaded picture may contain some of it, so the cell
    // only has to be less than half grey.
    EXPECT_LT(test::countPixels(shot, firstCell, QColor(0x8E, 0x8E, 0x93)), firstCell.width() * firstCell.height() / 2);

    screen->click(cell(*screen, 0));
    screen->click(cell(*screen, 1));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return text(*screen, "pickerAdd") == QStringLiteral("Add(2)"); }));

    // A drag from cell 3 to cell 6 (four cells).
    const QPointF from = test::QmlScreen::sceneRect(cell(*screen, 3)).center();
    // In the three-column grid cell 6 lies right under cell 3, so the pointer crosses only those
    // two. Cells 4 and 5 must be picked as well: a drag takes the range of indexes between its
    // ends, not just the cells it touches.
    const QPointF to = test::QmlScreen::sceneRect(cell(*screen, 6)).center();
    QTest::mousePress(screen->window(), Qt::LeftButton, {}, from.toPoint());
    // Moves in ten small steps with a pause each, so the scene sees a drag in progress and not one
    // jump.
    for (int step = 1; step <= 10; ++step) {
        const QPointF at = from + (to - from) * (step / 10.0);
        QTest::mouseMove(screen->window(), at.toPoint(), 5);
    }
    QTest::mouseRelease(screen->window(), Qt::LeftButton, {}, to.toPoint(), 5);
    // Two tapped plus four dragged make six; cell 2 and cells 7 and 8 stay unchosen.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return text(*screen, "pickerAdd") == QStringLiteral("Add(6)"); }))
        << text(*screen, "pickerAdd").toStdString();
    EXPECT_EQ(visible(*screen, "pickerCheckmark").size(), 6);
    screen->grab(QStringLiteral("spatial-album-six-selected"));

    screen->click(screen->find(QStringLiteral("pickerAdd")));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return written.size() == 6; }));
    EXPECT_FALSE(picker.isPresenting());
}

// A library long enough to scroll: its scroll bar takes a drag of its own,
// which moves the grid and picks nothing.
TEST_F(PickerScreenTest, TheScrollBarScrollsTheGridAndPicksNothing) {
    // Comes first so that it outlives the library, the picker and the screen, which all work on
    // files in it.
    test::TemporaryDirectory directory;
    const std::shared_ptr<PhotoLibrary> library = sixtyPhotos(directory);
    ASSERT_NE(library, nullptr);
    LumoPhotoPicker::Options options = photosOf(library);
    options.title = QStringLiteral("Photos");
    LumoPhotoPicker picker(options);
    auto screen = present(picker);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !visible(*screen, "pickerCell").isEmpty(); }));

    QQuickItem* grid = screen->find(QStringLiteral("pickerGrid"));
    QQuickItem* bar = screen->find(QStringLiteral("pickerScrollBar"));
    ASSERT_TRUE(grid && bar);
    // Makes sure there is enough to scroll: 60 photos in three columns are 20 rows, which must be
    // more than twice the height of the grid.
    ASSERT_GT(grid->property("contentHeight").toReal(), grid->height() * 2);
    const QRectF barFrame = test::QmlScreen::sceneRect(bar);
    ASSERT_GT(barFrame.width(), 0);
    // The screen is 390 wide; the half pixel allows for rounding in the scene coordinates.
    EXPECT_LE(barFrame.right(), 390.5) << "the bar lies inside the screen";
    // Press on the handle at the top of the bar and drag it down.
    const QPoint from(int(barFrame.center().x()), int(barFrame.top()) + 10);
    const QPoint to(from.x(), from.y() + 300);
    QTest::mousePress(screen->window(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(screen->window(), from + (to - from) * step / 10, 5);
    QTest::mouseRelease(screen->window(), Qt::LeftButton, {}, to, 5);
    // The origin of a Flickable's content can move, so the distance scrolled is contentY less
    // originY and not contentY alone.
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return grid->property("contentY").toReal() - grid->property("originY").toReal() > 200; }))
        << grid->property("contentY").toReal();
    // The same gesture over the cells would select a range, so a count of zero shows that the bar
    // kept the drag to itself.
    EXPECT_EQ(text(*screen, "pickerAdd"), QStringLiteral("Add(0)"));
    EXPECT_TRUE(visible(*screen, "pickerCheckmark").isEmpty());
    screen->grab(QStringLiteral("picker-scrolled-by-its-bar"));
}

// A movie deleted by hand while the application runs: its row stays in the
// index until the next start, but the picker shows what is there when it
// opens, not an empty tile with a duration for a file that is gone.
TEST_F(PickerScreenTest, AFileDeletedByHandIsLeftOutTheNextTimeThePickerOpens) {
    test::TemporaryDirectory directory;
    PhotoLibrary::Options libraryOptions;
    libraryOptions.folder = (directory.path() / "library").string();
    auto opened = PhotoLibrary::open(libraryOptions);
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    const std::shared_ptr<PhotoLibrary> library = opened.value();
    for (int day = 1; day <= 2; ++day) {
        const std::string source = directory.file("movie-" + std::to_string(day) + ".mov");
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::FlatMovie, source), "");
        AssetCreationRequest request;
        request.resourceType = AssetResourceType::video;
        request.filePath = source;
        request.shouldMoveFile = true;
        request.creationDateMs = int64_t(day) * 86'400'000;
        ASSERT_TRUE(library->createAsset(request).ok());
    }
    // Fetched before the deletion, as the paths and identifiers of both movies are needed
    // afterwards.
    const auto rows = library->fetchAssets(PhotoFetchOptions{});
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value().size(), 2u);
    LumoPhotoPicker::Options options;
    options.library = library;
    options.matching = PickerFilter::videos;
    // Plain fetch options, because these are flat movies and the picker's own query for videos
    // asks for spatial ones.
    options.fetchOptions = PhotoFetchOptions{};
    LumoPhotoPicker picker(options);
    auto screen = present(picker);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return visible(*screen, "pickerCell").size() == 2; }));
    picker.setPresenting(false);
    // The old cells must be gone first; otherwise the wait after reopening would be met at once by
    // the two cells of the earlier showing.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return visible(*screen, "pickerCell").isEmpty(); }));

    // Both references point into `rows`, which has to stay alive and unchanged while they are
    // used.
    const PhotoAssetRecord& gone = rows.value()[0];
    const PhotoAssetRecord& kept = rows.value()[1];
    // Goes straight to the file system, so the library is not told. remove gives false for a path
    // that does not exist, so this also proves that the file was there.
    ASSERT_TRUE(std::filesystem::remove(gone.path));
    picker.setPresenting(true);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !visible(*screen, "pickerCell").isEmpty(); }));
    EXPECT_EQ(visible(*screen, "pickerCell").size(), 1);
    EXPECT_EQ(visible(*screen, "pickerDuration").size(), 1);
    ASSERT_NE(picker.grid(), nullptr);
    // The missing movie is gone from the grid's own list too, not merely hidden in the scene, and
    // the one left is the movie whose file still exists.
    ASSERT_EQ(picker.grid()->assets().size(), 1u);
    EXPECT_EQ(picker.grid()->assets()[0].localIdentifier, kept.localIdentifier);
    EXPECT_EQ(library->fetchAssets(PhotoFetchOptions{}).value().size(), 2u) << "the index is left as it is";
    screen->click(cell(*screen, 0));
    // Had the missing movie still counted, one click would leave something to select and the label
    // would not change.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return text(*screen, "pickerSelectAll").contains(QStringLiteral("Deselect All")); }))
        << "the one movie there is all there is to select";
}

// A freshly opened library without items: the text names the kind of media that the filter asks
// for, select-all is hidden, and Add is shown but disabled.
TEST_F(PickerScreenTest, EmptyAlbumShowsItsText) {
    test::TemporaryDirectory directory;
    PhotoLibrary::Options libraryOptions;
    libraryOptions.folder = (directory.path() / "empty").string();
    auto empty = PhotoLibrary::open(libraryOptions);
    ASSERT_TRUE(empty.ok());
    LumoPhotoPicker::Options options;
    options.library = empty.value();
    options.matching = PickerFilter::videos;
    options.fetchOptions = PickerQuery::makeFetchOptions(PickerFilter::videos);
    LumoPhotoPicker picker(options);
    auto screen = present(picker);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !visible(*screen, "pickerEmptyText").isEmpty(); }));
    EXPECT_EQ(text(*screen, "pickerEmptyText"), QStringLiteral("No Spatial Videos"));
    EXPECT_TRUE(visible(*screen, "pickerSelectAll").isEmpty());
    EXPECT_EQ(text(*screen, "pickerAdd"), QStringLiteral("Add(0)"));
    EXPECT_FALSE(screen->find(QStringLiteral("pickerAdd"))->isEnabled());
    screen->grab(QStringLiteral("spatial-album-empty"));
}

// The process's library held by another copy of the application: the
// picker shows at once and says that another window has the library open;
// its Cancel closes it.
TEST_F(PickerScreenTest, ALibraryHeldByAnotherCopyIsSaidInThePicker) {
    test::TemporaryDirectory directory;
    PhotoLibrary::Options libraryOptions;
    libraryOptions.folder = (directory.path() / "held").string();
    // The folder has to exist before the other holder can take it; no library has been opened
    // there yet.
    std::filesystem::create_directories(libraryOptions.folder);
    // Holds the library until the end of the test, so the picker cannot get it at any point in
    // between.
    const test::LibraryHeldElsewhere other(libraryOptions.folder);
    ASSERT_TRUE(other.holding());
    // The picker below is given no library, so it turns to the process's shared one, which these
    // options point at the held folder.
    PhotoLibrary::setSharedOptions(libraryOptions);
    LumoPhotoPicker::Options options;
    options.matching = PickerFilter::images;
    LumoPhotoPicker picker(options);
    auto screen = present(picker);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !visible(*screen, "pickerLibraryProblem").isEmpty(); }));
    const QString said = text(*screen, "pickerLibraryProblem");
    // Said as the window says it: plainly, with no path or process.
    EXPECT_EQ(said, QStringLiteral("Another window of Lumo Stereo Shooter has the photo library open. It opens here "
                                   "once that window is closed."));
    // The problem replaces the other states: the picker must not also claim to be empty or still
    // opening.
    EXPECT_TRUE(visible(*screen, "pickerEmptyState").isEmpty());
    EXPECT_TRUE(visible(*screen, "pickerOpening").isEmpty());
    screen->grab(QStringLiteral("library-picker-held-elsewhere"));
    screen->click(screen->find(QStringLiteral("pickerCancel")));
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return !picker.isPresenting(); }));
    // The shared options belong to the whole process, so they are set back to defaults for the
    // tests that follow.
    PhotoLibrary::setSharedOptions({});
}

TEST_F(PickerScreenTest, RefusedAccessShowsTheAlertAndGoToSettingsOpensTheSettingsPage) {
    // Declared before the picker, so the fake platform stays in place for as long as the picker
    // may ask it about access.
    test::ScopedFakePlatform platform;
    platform->photoLibraryState = PermissionPlatform::deniedState;
    LumoPhotoPicker picker(openedByATap());
    // Shown without being presented: whether the picker opens is up to the tap and the access
    // state.
    auto screen = show(picker);
    ASSERT_TRUE(screen->ok()) << screen->errors().toStdString();
    // The middle of the 390 by 844 screen, which the tap area fills.
    QTest::mouseClick(screen->window(), Qt::LeftButton, {}, QPoint(195, 422));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !visible(*screen, "pickerAccessAlert").isEmpty(); }));
    EXPECT_EQ(text(*screen, "pickerAccessAlertTitle"), QStringLiteral("Photo Library Access Denied"));
    EXPECT_FALSE(picker.isPresenting());
    screen->grab(QStringLiteral("library-picker-access-denied"));
    screen->click(screen->find(QStringLiteral("pickerGoToSettings")));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return platform->settingsPageOpenings == 1; }));
    // Going to the settings also closes the alert, which leaves the screen free for the second tap
    // below.
    EXPECT_FALSE(picker.showAlert());

    // Granted: the same tap opens the library picker over every item.
    platform->photoLibraryState = PermissionPlatform::authorizedState;
    QTest::mouseClick(screen->window(), Qt::LeftButton, {}, QPoint(195, 422));
    // 6 stereo photos, 3 stereo movies, 2 plain photos and 2 plain movies make 13.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return visible(*screen, "pickerCell").size() == 13; }));
    // Every thumbnail request answered before the scene goes: a request still
    // running when the engine is torn down is never given back.
    EXPECT_TRUE(test::QmlScreen::waitFor(
        [&] {
            // Looser than a check for Image.Ready: a thumbnail that failed has been answered too,
            // and only a running request matters here.
            for (QQuickItem* thumbnail : visible(*screen, "pickerThumbnail"))
                if (thumbnail->property("status").toInt() == 2)  // Image.Loading
                    return false;
            return true;
        }));
}

// The grid by keys alone: Tab goes from Cancel to the grid (Add waits for a
// choice), the arrows move the ring from cell to cell, Space chooses or
// unchooses the ringed cell, and Return presses Add.
TEST_F(PickerScreenTest, TheKeysChooseCellsAndAddThem) {
    LumoPhotoPicker picker(everyItem());
    QStringList written;
    keepWhatIsAdded(picker, written);
    auto screen = present(picker);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return visible(*screen, "pickerCell").size() == 9; }));
    activate(*screen);
    EXPECT_TRUE(visible(*screen, "focusRing").isEmpty()) << "no ring before the first Tab";

    press(*screen, Qt::Key_Tab);
    EXPECT_EQ(focusName(*screen), QStringLiteral("pickerCancel"));
    EXPECT_TRUE(ringOnFocusOnly(*screen));
    press(*screen, Qt::Key_Tab);
    ASSERT_EQ(focusName(*screen), QStringLiteral("pickerCell/0")) << "Add(0) takes no focus";
    EXPECT_TRUE(ringOnFocusOnly(*screen));
    screen->grab(QStringLiteral("picker-keys-ring-on-first-cell"));

    // Three columns: Right, Down, Left and Up walk the grid.
    const struct {
        Qt::Key key;
        int cell;
    } moves[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 4}, {Qt::Key_Right, 5}, {Qt::Key_Left, 4}, {Qt::Key_Up, 1}};
    for (const auto& move : moves) {
        press(*screen, move.key);
        EXPECT_EQ(focusName(*screen), QStringLiteral("pickerCell/%1").arg(move.cell)) << QTest::toString(move.key);
        EXPECT_TRUE(ringOnFocusOnly(*screen));
    }
    // The walk ended on cell 1, so this chooses cell 1; Down then leads to cell 4, which the next
    // Space chooses and the one after lets go again. Cell 1 alone remains chosen.
    press(*screen, Qt::Key_Space);
    press(*screen, Qt::Key_Down);
    press(*screen, Qt::Key_Space);
    EXPECT_EQ(text(*screen, "pickerAdd"), QStringLiteral("Add(2)"));
    EXPECT_EQ(visible(*screen, "pickerCheckmark").size(), 2);
    press(*screen, Qt::Key_Space);
    EXPECT_EQ(text(*screen, "pickerAdd"), QStringLiteral("Add(1)")) << "Space again unchooses";
    screen->grab(QStringLiteral("picker-keys-one-chosen"));

    // Read before Return, which closes the picker.
    const QString chosen = QString::fromStdString(picker.grid()->assets()[1].localIdentifier);
    // The focus is still on cell 4, which is not chosen: Return in the grid adds the selection and
    // not the ringed cell.
    press(*screen, Qt::Key_Return);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !written.isEmpty(); }));
    EXPECT_EQ(written, QStringList{chosen});
    EXPECT_FALSE(picker.isPresenting());
}

// Tab's other stops: Add once something is chosen, select-all, and Cancel;
// each pressed by Space or Return.
TEST_F(PickerScreenTest, AddSelectAllAndCancelArePressedByKeys) {
    LumoPhotoPicker picker(everyItem());
    auto screen = present(picker);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return visible(*screen, "pickerCell").size() == 9; }));
    activate(*screen);

    press(*screen, Qt::Key_Tab);
    press(*screen, Qt::Key_Tab);
    ASSERT_EQ(focusName(*screen), QStringLiteral("pickerCell/0"));
    // The whole grid is a single Tab stop: from cell 0 the focus leaves for select-all instead of
    // going on to cell 1.
    press(*screen, Qt::Key_Tab);
    ASSERT_EQ(focusName(*screen), QStringLiteral("pickerSelectAll"));
    EXPECT_TRUE(ringOnFocusOnly(*screen));
    press(*screen, Qt::Key_Space);
    EXPECT_EQ(text(*screen, "pickerAdd"), QStringLiteral("Add(9)"));
    press(*screen, Qt::Key_Return);
    EXPECT_EQ(text(*screen, "pickerAdd"), QStringLiteral("Add(0)")) << "Return unselects all again";
    // Chooses everything once more so that Add is enabled and takes part in the walk back.
    press(*screen, Qt::Key_Space);
    screen->grab(QStringLiteral("picker-keys-select-all"));

    // From select-all round to Cancel and Add, now that Add takes it.
    press(*screen, Qt::Key_Backtab);
    // The first step back from select-all lands in the grid, the second on Add, which the earlier
    // walk passed over while nothing was chosen.
    press(*screen, Qt::Key_Backtab);
    EXPECT_EQ(focusName(*screen), QStringLiteral("pickerAdd"));
    EXPECT_TRUE(ringOnFocusOnly(*screen));
    press(*screen, Qt::Key_Backtab);
    ASSERT_EQ(focusName(*screen), QStringLiteral("pickerCancel"));
    press(*screen, Qt::Key_Space);
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return !picker.isPresenting(); })) << "Space on Cancel closes the picker";
}

// A grid longer than the screen scrolls to keep the ringed cell in sight,
// down to the last row and back up.
TEST_F(PickerScreenTest, ALongGridKeepsTheRingedCellInSight) {
    test::TemporaryDirectory directory;
    const std::shared_ptr<PhotoLibrary> library = sixtyPhotos(directory);
    ASSERT_NE(library, nullptr);
    LumoPhotoPicker picker(photosOf(library));
    auto screen = present(picker);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !visible(*screen, "pickerCell").isEmpty(); }));
    activate(*screen);
    QQuickItem* grid = screen->find(QStringLiteral("pickerGrid"));
    ASSERT_NE(grid, nullptr);
    // Taken once, since the grid's frame stays put while its content scrolls beneath it.
    const QRectF sight = test::QmlScreen::sceneRect(grid);
    // Waits for the layout, then asks whether the focused cell lies wholly between the top and
    // bottom of the grid, give or take half a pixel. Without a focused item the frame is invalid
    // and the answer is false.
    const auto inSight = [&] {
        QQuickTest::qWaitForPolish(screen->window(), test::kHangMs);
        QQuickItem* cell = focused(*screen);
        const QRectF frame = cell ? test::QmlScreen::sceneRect(cell) : QRectF();
        return frame.isValid() && frame.top() >= sight.top() - 0.5 && frame.bottom() <= sight.bottom() + 0.5;
    };

    press(*screen, Qt::Key_Tab);
    press(*screen, Qt::Key_Tab);
    ASSERT_EQ(focusName(*screen), QStringLiteral("pickerCell/0"));
    // 60 photos in three columns are rows 0 to 19. Down stays in the first column, so row 1 is
    // cell 3 and row 19 is cell 57.
    for (int row = 1; row < 20; ++row) {
        press(*screen, Qt::Key_Down);
        ASSERT_EQ(focusName(*screen), QStringLiteral("pickerCell/%1").arg(row * 3));
        EXPECT_TRUE(inSight()) << "row " << row;
    }
    // More than a full grid height must have gone by, so the last row was reached by scrolling and
    // did not fit from the start.
    EXPECT_GT(grid->property("contentY").toReal() - grid->property("originY").toReal(), sight.height())
        << "the grid scrolled down";
    screen->grab(QStringLiteral("picker-keys-last-row"));
    // Starts at 18 because the focus is already on row 19, and ends on cell 0.
    for (int row = 18; row >= 0; --row) {
        press(*screen, Qt::Key_Up);
        ASSERT_EQ(focusName(*screen), QStringLiteral("pickerCell/%1").arg(row * 3));
        EXPECT_TRUE(inSight()) << "row " << row;
    }
}

// The access alert by keys: Tab goes between "Go to Settings" and Cancel,
// each ringed; Return on Cancel closes the alert and opens nothing, Space
// on "Go to Settings" opens the settings page.
TEST_F(PickerScreenTest, TheAccessAlertsButtonsArePressedByKeys) {
    test::ScopedFakePlatform platform;
    platform->photoLibraryState = PermissionPlatform::deniedState;
    LumoPhotoPicker picker(openedByATap());
    auto screen = show(picker);
    ASSERT_TRUE(screen->ok()) << screen->errors().toStdString();
    activate(*screen);
    // Two rounds, one for each button. Pressing either closes the alert, so every round opens it
    // anew with a tap.
    for (const char* button : {"pickerAlertCancel", "pickerGoToSettings"}) {
        QTest::mouseClick(screen->window(), Qt::LeftButton, {}, QPoint(195, 422));
        ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !visible(*screen, "pickerAccessAlert").isEmpty(); }));
        // Holds in the second round as well, although keys were used in the first: an alert opened
        // by the mouse starts without a ring.
        EXPECT_TRUE(visible(*screen, "focusRing").isEmpty()) << "no ring before the first Tab";
        press(*screen, Qt::Key_Tab);
        EXPECT_EQ(focusName(*screen), QStringLiteral("pickerGoToSettings"));
        EXPECT_TRUE(ringOnFocusOnly(*screen));
        press(*screen, Qt::Key_Tab);
        EXPECT_EQ(focusName(*screen), QStringLiteral("pickerAlertCancel"));
        EXPECT_TRUE(ringOnFocusOnly(*screen));
        screen->grab(QStringLiteral("library-picker-access-denied-keys"));
        // The two Tabs above end on Cancel, so the settings round has to step back once.
        if (QLatin1String(button) == QLatin1String("pickerGoToSettings"))
            press(*screen, Qt::Key_Backtab);
        ASSERT_EQ(focusName(*screen), QString::fromLatin1(button));
        press(*screen, button == std::string("pickerAlertCancel") ? Qt::Key_Return : Qt::Key_Space);
        ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !picker.showAlert(); })) << button;
    }
    // Counted over both rounds, so a page opened by Cancel would make it 2.
    EXPECT_EQ(platform->settingsPageOpenings, 1) << "Cancel opened nothing, Go to Settings the settings page";
}

// Taps the file picker open, checks the dialog it offers, then passes chosen files to the picker
// directly instead of working the dialog itself.
TEST_F(PickerScreenTest, FilePickerOpensItsDialogAndReportsTheChosenMoviesInOrder) {
    test::TemporaryDirectory directory;
    QList<QUrl> urls;
    // Deliberately out of alphabetical order, so that a list sorted on the way would not match.
    for (const char* name : {"b.mov", "a.mov", "c.mov"}) {
        const std::string path = directory.file(name);
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::FlatMovie, path), "");
        urls << QUrl::fromLocalFile(QString::fromStdString(path));
    }
    // The mutex, the list and the counter are captured by reference in the callback, so they are
    // declared before the picker and outlive it. The lock keeps the test correct whichever thread
    // the callback runs on.
    std::mutex mutex;
    std::vector<QUrl> reported;
    std::atomic<int> calls{0};
    LumoFilePicker picker({PickerContentType::movie}, {}, [&](const LumoFilePicker::Models& models) {
        std::lock_guard lock(mutex);
        for (const auto& model : models)
            reported.push_back(model->fileURL().value_or(QUrl()));
        // Raised only after the list is filled and with the lock still held, so whoever sees 1 and
        // then takes the lock finds the complete list.
        ++calls;
    });
    test::QmlScreen screen(
        "    required property LumoFilePicker picker\n"
        "    property LumoFilePicker shownPicker: picker\n"
        "    FilePicker { objectName: \"filePicker\"; anchors.fill: parent; picker: shownPicker }\n",
        QSize(390, 844), QVariantMap{{QStringLiteral("picker"), QVariant::fromValue(&picker)}}, "import Lumo.Media\n");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    QTest::mouseClick(screen.window(), Qt::LeftButton, {}, QPoint(195, 422));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return picker.isPresentingPicker(); }));
    // The dialog is reached through a property of the QML element, found by the object name given
    // in the scene above.
    QObject* dialog = screen.find(QStringLiteral("filePicker"))->property("dialog").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{QStringLiteral("Movies (*.mov *.mp4 *.m4v)")});
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return dialog->property("visible").toBool(); }));
    screen.grab(QStringLiteral("file-picker-open"));

    // The dialog's outcome, as its accept hands it on.
    QMetaObject::invokeMethod(&picker, "filesChosen", Q_ARG(QList<QUrl>, urls));
    // Waits without the lock, since the callback needs it to finish; it is taken only afterwards,
    // to read the list.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return calls.load() == 1; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(reported, std::vector<QUrl>(urls.begin(), urls.end()));
    // Handing over the files also ends the presenting state.
    EXPECT_FALSE(picker.isPresentingPicker());
}

}  // namespace
}  // namespace lumo
