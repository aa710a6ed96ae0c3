/*
 * Holds the state of the one shared overlay and changes it on the overlay's own thread. The show
 * functions and dismiss() all go through set(), which numbers the request, writes it directly or
 * posts it, and emits changed() once the fields agree. Success and failure also start a timer that
 * dismisses them.
 */
#include "batch/ProgressHud.h"
#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace lumo {

ProgressHud& ProgressHud::shared() {
    // Built on first use by whichever thread asks, then moved to the application's thread. It is
    // never deleted, so late callers still find it.
    static ProgressHud* const instance = [] {
        auto* hud = new ProgressHud(nullptr);
        if (QCoreApplication* app = QCoreApplication::instance())
            hud->moveToThread(app->thread());
        return hud;
    }();
    return *instance;
}

ProgressHud* ProgressHud::create(QQmlEngine*, QJSEngine*) {
    ProgressHud* hud = &shared();
    QJSEngine::setObjectOwnership(hud, QJSEngine::CppOwnership);
    return hud;
}

void ProgressHud::showBusy(const QString& text) { set(Mode::busy, -1, text); }

void ProgressHud::showProgress(double fraction, const QString& text) { set(Mode::progress, fraction, text); }

void ProgressHud::showSuccess(const QString& text) { set(Mode::success, -1, text); }

void ProgressHud::showFailure(const QString& text) { set(Mode::failure, -1, text); }

int ProgressHud::readingTime(const QString& text) {
    // Half a second to notice the box, then about fifteen characters a
    // second, and at least three and a half seconds in all.
    constexpr int kNotice = 500;
    constexpr int kPerCharacter = 65;
    constexpr int kShortest = 3500;
    constexpr int kLongest = 10000;
    const qsizetype characters = text.simplified().size();
    // Four characters give 500 + 4 * 65 = 760, raised to 3500; 100 give 7000; from 147 on the
    // limit of 10000 applies.
    return static_cast<int>(std::clamp<qsizetype>(kNotice + characters * kPerCharacter, kShortest, kLongest));
}

void ProgressHud::dismiss() { set(Mode::hidden, -1, QString()); }

void ProgressHud::set(Mode mode, double progress, const QString& text) {
    // Numbered before posting, so call order decides: if a worker's request 7 is still queued when
    // the GUI thread dismisses with 8, 7 is dropped on arrival.
    const quint64 request = ++m_requests;
    auto write = [this, mode, progress, text, request] {
        if (request < m_shownRequest)
            return;
        m_shownRequest = request;
        m_mode = mode;
        m_progress = progress;
        m_text = text;
        const quint64 generation = ++m_generation;
        emit changed();
        if (mode == Mode::success || mode == Mode::failure)
            QTimer::singleShot(m_messageDuration.value_or(readingTime(text)), this, [this, generation] {
                // A timer left over from an earlier message finds a newer generation and leaves
                // the present display alone.
                if (generation == m_generation)
                    dismiss();
            });
    };
    // On its own thread the change is complete when set() returns; from others it waits for that
    // thread's event loop.
    if (QThread::currentThread() == thread())
        write();
    else
        QMetaObject::invokeMethod(this, write, Qt::QueuedConnection);
}

QString ProgressHud::modeName() const {
    switch (m_mode) {
    case Mode::hidden: return QStringLiteral("hidden");
    case Mode::busy: return QStringLiteral("busy");
    case Mode::progress: return QStringLiteral("progress");
    case Mode::success: return QStringLiteral("success");
    case Mode::failure: return QStringLiteral("failure");
    }
    return QString();
}

}  // namespace lumo
