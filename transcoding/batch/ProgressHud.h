#pragma once
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace lumo {

// The progress overlay every screen shares: a busy spinner that lets touches
// through, a progress display with text that blocks them, and short success
// and failure messages. Calls from any thread are carried out on the GUI
// thread; one overlay in the window shows what this model says.
class ProgressHud : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    // The fraction shown; negative for the spinner.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool blocksTouches READ blocksTouches NOTIFY changed)
    Q_PROPERTY(QString mode READ modeName NOTIFY changed)
public:
    enum class Mode { hidden, busy, progress, success, failure };

    static ProgressHud& shared();
    // QML's instance is the shared one; the engine does not own it.
    static ProgressHud* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
    // QML takes the shared instance, never a new one.
    explicit ProgressHud(QObject* parent) : QObject(parent) {}

    void showBusy(const QString& text);
    void showProgress(double fraction, const QString& text);
    // Messages go by themselves, after the time their text takes to read.
    void showSuccess(const QString& text);
    void showFailure(const QString& text);
    // How long a message with this text shows: a few seconds for a short
    // word or two, longer for a longer text, never more than ten seconds.
    static int readingTime(const QString& text);
    // One time for every message (a test's), or std::nullopt for the
    // reading time.
    void setMessageDuration(std::optional<int> milliseconds) { m_messageDuration = milliseconds; }
    Q_INVOKABLE void dismiss();

    bool isVisible() const { return m_mode != Mode::hidden; }
    Mode mode() const { return m_mode; }
    const QString& text() const { return m_text; }
    double progress() const { return m_progress; }
    bool blocksTouches() const { return m_mode == Mode::progress; }

signals:
    void changed();

private:
    void set(Mode mode, double progress, const QString& text);
    QString modeName() const;

    Mode m_mode = Mode::hidden;
    QString m_text;
    double m_progress = -1;
    std::optional<int> m_messageDuration;
    quint64 m_generation = 0;  // which showing a message's timer belongs to
    // Requests are numbered as they are made, on any thread; one that reaches
    // the GUI thread after a later one has been shown is dropped, so a
    // progress posted from a worker cannot bring back a HUD already dismissed.
    std::atomic<quint64> m_requests{0};
    quint64 m_shownRequest = 0;
};

}  // namespace lumo
