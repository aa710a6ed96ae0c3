/*
 * Drives the batch page as a user would, with clicks, keys and a swipe, and compares what the
 * window shows with the list model, the navigation path, the progress message and the photo
 * library behind it. A test creates its sources, calls show() to build the page over m_list and
 * then waits for conditions, since import, conversion and animations end in their own time.
 * StoppedRun and RunOutcome run parameterised cases on the same fixture. ProgressHud and
 * NavigationModel are shared by the whole process, so the fixture resets both before and after a
 * test.
 */
#include "batch/ProgressHud.h"
#include "batch/TranscodingListViewModel.h"
#include "saving/PhotoLibraryStorage.h"
#include "navigation/NavigationModel.h"
#include "photos/PhotoLibrary.h"
#include "screens/CircleProgressState.h"
#include "screens/TranscodingListScreenModel.h"
#include "support/library/SmallStereoSources.h"
#include "support/TemporaryDirectory.h"
#include "transcoding/conversion/ConversionHold.h"
#include "transcoding/support/BatchLibrary.h"
#include "transcoding/support/FrameWait.h"
#include "ui/support/QmlScreen.h"
#include "vocabulary/Localized.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace lumo {
namespace {

using Kind = TranscodingInfoProtocol::Kind;

QStringList statuses(const TranscodingListViewModel& model) { return test::BatchLibrary::statuses(model); }

// The three colour tests exclude each other, so no pixel is counted twice: blue needs more blue
// than the other two allow, and red more red. A grey, black or white pixel passes none of them, as
// its channels are equal and no test accepts equal values.
bool blue(QColor c) { return c.blue() > 80 && c.red() < 60 && c.green() < 60; }
bool green(QColor c) { return c.green() > 50 && c.red() < 40 && c.blue() < 40; }
bool red(QColor c) { return c.red() > 90 && c.green() < 50 && c.blue() < 50; }

// Counts the accepted pixels of the part of rect that lies inside the image; pixelColor must not
// be asked for a point outside it. QRect's right() and bottom() are the last column and row that
// belong to it, hence the <= in both loops. An empty overlap gives 0.
int count(const QImage& image, const QRect& rect, const std::function<bool(QColor)>& accept) {
    int n = 0;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += accept(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// The batch page in a window over a real list model, the engine and a
// temporary photo library; the sources are small half side-by-side movies.
class TranscodingListViewScreenTest : public ::testing::Test {
protected:
    // The sources are made once for a suite and copied by its tests. StoppedRun and RunOutcome are
    // suites of their own and inherit this pair, so they make and delete their own set in turn.
    static void SetUpTestSuite() { s_sources = new test::SmallStereoSources(4); }
    static void TearDownTestSuite() {
        delete s_sources;
        s_sources = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so missing sources are
        // reported here once and not as a series of odd failures later.
        ASSERT_EQ(s_sources->error(), "");
        ProgressHud::shared().dismiss();
        // Keeps an end message up until a test has read it; with a short duration it could be gone
        // between the end of the run and the check.
        ProgressHud::shared().setMessageDuration(600'000);
        // The page under test is the only entry, so the depth is 1 until a test opens another page
        // or sets a path of its own.
        NavigationModel::shared().setPath({ViewPage::batchVideoTranscoding(std::nullopt, std::nullopt)});
        m_list = std::make_unique<TranscodingListViewModel>(Kind::Video, true, ConversionServices::shared(),
                                                            m_batch.temporaryDirectory());
    }
    void TearDown() override {
        // The page holds a plain pointer to the list model, so the window has to go before the
        // list does.
        m_screen.reset();
        m_list.reset();
        NavigationModel::shared().setPath({});
        ProgressHud::shared().dismiss();
        // Takes the override back, so that it does not reach tests that run later in the same
        // process.
        ProgressHud::shared().setMessageDuration(std::nullopt);
    }
    void openLibrary(PhotoAuthorizationStatus status, bool readOnly = false) {
        m_batch.openLibrary(status, readOnly);
    }
    // Each URL names a separate copy in the batch's folder, so count rows never share a file. With
    // photos set, copyInto is given false and the copies are photos instead of movies.
    QVariantList files(int count, bool photos = false) {
        QVariantList urls;
        for (int i = 0; i < count; ++i)
            urls.append(
                QUrl::fromLocalFile(QString::fromStdString(s_sources->copyInto(m_batch.folder(), !photos))));
        return urls;
    }
    // Puts count new originals into the temporary library and returns their identifiers. A test
    // can use these to tell the originals from the outputs that a run adds to the same library.
    QStringList libraryItems(int count) {
        QStringList identifiers;
        for (int i = 0; i < count; ++i)
            identifiers.append(QString::fromStdString(
                s_sources->addToLibrary(*m_batch.library(), m_batch.folder(), true, 1'700'000'000'000)));
        return identifiers;
    }
    // Shows the page with these inputs and waits for its import.
    void show(const QVariant& fileURLs, const QVariant& identifiers, int expectedRows, bool isVideo = true) {
        // The page is bound to the object m_list holds at this moment. A test that wants another
        // list, for a held conversion or for photos, has to replace m_list before it calls this.
        m_screen = std::make_unique<test::QmlScreen>(R"(
    required property var batch
    required property var fileURLs
    required property var identifiers
    required property bool videos
    TranscodingListView {
        objectName: "page"
        anchors.fill: parent
        listModel: batch
        isVideo: videos
        inputFileURLs: fileURLs
        inputItemIdentifiers: identifiers
    }
)",
                                                     QSize(390, 844),
                                                     QVariantMap{{"batch", QVariant::fromValue<QObject*>(m_list.get())},
                                                                 {"fileURLs", fileURLs},
                                                                 {"identifiers", identifiers},
                                                                 {"videos", isVideo}},
                                                     "import Lumo.Transcoding");
        ASSERT_TRUE(m_screen->ok()) << m_screen->errors().toStdString();
        ASSERT_NE(model(), nullptr);
        // Three stages, as none of them implies the next: the rows are in the list model, the
        // import's progress message is gone, and the view has created an item for every row. For
        // an empty batch the first and the last hold from the start.
        ASSERT_TRUE(test::QmlScreen::waitFor([&] { return m_list->rowCount() == expectedRows; }, test::kHangMs));
        ASSERT_TRUE(test::QmlScreen::waitFor([] { return !ProgressHud::shared().isVisible(); }, test::kHangMs));
        ASSERT_TRUE(
            test::QmlScreen::waitFor([&] { return m_screen->findAll("taskRow").size() == expectedRows; }, test::kHangMs));
    }
    // Looked up by type below the window, so a screen must exist. The page owns the result: it
    // must not be kept beyond the reset or replacement of m_screen.
    TranscodingListScreenModel* model() const {
        return m_screen->window()->findChild<TranscodingListScreenModel*>();
    }
    QQuickItem* find(const char* name) const { return m_screen->find(QString::fromLatin1(name)); }
    // A dialog or sheet (not an item) by name.
    QObject* popup(const char* name) const {
        if (QObject* found = m_screen->window()->findChild<QObject*>(QString::fromLatin1(name)))
            return found;
        // The second search covers objects that hang below the content item and are not reached
        // through the window's own children.
        return m_screen->window()->contentItem()->findChild<QObject*>(QString::fromLatin1(name));
    }
    bool isOpen(const char* name) const {
        QObject* found = popup(name);
        // A popup counts as opened only when its opening animation is over, and stops counting as
        // soon as it starts to close. A popup that does not exist counts as closed.
        return found && found->property("opened").toBool();
    }
    QString modifyTitle() const {
        // The button's text is read from the item that draws it, so this is the label a user sees.
        return find("Batch Modify")->property("contentItem").value<QQuickItem*>()->property("text").toString();
    }
    // Every picker calls its box "menu", so the search starts at the named picker and not at the
    // window. The result is null when there is no such picker.
    QQuickItem* menu(const char* picker) const {
        QQuickItem* item = find(picker);
        return item ? item->findChild<QQuickItem*>(QStringLiteral("menu")) : nullptr;
    }
    // The user's choice of an entry of a form's menu.
    void choose(const char* picker, const QString& title) {
        QQuickItem* box = menu(picker);
        ASSERT_NE(box, nullptr) << picker;
        m_screen->click(box);
        QQuickItem* entry = nullptr;
        // The entries of all menus share the name "choice", so only a visible one with the right
        // title is taken. They are looked up anew on each try, because the items of a menu may not
        // exist until it opens.
        ASSERT_TRUE(test::QmlScreen::waitFor([&] {
            for (QQuickItem* choice : m_screen->findAll(QStringLiteral("choice")))
                if (choice->isVisible() && choice->property("modelData").toMap().value("title").toString() == title)
                    entry = choice;
            return entry != nullptr;
        }, test::kHangMs)) << picker << " has no visible entry " << title.toStdString();
        // Clicked once the menu has opened, no longer moving in.
        QObject* popup = box->property("popup").value<QObject*>();
        ASSERT_TRUE(test::QmlScreen::waitFor([&] { return popup->property("opened").toBool(); }, test::kHangMs));
        m_screen->click(entry);
        // The next step may click something the menu still covers, so this waits until it is no
        // longer visible, which is later than the moment it stops being opened.
        ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !popup->property("visible").toBool(); }, test::kHangMs));
    }
    QString text(const char* name) const { return find(name)->property("text").toString(); }
    // The index alone does not say that the task is being converted, so its status is checked too.
    // The order matters: the task is looked up only once the current index equals the given one.
    bool runIsAt(int index) const {
        return m_list->currentTranscodingTaskIndex() == index &&
               m_list->transcodingTaskModels().at(index)->status() == TranscodingStatus::transcoding;
    }
    // True at once when no run has begun, so a caller first has to make sure that the run has
    // started, or that it was asked to stop.
    bool waitForIdle() const {
        return test::QmlScreen::waitFor([&] { return !model()->isTranscoding(); }, test::kHangMs);
    }

    static inline test::SmallStereoSources* s_sources = nullptr;
    // Members are destroyed in reverse order, which gives the order needed here even without
    // TearDown: the window, then the list, then the library and folder that the list works with.
    test::BatchLibrary m_batch;
    std::unique_ptr<TranscodingListViewModel> m_list;
    std::unique_ptr<test::QmlScreen> m_screen;
};

TEST_F(TranscodingListViewScreenTest, FourTasksShowTheirRingsAndFilesOfferNoDeletion) {
    show(files(4), QVariant(), 4);
    EXPECT_EQ(text("navigationTitle"), "Video Transcoding List");
    EXPECT_EQ(modifyTitle(),
              "Modify(4)");
    EXPECT_FALSE(find("deleteOriginalToggle")->isVisible()) << "no library item";
    EXPECT_TRUE(find("startButton")->isEnabled());
    EXPECT_FALSE(find("exportCard")->isVisible());
    EXPECT_TRUE(model()->isIdleTimerDisabled());
    // The page hands its inputs over once and then clears them, which is what keeps the return to
    // the page below from importing the files a second time.
    EXPECT_TRUE(model()->property("inputFileURLs").isNull()) << "imported once";
    // Covered by another page and back: the display may sleep meanwhile, and
    // nothing is imported again.
    find("page")->setVisible(false);
    EXPECT_FALSE(model()->isIdleTimerDisabled());
    find("page")->setVisible(true);
    EXPECT_TRUE(model()->isIdleTimerDisabled());
    ASSERT_TRUE(test::QmlScreen::waitFor([] { return !ProgressHud::shared().isVisible(); }, test::kHangMs));
    EXPECT_EQ(m_list->rowCount(), 4);

    const auto& tasks = m_list->transcodingTaskModels();
    // The states are set by hand and no conversion runs, so the picture holds still while it is
    // examined. Task 0 is left alone and stands for a row that has not started.
    tasks[1]->setStatus(TranscodingStatus::transcoding);
    tasks[1]->setProgress(0.4f);
    tasks[2]->setStatus(TranscodingStatus::success);
    tasks[3]->setStatus(TranscodingStatus::failed);
    // The arc's animation ends at 40 %, and the window shows it.
    ASSERT_TRUE(test::QmlScreen::waitFor(
        [&] {
            const auto rings = m_screen->findAll("rowRing");
            return std::any_of(rings.cbegin(), rings.cend(), [](QQuickItem* ring) {
                // Equality is enough here although these are doubles: an animation sets its exact
                // end value when it finishes, and any value on the way there does not count.
                return ring->property("arcFraction").toDouble() == CircleProgressState::arcFraction(0.4f);
            });
        },
        test::kHangMs));
    // The property can reach its end before the window has drawn it, so the grab waits for further
    // frames.
    ASSERT_TRUE(test::waitForFrames(m_screen->window()));
    const QImage image = m_screen->grab(QStringLiteral("transcoding_list_rings"));

    const auto rings = m_screen->findAll("rowRing");
    ASSERT_EQ(rings.size(), 4);
    std::vector<QRect> rects;
    for (QQuickItem* ring : rings)
        rects.push_back(test::QmlScreen::sceneRect(ring).toAlignedRect());
    // A task that has not started shows none of the three state colours.
    EXPECT_EQ(count(image, rects[0], blue) + count(image, rects[0], green) + count(image, rects[0], red), 0);
    // 40 %: the arc on the right half from twelve o'clock, none on the left.
    const QRect right(rects[1].center().x() + 1, rects[1].top(), rects[1].width() / 2 - 1, rects[1].height());
    const QRect left(rects[1].left(), rects[1].top(), rects[1].width() / 2 - 1, rects[1].height());
    EXPECT_GT(count(image, right, blue), 4);
    EXPECT_EQ(count(image, left, blue), 0);
    EXPECT_GT(count(image, rects[2], green), 10);
    EXPECT_EQ(count(image, rects[2], red) + count(image, rects[2], blue), 0);
    EXPECT_GT(count(image, rects[3], red), 10);
    EXPECT_EQ(count(image, rects[3], green) + count(image, rects[3], blue), 0);
}

TEST_F(TranscodingListViewScreenTest, RunningBatchShowsTheCardAndTakesNoTouchesBelowIt) {
    // The second movie is held while the screen is looked at and tapped, so
    // that the run cannot end in the middle of it however fast it goes.
    auto hold = std::make_shared<test::ConversionHold>();
    // Has to come before show(), which binds the page to the list. The 1 is the index of the
    // conversion to hold, so the first movie passes freely.
    m_list = std::make_unique<TranscodingListViewModel>(
        Kind::Video, true, test::ConversionHold::wrap(ConversionServices::shared(), hold, 1),
        m_batch.temporaryDirectory());
    show(QVariant(), libraryItems(3), 3);
    // Offered once the import has ended, after the rows have shown.
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return find("deleteOriginalToggle")->isVisible(); }, test::kHangMs))
        << "library items";
    // Kept as the reference for the taps below and for the end of the run; neither may open or
    // close a page.
    const int depth = NavigationModel::shared().depth();

    m_screen->click(find("startButton"));
    // Waits for both the list and the held conversion: from here until release() the run stands
    // still at the second of three tasks.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return runIsAt(1) && hold->reached(); }, test::kHangMs));
    EXPECT_TRUE(find("exportCard")->isVisible());
    EXPECT_EQ(text("exportTitle"), "Exporting...");
    // The counter starts at one, so index 1 of three tasks reads 2/3.
    EXPECT_EQ(text("exportCounter"), "2/3");
    EXPECT_TRUE(find("exportTips")->isVisible()) << "a movie batch";
    EXPECT_EQ(find("navigationBar")->opacity(), 0.0);
    EXPECT_FALSE(find("navigationBar")->isEnabled());
    EXPECT_FALSE(find("taskRow")->isEnabled());
    EXPECT_FALSE(find("startButton")->isEnabled());
    // A tap on a row or where Modify was changes nothing.
    m_screen->click(m_screen->findAll("taskRow").at(0));
    m_screen->click(find("Batch Modify"));
    EXPECT_EQ(NavigationModel::shared().depth(), depth);
    EXPECT_FALSE(model()->showBatchModifyView());
    // Cancel asks first; closing the question otherwise lets the run go on.
    m_screen->click(find("exportCancel"));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return isOpen("stopDialog"); }, test::kHangMs));
    // Escape closes the dialog without choosing either button, which must not be taken as a yes.
    QTest::keyClick(m_screen->window(), Qt::Key_Escape);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !isOpen("stopDialog"); }, test::kHangMs));
    EXPECT_FALSE(m_list->isTranscodingTasksCanceled());
    // A minimised or hidden window goes on converting as well.
    for (Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationActive})
        emit qGuiApp->applicationStateChanged(state);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_list->isTranscodingTasksCanceled());
    m_screen->grab(QStringLiteral("transcoding_list_running"));
    // From here on nothing may depend on the run being in progress; the remaining movies can end
    // at any time.
    hold->release();

    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(statuses(*m_list), (QStringList{"success", "success", "success"}));
    EXPECT_EQ(ProgressHud::shared().mode(), ProgressHud::Mode::success);
    EXPECT_EQ(ProgressHud::shared().text(), "Saved To Photo Album");
    EXPECT_FALSE(find("exportCard")->isVisible());
    EXPECT_EQ(find("navigationBar")->opacity(), 1.0);
    EXPECT_EQ(NavigationModel::shared().depth(), depth) << "the option is off: the page stays";
    // Three originals and the three outputs saved beside them make six.
    EXPECT_EQ(m_batch.library()->fetchAssets({}).value().size(), 6u) << "originals kept";
}

// One way of ending a run early. The function gets the running test, so a case can use the
// fixture's window; the name becomes part of the test's name.
struct StopCase {
    const char* name;
    std::function<void(TranscodingListViewScreenTest&)> stop;
};
// GoogleTest finds this by argument lookup and prints the name; without it a failure would show
// the parameter as raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StoppedRun : public TranscodingListViewScreenTest, public ::testing::WithParamInterface<StopCase> {
public:
    // Public because the table of cases calls it from outside the class. It asks to cancel,
    // examines the question and then confirms it with the stop button; on return the stop has been
    // requested, but the run need not have ended.
    void stopFromDialog() {
        m_screen->click(find("exportCancel"));
        ASSERT_TRUE(test::QmlScreen::waitFor([&] { return isOpen("stopDialog"); }, test::kHangMs));
        m_screen->grab(QStringLiteral("transcoding_list_stop_dialog"));
        // The question a user reads, not its key.
        const QString title = popup("stopDialog")->property("title").toString();
        EXPECT_EQ(title, localized("Cancel Batch Transcoding Tips"));
        // A key without a translation would commonly come back as the key itself. The check above
        // would still pass then, as both sides would be equal, so this one rules it out.
        EXPECT_NE(title, "Cancel Batch Transcoding Tips");
        // Shown whole in the phone's narrow window: the question wrapped
        // inside the dialog, not cut, and both choices inside it.
        // The dialog's frame: its background, which fills it.
        auto* dialog = popup("stopDialog")->property("background").value<QQuickItem*>();
        ASSERT_NE(dialog, nullptr);
        const QRectF window(QPointF(0, 0), m_screen->window()->size());
        const QRectF frame = test::QmlScreen::sceneRect(dialog);
        EXPECT_TRUE(window.contains(frame)) << "the dialog reaches out of the window";
        QQuickItem* question = find("stopDialogQuestion");
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->property("text").toString(), title);
        // Four signs of a question that can be read whole: nothing is elided, it takes at least
        // two lines, no line is wider than the item, and the item is as high as the text asks for.
        EXPECT_FALSE(question->property("truncated").toBool());
        EXPECT_GE(question->property("lineCount").toInt(), 2) << "a sentence wider than the window wraps";
        EXPECT_LE(question->property("contentWidth").toReal(), question->width());
        EXPECT_LE(question->implicitHeight(), question->height() + 0.5);
        EXPECT_TRUE(frame.contains(test::QmlScreen::sceneRect(question)));
        for (const char* choice : {"stopCancelButton", "stopButton"}) {
            QQuickItem* button = find(choice);
            ASSERT_NE(button, nullptr) << choice;
            EXPECT_TRUE(button->isVisible()) << choice;
            EXPECT_TRUE(frame.contains(test::QmlScreen::sceneRect(button))) << choice << " lies outside the dialog";
            // Being inside the dialog is not enough: a button narrower than its implicit width
            // would have to cut or shrink its label.
            EXPECT_GE(button->width(), button->implicitWidth()) << choice << " is squeezed";
        }
        m_screen->click(find("stopButton"));
    }
};

TEST_P(StoppedRun, EndsWithoutMessageAndLeavesLaterTasksUntouched) {
    // The second movie is held until the stop is asked for: small movies on a
    // fast machine would otherwise all be made before the question opens.
    auto hold = std::make_shared<test::ConversionHold>();
    m_list = std::make_unique<TranscodingListViewModel>(
        Kind::Video, true, test::ConversionHold::wrap(ConversionServices::shared(), hold, 1),
        m_batch.temporaryDirectory());
    show(files(4), QVariant(), 4);
    m_screen->click(find("startButton"));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return runIsAt(1) && hold->reached(); }, test::kHangMs));
    // The stop has to be asked for while the second movie is still held. Releasing the hold first
    // would let the run go on to the tasks that must stay untouched.
    GetParam().stop(*this);
    hold->release();
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(m_list->isTranscodingTasksCanceled());
    // Index 3 is the fourth task. The run stood at index 1 when it was stopped, so it must never
    // have come this far.
    EXPECT_EQ(statuses(*m_list).at(3), "none");
    EXPECT_FALSE(ProgressHud::shared().isVisible()) << "no message after a stop";
    EXPECT_FALSE(find("exportCard")->isVisible());
    EXPECT_FALSE(popup("stopDialog")->property("visible").toBool());
    // The page is ready for another run after a stop.
    EXPECT_TRUE(find("startButton")->isEnabled());
}

const StopCase stopCases[] = {
    {"StopTranscodingInTheDialog", [](TranscodingListViewScreenTest& t) { static_cast<StoppedRun&>(t).stopFromDialog(); }},
};

INSTANTIATE_TEST_SUITE_P(TranscodingListView, StoppedRun, ::testing::ValuesIn(stopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One flag per task tells whether its movie can be converted, so the length of the vector is also
// the size of the batch. The other two fields are what the progress message must show at the end.
struct OutcomeCase {
    const char* name;
    std::vector<bool> playable;
    ProgressHud::Mode mode;
    const char* message;
};
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class RunOutcome : public TranscodingListViewScreenTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(RunOutcome, EndMessageSaysWhatHappened) {
    const int tasks = static_cast<int>(GetParam().playable.size());
    show(files(tasks), QVariant(), tasks);
    // The asset is taken away after the import, since the tasks exist only then, and before the
    // start. An empty asset leaves the conversion nothing to read, so exactly these tasks fail.
    for (int i = 0; i < tasks; ++i)
        if (!GetParam().playable[i])
            m_list->transcodingTaskModels()[i]->videoInput()->setAvAsset(AssetRef());
    m_screen->click(find("startButton"));
    // The run has to be seen under way first; otherwise waitForIdle() could return before it has
    // begun, and the message would be read too early.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return model()->isTranscoding(); }, test::kHangMs));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(ProgressHud::shared().mode(), GetParam().mode);
    EXPECT_EQ(ProgressHud::shared().text(), GetParam().message);
}

const OutcomeCase outcomeCases[] = {
    {"AllSaved", {true, true}, ProgressHud::Mode::success, "Saved To Photo Album"},
    {"OneFailed", {false, true}, ProgressHud::Mode::failure, "1 Failed"},
    {"NoneSaved", {false, false}, ProgressHud::Mode::failure, "Nothing Saved"},
};

INSTANTIATE_TEST_SUITE_P(TranscodingListView, RunOutcome, ::testing::ValuesIn(outcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With the option on, the saved tasks' originals go and the page closes; a
// deletion the library refuses is reported and the page stays.
TEST_F(TranscodingListViewScreenTest, ALibraryBatchFitsThePhoneWindowWithEveryControlInside) {
    show(QVariant(), libraryItems(2), 2);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return find("deleteOriginalToggle")->isVisible(); }, test::kHangMs));
    // The option's label is longer than the window is wide: it wraps.
    QQuickItem* label = find("toggleLabel");
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return label->property("lineCount").toInt() >= 2; }, test::kHangMs));
    const QRectF window(QPointF(0, 0), m_screen->window()->size());
    std::vector<std::pair<std::string, QQuickItem*>> controls{
        {"startButton", find("startButton")},
        {"deleteOriginalToggle", find("deleteOriginalToggle")},
        {"checkBox", find("checkBox")},
        {"toggleLabel", find("toggleLabel")},
        {"Batch Modify", find("Batch Modify")},
        {"navigationTitle", find("navigationTitle")}};
    for (QQuickItem* modify : m_screen->findAll("rowModify"))
        controls.emplace_back("rowModify", modify);
    for (QQuickItem* ring : m_screen->findAll("rowRing"))
        controls.emplace_back("rowRing", ring);
    // Six named controls plus a Modify button and a ring for each of the two rows. The count
    // matters because findAll returns an empty list for an unknown name, and the loop would then
    // pass without checking the rows.
    ASSERT_EQ(controls.size(), 10u);
    for (const auto& [name, item] : controls) {
        ASSERT_NE(item, nullptr) << name;
        const QRectF rect = test::QmlScreen::sceneRect(item);
        EXPECT_GE(rect.left(), 0) << name;
        EXPECT_LE(rect.right(), window.right()) << name;
        // Long labels push controls to the side or downwards, which is why the right and bottom
        // edges are compared with the window's size.
        EXPECT_LE(rect.bottom(), window.bottom()) << name;
    }
    // The whole label shows, none of it cut.
    EXPECT_FALSE(label->property("truncated").toBool());
    // The half point allows for rounding in the text's measured width.
    EXPECT_LE(label->property("contentWidth").toReal(), label->width() + 0.5);
}

TEST_F(TranscodingListViewScreenTest, DeletingOriginalsClosesThePageOrReportsItsFailure) {
    // Both passes use the same steps and differ only in whether the library accepts the deletion,
    // so each sets up its own path, list and originals.
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "allowed");
        // Another page lies below the batch page here, so closing the latter can be seen as a
        // depth that falls from 2 to 1.
        NavigationModel::shared().setPath({ViewPage::camera(), ViewPage::batchVideoTranscoding(std::nullopt, std::nullopt)});
        m_list = std::make_unique<TranscodingListViewModel>(Kind::Video, true, ConversionServices::shared(),
                                                            m_batch.temporaryDirectory());
        const QStringList originals = libraryItems(2);
        show(QVariant(), originals, 2);
        // The option shows once the import has ended, which may be after the rows came.
        ASSERT_TRUE(test::QmlScreen::waitFor([&] { return find("deleteOriginalToggle")->isVisible(); }, test::kHangMs));
        m_screen->click(find("deleteOriginalToggle"));
        // Stops here if the click did not reach the check box; without the option the rest of the
        // pass would test nothing.
        ASSERT_TRUE(model()->deleteOriginalFile());
        EXPECT_EQ(find("toggleLabel")->property("color").value<QColor>(), QColor("yellow"));
        if (refused) {
            // The library can no longer be written once the last output is saved.
            TranscodingTaskModel* last = m_list->transcodingTaskModels().last();
            // Status success of the last task means that its output is already in the library.
            // Reopening the library as read-only at this very moment lets all saves succeed and
            // only the deletion after them fail. The list is the context object, so the connection
            // ends with it.
            QObject::connect(last, &TranscodingTaskModel::statusChanged, m_list.get(), [this, last] {
                if (last->status() == TranscodingStatus::success)
                    openLibrary(PhotoAuthorizationStatus::authorized, true);
            });
        }
        // Connected before the click, so that the end of the run is recorded however soon it
        // comes. The signal is awaited and not the idle state, because the deletion belongs to the
        // end of the run.
        QSignalSpy finished(model(), &TranscodingListScreenModel::runFinished);
        m_screen->click(find("startButton"));
        ASSERT_TRUE(finished.wait(test::kHangMs));
        EXPECT_EQ(statuses(*m_list), (QStringList{"success", "success"}));
        // Opens the library for writing again: the next pass adds new originals to it.
        openLibrary(PhotoAuthorizationStatus::authorized);
        int originalsLeft = 0;
        const std::vector<PhotoAssetRecord> assets = m_batch.library()->fetchAssets({}).value();
        // Only assets with an identifier from the list count. The outputs saved by the run lie in
        // the same library and must not be taken for originals.
        for (const PhotoAssetRecord& asset : assets)
            originalsLeft += originals.contains(QString::fromStdString(asset.localIdentifier)) ? 1 : 0;
        if (refused) {
            EXPECT_EQ(originalsLeft, 2);
            EXPECT_EQ(ProgressHud::shared().mode(), ProgressHud::Mode::failure);
            EXPECT_EQ(ProgressHud::shared().text(), "Delete Original Failed");
            EXPECT_EQ(NavigationModel::shared().depth(), 2) << "the page stays";
        } else {
            EXPECT_EQ(originalsLeft, 0);
            EXPECT_EQ(NavigationModel::shared().depth(), 1) << "the page is closed";
        }
        // The next pass replaces m_list, which this page still points to, so the page has to go
        // first.
        m_screen.reset();
    }
}

TEST_F(TranscodingListViewScreenTest, RowsOpenTheirTaskAndSwipeAwayWithoutTouchingFiles) {
    const QVariantList urls = files(3);
    show(urls, QVariant(), 3);
    TranscodingTaskModel* second = m_list->transcodingTaskModels()[1];
    const int depth = NavigationModel::shared().depth();
    m_screen->click(m_screen->findAll("taskRow").at(1));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return NavigationModel::shared().depth() == depth + 1; }, test::kHangMs));
    const ViewPage page = NavigationModel::shared().path().last();
    // The middle row was tapped, so a page that took the first or the last task by mistake would
    // show up here. It must carry that row's own input and output, and know that it belongs to a
    // batch.
    EXPECT_EQ(page.pageCase(), ViewPage::Case::videoTranscoding);
    EXPECT_FALSE(page.isSingle());
    EXPECT_EQ(page.videoInputModel(), second->videoInput());
    EXPECT_EQ(page.videoOutputModel(), second->videoOutput());
    // Back to the list, since the swipe below needs the rows to be on top again.
    NavigationModel::shared().pop();

#if defined(__SANITIZE_ADDRESS__)
    // Qt 6.4's SwipeDelegate never frees the button it swipes in once its row
    // is removed; the leak checker would report the toolkit's leak at exit.
    return;
#endif
    // A leftward swipe on the first row shows Delete; it takes the row away.
    QQuickItem* first = m_screen->findAll("taskRow").at(0);
    const QRectF rect = test::QmlScreen::sceneRect(first);
    const int y = static_cast<int>(rect.center().y());
    QTest::mousePress(m_screen->window(), Qt::LeftButton, {}, QPoint(350, y));
    // Twenty moves of 10 points take the pointer from 350 to 150. A single jump might not be
    // recognised as a drag, and the short delay with each move gives the row time to follow.
    for (int x = 340; x >= 150; x -= 10)
        QTest::mouseMove(m_screen->window(), QPoint(x, y), 10);
    QTest::mouseRelease(m_screen->window(), Qt::LeftButton, {}, QPoint(150, y));
    QQuickItem* remove = nullptr;
    ASSERT_TRUE(test::QmlScreen::waitFor([&] {
        // Looked up on each try, because the button comes into being only when the row is swiped.
        // It can be clicked once it is visible and has some width.
        remove = m_screen->find("rowDelete");
        return remove && remove->isVisible() && test::QmlScreen::sceneRect(remove).width() > 0;
    }, test::kHangMs));
    m_screen->grab(QStringLiteral("transcoding_list_swipe"));
    m_screen->click(remove);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return m_list->rowCount() == 2; }, test::kHangMs));
    // The row fades out, then goes.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return m_screen->findAll("taskRow").size() == 2; }, test::kHangMs));
    // The former second task is now the first, so it was the swiped row that went and not another
    // one.
    EXPECT_EQ(m_list->transcodingTaskModels()[0], second);
    EXPECT_EQ(modifyTitle(),
              "Modify(2)");
    for (const QVariant& url : urls)
        EXPECT_TRUE(QFileInfo::exists(url.toUrl().toLocalFile())) << "the source stays";
}

TEST_F(TranscodingListViewScreenTest, AnEmptyListCannotStartButStillOpensTheSheet) {
    show(QVariant(), QVariant(), 0);
    // An empty batch has nothing to start: the button is disabled and drawn at half opacity, and
    // the click below must have no effect.
    EXPECT_FALSE(find("startButton")->isEnabled());
    EXPECT_EQ(find("startButton")->opacity(), 0.5);
    EXPECT_EQ(modifyTitle(),
              "Modify(0)");
    m_screen->click(find("startButton"));
    EXPECT_FALSE(model()->isTranscoding());
    m_screen->click(find("Batch Modify"));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return isOpen("batchModifySheet"); }, test::kHangMs));
    EXPECT_TRUE(find("inputSection")->isVisible()) << "an empty batch is not all MV-HEVC";
    m_screen->click(find("Done"));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !model()->showBatchModifyView(); }, test::kHangMs));
}

// "Done" writes the choices into every row; closing the sheet otherwise
// applies nothing, and it comes back with "No Change" everywhere.
TEST_F(TranscodingListViewScreenTest, ModifySheetChangesEveryRowOnDoneAndNothingOnDismissal) {
    show(files(3), QVariant(), 3);
    EXPECT_EQ(modifyTitle(), "Modify(3)");
    // Kept as plain text, so it can still be compared after the rows have changed.
    const QString outputBefore = m_screen->findAll("rowOutput").at(0)->property("text").toString();
    m_screen->click(find("Batch Modify"));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return isOpen("batchModifySheet"); }, test::kHangMs));
    EXPECT_TRUE(find("inputSection")->isVisible()) << "packed movies";
    EXPECT_EQ(menu("outputFormatPicker")->property("displayText").toString(), "No Change");
    // The two choices contradict each other on purpose, which shows below that the corrected input
    // layout decides the output's.
    choose("inputFormatPicker", QStringLiteral("3D FOU"));
    choose("outputFormatPicker", QStringLiteral("3D HSBS"));
    m_screen->grab(QStringLiteral("transcoding_batch_modify_sheet"));
    m_screen->click(find("Done"));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !isOpen("batchModifySheet"); }, test::kHangMs));
    EXPECT_FALSE(model()->showBatchModifyView());

    const auto outputs = m_screen->findAll("rowOutput");
    for (int i = 0; i < 3; ++i) {
        TranscodingTaskModel* task = m_list->transcodingTaskModels()[i];
        EXPECT_EQ(task->videoInput()->format(), Video3DFormat::fou);
        // 3D HSBS was chosen for the output, yet the input is now over-under, so the output
        // becomes fou as well.
        EXPECT_EQ(task->videoOutput()->format(), Video3DFormat::fou) << "a packed source keeps its own layout";
        EXPECT_TRUE(outputs.at(i)->property("text").toString().endsWith(task->videoOutput()->outputSummary()));
    }
    // Guards against a row that keeps its old line while only the model changes.
    EXPECT_NE(outputs.at(0)->property("text").toString(), outputBefore);
    m_screen->grab(QStringLiteral("transcoding_list_after_modify"));

    // Again: MV-HEVC selects H.265 and MOV at once, but Escape applies nothing.
    m_screen->click(find("Batch Modify"));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return isOpen("batchModifySheet"); }, test::kHangMs));
    EXPECT_EQ(menu("outputFormatPicker")->property("displayText").toString(), "No Change");
    EXPECT_EQ(menu("inputFormatPicker")->property("displayText").toString(), "No Change");
    choose("outputFormatPicker", QStringLiteral("MV-HEVC"));
    // These two were not chosen by hand: picking MV-HEVC has to set them, and it narrows the codec
    // menu to a single entry.
    EXPECT_EQ(menu("codecPicker")->property("displayText").toString(), "H.265");
    EXPECT_EQ(menu("fileTypePicker")->property("displayText").toString(), "MOV");
    EXPECT_EQ(menu("codecPicker")->property("count").toInt(), 1);
    QTest::keyClick(m_screen->window(), Qt::Key_Escape);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !isOpen("batchModifySheet"); }, test::kHangMs));
    EXPECT_FALSE(model()->showBatchModifyView());
    // The tasks still have the layout from the first visit to the sheet, so the MV-HEVC choice was
    // dropped with it.
    for (TranscodingTaskModel* task : m_list->transcodingTaskModels())
        EXPECT_EQ(task->videoOutput()->format(), Video3DFormat::fou);
}

// A photo batch of spatial photos: no input correction; Spatial Photo as
// output offers and selects HEIC alone, and "Done" gives every task both.
TEST_F(TranscodingListViewScreenTest, PhotoSheetOfSpatialPhotosSelectsHeicWithSpatialPhoto) {
    // The fixture's list is for movies; a photo batch needs one of the other kind, put in place
    // before the page is shown.
    m_list = std::make_unique<TranscodingListViewModel>(Kind::Image, true, ConversionServices::shared(),
                                                        m_batch.temporaryDirectory());
    show(files(2, true), QVariant(), 2, false);
    EXPECT_EQ(text("navigationTitle"), "Image Transcoding List");
    for (TranscodingTaskModel* task : m_list->transcodingTaskModels()) {
        ASSERT_EQ(task->imageInput()->image3DFormat(), Image3DFormat::SpatialPhoto);
        // Starts both outputs from values other than the expected ones, so that Spatial Photo and
        // HEIC at the end can only have come from the sheet.
        task->imageOutput()->setImage3DFormat(Image3DFormat::fsbs);
        task->imageOutput()->setImageCompressFormat(ImageCompressFormat::jpg);
    }
    m_screen->click(find("Batch Modify"));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return isOpen("batchModifySheet"); }, test::kHangMs));
    EXPECT_FALSE(find("inputSection")->isVisible()) << "every photo is a spatial photo";
    // Four entries before the choice and one after it: the output format narrows the file types
    // while the sheet is open, not only on Done.
    EXPECT_EQ(menu("fileTypePicker")->property("count").toInt(), 4);
    choose("outputFormatPicker", QStringLiteral("Spatial Photo"));
    EXPECT_EQ(menu("fileTypePicker")->property("displayText").toString(), "HEIC");
    EXPECT_EQ(menu("fileTypePicker")->property("count").toInt(), 1);
    m_screen->grab(QStringLiteral("transcoding_batch_modify_photos"));
    m_screen->click(find("Done"));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !isOpen("batchModifySheet"); }, test::kHangMs));
    for (TranscodingTaskModel* task : m_list->transcodingTaskModels()) {
        EXPECT_EQ(task->imageOutput()->image3DFormat(), Image3DFormat::SpatialPhoto);
        // The file type was never picked in the sheet, so this shows that a value selected by the
        // sheet itself is applied like one chosen by hand.
        EXPECT_EQ(task->imageOutput()->imageCompressFormat(), ImageCompressFormat::heic);
    }
}

}  // namespace
}  // namespace lumo
