/*
 * Runs the whole application inside the test process, against a throwaway home, and drives it with
 * synthetic mouse and key events. The constructor changes process-wide environment variables, so
 * it has to come before run(), which hands the window to the test's journey from within the event
 * loop. Lookups walk the visual tree from the window's content item. shownText and clickText also
 * rely on the hit test in topItemUnder, so a text covered by something else does not count as
 * shown.
 */
#include "app/support/AppJourney.h"

#include "shell/LumoStereoShooterApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QFileSystemModel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace lumo::test {

namespace {

void setVariable(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

// QQuickItem::opacity() is the item's own value only, while painting multiplies it down the tree:
// 0.5 inside a parent at 0.1 shows at 0.05.
double effectiveOpacity(const QQuickItem& item) {
    double opacity = 1;
    for (const QQuickItem* at = &item; at; at = at->parentItem())
        opacity *= at->opacity();
    return opacity;
}

// An item a press would stop at, or that paints over what lies beneath.
bool covers(const QQuickItem& item) {
    // A bare container that paints nothing and accepts no buttons lets the search pass through it;
    // a disabled item still covers if it has contents.
    return (item.flags() & QQuickItem::ItemHasContents) ||
           (item.isEnabled() && item.acceptedMouseButtons() != Qt::NoButton);
}

// Searches in reverse paint order, so the first hit is the front-most item. Children are tried
// even where the point lies outside their parent, because they may extend beyond it unless it
// clips.
QQuickItem* topItemUnder(QQuickItem* item, QPointF scenePoint) {
    if (!item->isVisible() || item->opacity() <= 0)
        return nullptr;
    const QPointF local = item->mapFromScene(scenePoint);
    if (item->clip() && !item->contains(local))
        return nullptr;
    // Paint order: by z, then in child order; children below zero under the item.
    QList<QQuickItem*> children = item->childItems();
    // Stable, so siblings with equal z keep their child order: z values 0, 0, 1 are searched as
    // the 1, then the second 0, then the first.
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if ((*child)->z() < 0)
            break;
        if (QQuickItem* found = topItemUnder(*child, scenePoint))
            return found;
    }
    // The item itself paints between its children with z of zero or more and those below zero, so
    // it is tested between the two loops.
    if (covers(*item) && item->contains(local))
        return item;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if ((*child)->z() >= 0)
            continue;
        if (QQuickItem* found = topItemUnder(*child, scenePoint))
            return found;
    }
    return nullptr;
}

// Visits parents before their children and skips the whole subtree of a hidden item.
void collect(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
    if (!item->isVisible())
        return;
    visit(item);
    for (QQuickItem* child : item->childItems())
        collect(child, visit);
}

}  // namespace

AppJourney::AppJourney() {
    namespace fs = std::filesystem;
    for (const char* folder : {"config", "data", "cache", "tmp", "runtime"})
        fs::create_directories(m_home.path() / folder);
    // Replaces the mode rather than adding to it: the runtime directory must be accessible to its
    // owner alone.
    fs::permissions(m_home.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setVariable("HOME", m_home.path().string());
    setVariable("XDG_CONFIG_HOME", m_home.file("config"));
    setVariable("XDG_DATA_HOME", m_home.file("data"));
    setVariable("XDG_CACHE_HOME", m_home.file("cache"));
    setVariable("XDG_RUNTIME_DIR", m_home.file("runtime"));
    setVariable("TMPDIR", m_home.file("tmp"));
    setVariable("LIBGL_ALWAYS_SOFTWARE", "1");
    // Qt's own file dialog, whatever desktop the tests run under; no sound
    // server and no camera backend chosen from outside.
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "LUMO_CAPTURE_BACKEND",
                             "LUMO_SYNTHETIC_MOTION", "WAYLAND_DISPLAY"})
        ::unsetenv(name);
    setVariable("PULSE_SERVER", "unix:" + m_home.file("no-sound-server"));
}

AppJourney::~AppJourney() {
    // The old value was read by the member's initializer, before the constructor body replaced it;
    // empty stands for unset. The other variables keep their changed values.
    if (m_temporaryFolder.empty())
        ::unsetenv("TMPDIR");
    else
        setVariable("TMPDIR", m_temporaryFolder);
}

int AppJourney::run(const std::function<void(QQuickWindow& window)>& journey, int timeoutMs) {
    char name[] = "lumo-stereo-shooter";
    char* argv[] = {name, nullptr};
    int argc = 1;
    bool ran = false;
    const int code = LumoStereoShooterApp::main(argc, argv, [&](QQuickWindow* window) {
        // Deferred by a zero timer so that the journey starts once events are processed; exit()
        // has no effect before the event loop runs. The references to run()'s locals hold because
        // main() has not returned yet.
        QTimer::singleShot(0, window, [&, window] {
            // The time limit counts from the start of the journey and can fire only while the
            // journey processes events, as waitFor does.
            QTimer::singleShot(timeoutMs, qApp, [] {
                ADD_FAILURE() << "the journey did not end in time";
                QCoreApplication::exit(2);
            });
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            journey(*window);
            ran = true;
            QCoreApplication::exit(0);
        });
    });
    EXPECT_TRUE(ran) << "the application ended before the journey";
    return code;
}

bool AppJourney::waitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

QQuickItem* AppJourney::topItemAt(QQuickWindow& window, QPointF point) {
    return topItemUnder(window.contentItem(), point);
}

bool AppJourney::showsOnTop(QQuickWindow& window, QQuickItem& item) {
    if (!item.isVisible() || effectiveOpacity(item) < 0.05 || item.width() <= 0 || item.height() <= 0)
        return false;
    const QPointF centre = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    if (!QRectF(0, 0, window.width(), window.height()).contains(centre))
        return false;
    QQuickItem* top = topItemAt(window, centre);
    // The front-most item is often a part of the one asked about, such as a button's label, so a
    // hit on a descendant counts too.
    return top && (top == &item || item.isAncestorOf(top));
}

QQuickItem* AppJourney::shownText(QQuickWindow& window, const QString& text) {
    QQuickItem* shown = nullptr;
    collect(window.contentItem(), [&](QQuickItem* item) {
        // The first match in tree order wins. An item without a text property reads as an empty
        // string, so an empty `text` would match it.
        if (!shown && item->property("text").toString() == text && showsOnTop(window, *item))
            shown = item;
    });
    return shown;
}

QQuickItem* AppJourney::find(QQuickWindow& window, const QString& objectName) {
    QQuickItem* found = nullptr;
    // Opacity, covering and position are not checked here, so the item found may not be reachable
    // by a click.
    collect(window.contentItem(), [&](QQuickItem* item) {
        if (!found && item->objectName() == objectName)
            found = item;
    });
    return found;
}

QStringList AppJourney::shownTexts(QQuickWindow& window) {
    QStringList texts;
    collect(window.contentItem(), [&](QQuickItem* item) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty() && effectiveOpacity(*item) > 0.05)
            texts << text;
    });
    return texts;
}

void AppJourney::click(QQuickWindow& window, QQuickItem& item) {
    clickAt(window, item.mapToScene(QPointF(item.width() / 2, item.height() / 2)));
}

void AppJourney::clickAt(QQuickWindow& window, QPointF point) {
    QTest::mouseClick(&window, Qt::LeftButton, {}, point.toPoint());
}

bool AppJourney::clickText(QQuickWindow& window, const QString& text, int timeoutMs) {
    QQuickItem* item = nullptr;
    // The item is looked up again on each poll, so the pointer clicked is from the last successful
    // check.
    if (!waitFor([&] { return (item = shownText(window, text)) != nullptr && item->isEnabled(); }, timeoutMs))
        return false;
    click(window, *item);
    return true;
}

QStringList AppJourney::chooseFilesIn(const QString& folder, bool all) {
    QFileDialog* dialog = nullptr;
    if (!waitFor([&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        })) {
        ADD_FAILURE() << "no file dialog shows";
        return {};
    }
    // These are the object names inside Qt's own widget dialog; a native dialog would have none of
    // them.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!name || !list || !buttons) {
        ADD_FAILURE() << "the file dialog lacks its name field, list or buttons";
        return {};
    }
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->windowHandle()));
    name->setFocus();
    // Selects what is already in the field, so that the typed folder replaces it.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, folder);
    QTest::keyClick(name, Qt::Key_Return);
    // The folder's listing comes in the background.
    QStringList listed;
    // Rebuilds the list from nothing on each call. The folder is compared as plain text with the
    // model's path, and an empty folder never satisfies it, so it ends in the failure below.
    auto readListing = [&] {
        listed.clear();
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            listed << list->model()->index(row, 0, root).data().toString();
        return list->model()->data(root, QFileSystemModel::FilePathRole).toString() == folder && !listed.isEmpty();
    };
    if (!waitFor(readListing)) {
        ADD_FAILURE() << "the dialog did not list " << folder.toStdString();
        return {};
    }
    // The condition never holds, so this just processes events for 300 ms before the names are
    // read again.
    waitFor([] { return false; }, 300);  // a listing that is still filling in
    readListing();
    const QModelIndex first = list->model()->index(0, 0, list->rootIndex());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    // With `all` false only the first row stays selected, yet the returned list still holds every
    // name.
    if (all)
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    if (!open) {
        ADD_FAILURE() << "the file dialog has no Open button";
        return {};
    }
    QTest::mouseClick(open, Qt::LeftButton);
    return listed;
}

}  // namespace lumo::test
