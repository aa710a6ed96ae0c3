// The home screen's menus around the file dialog, as a user meets them: Video
// Transcoding, "Pick from Files", then the real dialog closed each way a
// person closes it (keys typed into it, a file picked with the keyboard, a
// double-click, its buttons, its window's close). While the dialog shows,
// the screen beneath takes neither clicks nor the keys meant for the dialog;
// once it is gone, and past the pages a pick opens, a click on either row
// opens that row's menu, and nothing else.
#include "app/journey/JourneyHome.h"
#include "app/journey/JourneyWindow.h"
#include "support/LibraryMediaFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWindow>

#include <filesystem>

namespace lumo {
namespace {

using test::JourneyHome;
using test::JourneyWindow;
namespace fs = std::filesystem;

enum class DialogClose : int {
    Unset = 0,
    ReturnOnATypedName,
    ReturnOnASelectedFile,
    DoubleClick,
    OpenButton,
    Escape,
    CancelButton,
    WindowClose,
};

struct CloseCase {
    const char* name;
    DialogClose how;
    bool picks;  // a movie is picked: its page opens, and Back comes home
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kMovie = "CLIP.MOV";

// The file dialog that shows, once it holds the keyboard; nullptr with a
// test failure when none does.
QFileDialog* dialogWithTheKeyboard() {
    QFileDialog* dialog = nullptr;
    if (!JourneyWindow::waitFor([&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible() && dialog->windowHandle() &&
                   QGuiApplication::focusWindow() == dialog->windowHandle();
        })) {
        ADD_FAILURE() << "no file dialog holds the keyboard";
        return nullptr;
    }
    return dialog;
}

// Types `folder` into the dialog and goes there with Return; the index of
// `name` in its listing, invalid with a test failure when it is not listed.
QModelIndex listedIn(QFileDialog& dialog, const QString& folder, const QString& name) {
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!list) {
        ADD_FAILURE() << "the file dialog has no list";
        return {};
    }
    const bool listed = JourneyWindow::goAndWaitForListing(dialog, folder, [&] {
        if (JourneyWindow::typeIntoField(folder))
            JourneyWindow::key(Qt::Key_Return);
    });
    QModelIndex found;
    const QModelIndex root = list->rootIndex();
    for (int row = 0; listed && row < list->model()->rowCount(root); ++row) {
        const QModelIndex index = list->model()->index(row, 0, root);
        if (index.data().toString() == name)
            found = index;
    }
    EXPECT_TRUE(found.isValid()) << "the dialog did not list " << name.toStdString() << " in " << folder.toStdString();
    // The name field's completions may have opened under it as the folder
    // was read; a person closes them with Escape before going on.
    if (QApplication::activePopupWidget())
        JourneyWindow::key(Qt::Key_Escape);
    EXPECT_TRUE(JourneyWindow::waitFor([] { return !QApplication::activePopupWidget(); }));
    return found;
}

void clickButton(QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* button = buttons ? buttons->button(which) : nullptr;
    ASSERT_NE(button, nullptr) << "the file dialog lacks the button";
    QTest::mouseClick(button, Qt::LeftButton);
}

void closeDialog(QFileDialog& dialog, DialogClose how, const QString& folder) {
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    const auto clickFile = [&](const QModelIndex& index) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    };
    switch (how) {
    case DialogClose::ReturnOnATypedName:
        ASSERT_TRUE(JourneyWindow::typeIntoField(folder + u'/' + QLatin1String(kMovie)));
        JourneyWindow::key(Qt::Key_Return);
        break;
    case DialogClose::ReturnOnASelectedFile: {
        const QModelIndex file = listedIn(dialog, folder, QLatin1String(kMovie));
        ASSERT_TRUE(file.isValid());
        clickFile(file);
        JourneyWindow::key(Qt::Key_Return);
        break;
    }
    case DialogClose::DoubleClick: {
        const QModelIndex file = listedIn(dialog, folder, QLatin1String(kMovie));
        ASSERT_TRUE(file.isValid());
        // What the list gets of a double-click: a click, then a press that
        // is also a double-click, which opens the file (its release finds
        // the dialog gone).
        QWidget* viewport = list->viewport();
        const QPoint at = list->visualRect(file).center();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QMouseEvent second(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &second);
        break;
    }
    case DialogClose::OpenButton: {
        const QModelIndex file = listedIn(dialog, folder, QLatin1String(kMovie));
        ASSERT_TRUE(file.isValid());
        clickFile(file);
        clickButton(dialog, QDialogButtonBox::Open);
        break;
    }
    case DialogClose::Escape:
        JourneyWindow::key(Qt::Key_Escape);
        break;
    case DialogClose::CancelButton:
        clickButton(dialog, QDialogButtonBox::Cancel);
        break;
    case DialogClose::WindowClose:
        dialog.windowHandle()->close();
        break;
    case DialogClose::Unset:
        FAIL() << "no way to close the dialog";
    }
}

// The row titled `title` opens its menu, on top, and nothing else opens.
void rowOpensItsMenu(const char* title) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(JourneyWindow::clickText(QString::fromLatin1(title)))
        << JourneyWindow::shownTexts().join(u'|').toStdString();
    EXPECT_TRUE(JourneyWindow::waitForText(QStringLiteral("Pick from Files")) != nullptr)
        << "the row's menu opens; " << JourneyWindow::shownTexts().join(u'|').toStdString();
    QTest::qWait(300);
    EXPECT_TRUE(JourneyWindow::waitForText(QStringLiteral("Pick from Spatial Album"), 0) != nullptr)
        << "the menu stays; " << JourneyWindow::shownTexts().join(u'|').toStdString();
    EXPECT_EQ(JourneyWindow::visibleItem(QStringLiteral("pickerGrid")), nullptr) << "no picker opens";
    EXPECT_EQ(JourneyWindow::visibleItem(QStringLiteral("permissionButtonLabel")), nullptr)
        << "no permission screen opens";
    JourneyWindow::key(Qt::Key_Escape);
    EXPECT_TRUE(JourneyWindow::waitFor([] { return !JourneyWindow::visibleText(QStringLiteral("Pick from Files")); }))
        << "Escape closes the menu";
}

class FileDialogJourney : public ::testing::TestWithParam<CloseCase> {};

TEST_P(FileDialogJourney, TheHomeMenusWorkAfterTheDialogClosesAndNothingBeneathTakesItsInput) {
    const CloseCase& c = GetParam();
    const QString folder = JourneyHome::current().file(QStringLiteral("Movies"));
    fs::create_directories(folder.toStdString());
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie,
                                        (fs::path(folder.toStdString()) / kMovie).string()),
              "");

    QQuickItem* videoRow = JourneyWindow::waitForText(QStringLiteral("Video Transcoding"));
    QQuickItem* imageRow = JourneyWindow::waitForText(QStringLiteral("Image Transcoding"));
    ASSERT_TRUE(videoRow && imageRow) << JourneyWindow::shownTexts().join(u'|').toStdString();
    const QPointF videoAt = videoRow->mapToScene(QPointF(videoRow->width() / 2, videoRow->height() / 2));
    const QPointF imageAt = imageRow->mapToScene(QPointF(imageRow->width() / 2, imageRow->height() / 2));
    ASSERT_TRUE(JourneyWindow::clickText(QStringLiteral("Video Transcoding")));
    ASSERT_TRUE(JourneyWindow::clickText(QStringLiteral("Pick from Files")));
    QFileDialog* dialog = dialogWithTheKeyboard();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->windowHandle(), test::kHangMs));

    // The rows beneath, clicked while the dialog shows, open nothing: a key
    // meant for the dialog can never end in one of their menus.
    JourneyWindow::clickAt(videoAt);
    JourneyWindow::clickAt(imageAt);
    QTest::qWait(300);
    const std::string seen = JourneyWindow::shownTexts().join(u'|').toStdString();
    EXPECT_FALSE(JourneyWindow::visibleText(QStringLiteral("Pick from Files"))) << "a menu opened under the dialog; " << seen;
    EXPECT_EQ(JourneyWindow::visibleItem(QStringLiteral("permissionButtonLabel")), nullptr)
        << "a menu entry opened the permission screen under the dialog; " << seen;
    EXPECT_EQ(JourneyWindow::visibleItem(QStringLiteral("pickerGrid")), nullptr)
        << "a menu entry opened a picker under the dialog; " << seen;
    EXPECT_EQ(QGuiApplication::focusWindow(), dialog->windowHandle()) << "the dialog keeps the keyboard";

    closeDialog(*dialog, c.how, folder);
    ASSERT_TRUE(JourneyWindow::waitFor([] { return !QApplication::activeModalWidget(); })) << "the dialog closes";
    if (c.picks) {
        ASSERT_TRUE(JourneyWindow::waitForText(QStringLiteral("Transcoding")) != nullptr)
            << "the movie's page opens; " << JourneyWindow::shownTexts().join(u'|').toStdString();
        ASSERT_TRUE(JourneyWindow::clickText(QStringLiteral("Back")));
    }
    ASSERT_TRUE(JourneyWindow::waitForText(QStringLiteral("Video Transcoding")) != nullptr)
        << "home again; " << JourneyWindow::shownTexts().join(u'|').toStdString();
    QTest::qWait(300);
    EXPECT_FALSE(JourneyWindow::visibleText(QStringLiteral("Pick from Files"))) << "no menu shows at home";

    rowOpensItsMenu("Video Transcoding");
    rowOpensItsMenu("Image Transcoding");
    rowOpensItsMenu("Video Transcoding");
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayItCloses, FileDialogJourney,
    ::testing::Values(CloseCase{"ReturnOnATypedName", DialogClose::ReturnOnATypedName, true},
                      CloseCase{"ReturnOnASelectedFile", DialogClose::ReturnOnASelectedFile, true},
                      CloseCase{"DoubleClick", DialogClose::DoubleClick, true},
                      CloseCase{"OpenButton", DialogClose::OpenButton, true},
                      CloseCase{"Escape", DialogClose::Escape, false},
                      CloseCase{"CancelButton", DialogClose::CancelButton, false},
                      CloseCase{"WindowClose", DialogClose::WindowClose, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo
