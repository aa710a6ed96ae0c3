/*
 * Finds what a user would see in the one application window, and sends it mouse and key events as
 * a user would. The searches by name and by text share one walk of the scene, which passes over
 * hidden, transparent and off-window items; the on-top check then looks down through the scene in
 * paint order at an item's centre. The window has to be handed over through set() first: without
 * one, the searches find nothing. Waiting goes through waitFor(), so events are handled between
 * checks. The file dialog part uses the same keys and waits, and joins them to the model's signals
 * to know when a folder is fully listed.
 */
#include "app/journey/JourneyWindow.h"

#include "support/TakesInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

namespace lumo::test {

namespace {

// A QPointer turns null when the window is destroyed, so a later search sees no window instead of
// a dangling pointer. It owns nothing.
QPointer<QQuickWindow>& current() {
    static QPointer<QQuickWindow> window;
    return window;
}

// Touching the window is enough: an item half scrolled out still counts. The window must exist
// here; firstShown() and isOnTop() check that before they get this far.
bool insideWindow(QQuickItem* item) {
    const QRectF inScene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return inScene.intersects(QRectF(QPointF(0, 0), current()->size()));
}

bool shows(QQuickItem* item) {
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    // An item's opacity property does not include its parents' opacity, so an opaque label on a
    // faded-out page is found out only by climbing. Each level is tested alone, not the product of
    // them.
    for (QQuickItem* level = item; level; level = level->parentItem()) {
        if (level->opacity() <= 0.05)
            return false;
    }
    return insideWindow(item);
}

// Parents come before children. A true from `visit` skips only that item's subtree; siblings are
// still visited. An item of zero size is not visited itself, but its children are, since they may
// be drawn outside it.
void visitShown(QQuickItem* item, const std::function<bool(QQuickItem*)>& visit) {
    if (!item->isVisible())
        return;
    if (shows(item) && visit(item))
        return;
    for (QQuickItem* child : item->childItems())
        visitShown(child, visit);
}

QQuickItem* firstShown(const std::function<bool(QQuickItem*)>& matches) {
    if (!current())
        return nullptr;
    QQuickItem* found = nullptr;
    // Returning true does not end the walk over siblings, so the `!found` test is what keeps a
    // later match from replacing the first.
    visitShown(current()->contentItem(), [&](QQuickItem* item) {
        if (!found && matches(item))
            found = item;
        return found != nullptr;
    });
    return found;
}

// An item a press would stop at, or that paints over what lies beneath;
// items that only hold others (layouts, loaders) neither hide nor take.
bool covers(const QQuickItem& item) {
    return (item.flags() & QQuickItem::ItemHasContents) ||
           (item.isEnabled() && item.acceptedMouseButtons() != Qt::NoButton);
}

// The topmost item under `scenePoint` in paint order: children by z, then in
// order of creation, the last drawn first; children below zero under their
// parent.
QQuickItem* topItemUnder(QQuickItem* item, QPointF scenePoint) {
    if (!item->isVisible() || item->opacity() <= 0)
        return nullptr;
    const QPointF local = item->mapFromScene(scenePoint);
    // Only a clipping item rules out its children here. Without clip, a child may reach beyond its
    // parent and be hit where the parent is not.
    if (item->clip() && !item->contains(local))
        return nullptr;
    QList<QQuickItem*> children = item->childItems();
    // The sort has to be stable, as siblings of equal z paint in their list order. Children A, B,
    // C with z 0, 1, 0 sort to A, C, B, and the reverse loop tries B, then C, then A.
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        // The list is sorted, so from the first negative z on, the remaining children lie under
        // the item and wait until the item itself has been tried.
        if ((*child)->z() < 0)
            break;
        if (QQuickItem* found = topItemUnder(*child, scenePoint))
            return found;
    }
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

bool hasText(QQuickItem* item, const QString& text, bool whole) {
    // An item without a text property gives an invalid value. Without the isValid() test it would
    // read as an empty string and match a search for empty text.
    const QVariant value = item->property("text");
    return value.isValid() && (whole ? value.toString() == text : value.toString().contains(text));
}

QWindow* focusedWindow() {
    return QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : current().data();
}

}  // namespace

void JourneyWindow::set(QQuickWindow* window) { current() = window; }

QQuickWindow* JourneyWindow::window() { return current(); }

QQuickItem* JourneyWindow::visibleItem(const QString& objectName) {
    return firstShown([&](QQuickItem* item) { return item->objectName() == objectName; });
}

QQuickItem* JourneyWindow::waitForVisible(const QString& objectName, int timeoutMs) {
    QQuickItem* item = nullptr;
    // The result can be ignored: the last failed try leaves `item` null.
    waitFor([&] { return (item = visibleItem(objectName)) != nullptr; }, timeoutMs);
    return item;
}

QQuickItem* JourneyWindow::visibleText(const QString& text, bool whole) {
    return firstShown([&](QQuickItem* item) { return hasText(item, text, whole); });
}

QQuickItem* JourneyWindow::waitForText(const QString& text, int timeoutMs, bool whole) {
    QQuickItem* found = nullptr;
    const auto onTop = [&] {
        // Being on top is part of the match, so a covered item with the same text is passed over
        // and the search goes on to one that can be pressed.
        found = firstShown([&](QQuickItem* item) { return hasText(item, text, whole) && isOnTop(item); });
        return found != nullptr;
    };
    return waitFor(onTop, timeoutMs) ? found : nullptr;
}

QStringList JourneyWindow::shownTexts() {
    QStringList texts;
    // Used here only for its walk: the visitor returns false each time, so no subtree is skipped,
    // and the null result is dropped.
    firstShown([&](QQuickItem* item) {
        if (const QString text = item->property("text").toString(); !text.isEmpty())
            texts << text;
        return false;
    });
    return texts;
}

bool JourneyWindow::isOnTop(QQuickItem* item) {
    if (!item || !current() || !shows(item))
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // An item can show with its centre outside the window, such as a row cut off by the lower
    // edge; a press there could not reach it.
    if (!QRectF(QPointF(0, 0), current()->size()).contains(centre))
        return false;
    QQuickItem* top = topItemUnder(current()->contentItem(), centre);
    // A button's own label may be the topmost item at its centre; the button is then an ancestor
    // of it and still counts as on top. An overlay beside the button does not.
    return top && (top == item || item->isAncestorOf(top));
}

void JourneyWindow::click(QQuickItem* item) {
    // A click the item does not take yet (disabled, a page still moving in)
    // would be lost, as a user's is.
    if (!waitUntilTakesInput(item)) {
        ADD_FAILURE() << (item ? item->objectName().toStdString() : std::string("nothing")) << " never takes a click";
        return;
    }
    // The centre is worked out only after the wait, because the item may have moved until then.
    clickAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

void JourneyWindow::clickAt(QPointF point) {
    QTest::mouseClick(current(), Qt::LeftButton, {}, point.toPoint());
}

bool JourneyWindow::clickText(const QString& text, int timeoutMs) {
    QQuickItem* item = nullptr;
    // The inner call gets a timeout of 0, so finding the text and finding it enabled share the one
    // outer timeout. True means the click was attempted; click() records its own failure if the
    // item never takes input.
    if (!waitFor([&] { return (item = waitForText(text, 0)) != nullptr && item->isEnabled(); }, timeoutMs))
        return false;
    click(item);
    return true;
}

void JourneyWindow::type(const QString& text) {
    // The focused window is looked up for each character, so the keys follow a focus change made
    // by an earlier one. A character outside Latin-1 is sent as '?': 'é' arrives as it is, '€'
    // does not, and typeIntoField() would then time out.
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, focusedWindow(), Qt::Key_unknown,
                            character.toLatin1() ? character.toLatin1() : '?', Qt::NoModifier);
}

void JourneyWindow::key(int key, int modifiers) {
    QTest::keyClick(focusedWindow(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
}

bool JourneyWindow::typeIntoField(const QString& text, int timeoutMs) {
    // Waiting handles events, which may destroy the field; the QPointer then turns null and the
    // checks below see it.
    QPointer<QLineEdit> field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!field) {
        ADD_FAILURE() << "no text field has the keyboard";
        return false;
    }
    type(text);
    if (!waitFor([&] { return field && field->text().endsWith(text); }, timeoutMs)) {
        ADD_FAILURE() << "the text field holds " << (field ? field->text().toStdString() : "nothing") << ", not "
                      << text.toStdString() << " at its end";
        return false;
    }
    return true;
}

QStringList JourneyWindow::chooseFilesIn(const QString& folder, bool all) {
    // The dialog, once it holds the keyboard: keys typed before go to the
    // window beneath.
    QFileDialog* dialog = nullptr;
    if (!waitFor([&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible() && dialog->windowHandle() &&
                   QGuiApplication::focusWindow() == dialog->windowHandle();
        })) {
        ADD_FAILURE() << "no file dialog holds the keyboard";
        return {};
    }
    // These are the object names Qt gives the parts of its own widget file dialog; a native
    // platform dialog has no such children.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!name || !list || !buttons) {
        ADD_FAILURE() << "the file dialog lacks its name field, list or buttons";
        return {};
    }
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->windowHandle(), kHangMs));
    if (QApplication::focusWidget() != name)
        name->setFocus(Qt::ShortcutFocusReason);
    if (!waitFor([&] { return QApplication::focusWidget() == name; })) {
        ADD_FAILURE() << "the file dialog's name field never takes the keys";
        return {};
    }
    // The keys are sent from inside the call, so that its signal handlers are connected before
    // Return starts the reading.
    const bool listed = goAndWaitForListing(*dialog, folder, [&] {
        // Typed as a keyboard's keys arrive: the name field's completions,
        // once they show, take the keys and hand them on to the field.
        key(Qt::Key_A, Qt::ControlModifier);
        if (typeIntoField(folder))
            key(Qt::Key_Return);
    });
    // Collected before the result is checked, so that the failure message can say what the dialog
    // did list. An empty folder also counts as a failure, which guarantees that row 0 exists for
    // the click below.
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
        names << list->model()->index(row, 0, list->rootIndex()).data().toString();
    if (!listed || names.isEmpty()) {
        ADD_FAILURE() << "the dialog did not list " << folder.toStdString() << " (it shows "
                      << list->model()->data(list->rootIndex(), QFileSystemModel::FilePathRole).toString().toStdString()
                      << ", listing " << names.join(u'|').toStdString() << ")";
        return {};
    }
    // The name field's completions may have opened under it as the folder
    // was read; a person closes them with Escape before going on.
    // Sent to them, not to the window with the keyboard: completions that
    // closed meanwhile leave an Escape to the dialog, which would close it.
    if (QWidget* completions = QApplication::activePopupWidget())
        QTest::keyClick(completions, Qt::Key_Escape);
    if (!waitFor([] { return !QApplication::activePopupWidget(); })) {
        ADD_FAILURE() << "the name field's completions stay open";
        return {};
    }
    const QModelIndex first = list->model()->index(0, 0, list->rootIndex());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    // With `all` false only the first file is selected, yet the returned names still hold every
    // listed row.
    if (all)
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    if (!open) {
        ADD_FAILURE() << "the file dialog has no Open button";
        return {};
    }
    // Open takes the click once the dialog has taken the selection.
    if (!waitFor([&] { return open->isVisible() && open->isEnabled(); })) {
        ADD_FAILURE() << "the file dialog's Open button never takes a click";
        return {};
    }
    QTest::mouseClick(open, Qt::LeftButton);
    return names;
}

bool JourneyWindow::goAndWaitForListing(QFileDialog& dialog, const QString& folder, const std::function<void()>& go,
                                        int timeoutMs) {
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    auto* files = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
    if (!files) {
        ADD_FAILURE() << "the file dialog's list shows no file system";
        return false;
    }
    // The listing comes from a reading thread, in parts: it is whole once
    // the model says the folder is read, and in its order once the model has
    // sorted what the last part brought. The name field's completer reacts
    // to the same news before this does.
    bool read = false;
    bool sorted = true;
    // Context object for the connections. Declared after the flags, it is destroyed before them,
    // which disconnects the lambdas that refer to them, on a timeout too.
    const QObject guard;
    QObject::connect(files, &QFileSystemModel::directoryLoaded, &guard, [&](const QString& path) {
        // Once true it stays true. Both paths are cleaned, so a trailing slash does not matter
        // here; the other comparisons are literal and need `folder` spelt as filePath() gives it.
        read = read || QDir::cleanPath(path) == QDir::cleanPath(folder);
    });
    QObject::connect(files, &QAbstractItemModel::rowsInserted, &guard, [&](const QModelIndex& parent) {
        // New rows in the folder make the order stale until the next layoutChanged; rows added to
        // other folders do not matter.
        sorted = sorted && files->filePath(parent) != folder;
    });
    QObject::connect(files, &QAbstractItemModel::layoutChanged, &guard, [&] { sorted = true; });
    go();
    return waitFor([&] { return files->filePath(list->rootIndex()) == folder && read && sorted; }, timeoutMs);
}

bool JourneyWindow::waitForPagesAtRest(int timeoutMs) {
    return waitFor(
        [] {
            // Looked up anew on each check. A missing window or stack counts as not at rest. With
            // a timeout of 0 this serves as a plain query.
            auto* stack = current() ? current()->findChild<QQuickItem*>(QStringLiteral("pageStack")) : nullptr;
            return stack && !stack->property("busy").toBool();
        },
        timeoutMs);
}

// `done` may run many times with events handled in between, so it should look items up afresh
// instead of keeping pointers from an earlier check.
bool JourneyWindow::waitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace lumo::test
