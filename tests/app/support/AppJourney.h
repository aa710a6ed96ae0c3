#pragma once

#include "support/TemporaryDirectory.h"

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <cstdlib>
#include <functional>
#include <string>

namespace lumo::test {

// The application as a user starts it: the process's start-up path
// (LumoStereoShooterApp::main) in a fresh home folder of its own (settings,
// photo library and temporary directory under it), driven only by mouse and
// key events at window coordinates. One journey a process: the application
// object is made once.
class AppJourney {
public:
    AppJourney();
    // Gives the process its temporary folder back.
    ~AppJourney();

    const TemporaryDirectory& home() const { return m_home; }

    // Runs the application; `journey` runs inside its event loop once the
    // window is shown, and the application ends when it returns (or after
    // `timeoutMs`, as a failure). Returns the process's exit code.
    int run(const std::function<void(QQuickWindow& window)>& journey, int timeoutMs = 240000);

    // Waits (processing events) until `done` holds, at most `timeoutMs`.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000);

    // The visible item whose text is `text` and which is on top where it
    // shows, if any.
    static QQuickItem* shownText(QQuickWindow& window, const QString& text);
    // The visible item named `objectName`, if any.
    static QQuickItem* find(QQuickWindow& window, const QString& objectName);
    // Whether the item shows (visible, not transparent, inside the window)
    // and a press at its centre would reach it rather than anything above.
    static bool showsOnTop(QQuickWindow& window, QQuickItem& item);
    // The top-most visible item under `point` (scene coordinates), in paint
    // order, whether or not it takes input.
    static QQuickItem* topItemAt(QQuickWindow& window, QPointF point);
    // Every visible item with a text, in the window (for failure messages).
    static QStringList shownTexts(QQuickWindow& window);

    // A click at the item's centre, or at a point of the window.
    static void click(QQuickWindow& window, QQuickItem& item);
    static void clickAt(QQuickWindow& window, QPointF point);
    // Waits for `text` to show on top and take input, then clicks it.
    static bool clickText(QQuickWindow& window, const QString& text, int timeoutMs = 10000);

    // In the file dialog that shows: types `folder` into its name field and
    // goes there, then selects the files it lists (a click on the first,
    // then Ctrl+A, or only the click with `all` false) and opens them. The
    // names it listed; empty with a test failure when no dialog showed.
    static QStringList chooseFilesIn(const QString& folder, bool all = true);

private:
    std::string m_temporaryFolder = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    TemporaryDirectory m_home;
};

}  // namespace lumo::test
