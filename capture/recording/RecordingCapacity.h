#pragma once

#include "media/PixelBuffer.h"
#include "settings/ResolutionAndFPSOption.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

class QObject;

namespace lumo {

class SettingsStore;

// What this machine keeps of a recording in full. A recording keeps every
// frame the camera films only while the frame spool compresses pairs as fast
// as the camera delivers them, with room to spare for the camera and the
// preview; a CPU does not manage that at every capture size. Each size is
// measured on first use, and the figure kept in the settings store with the
// machine's processor count (a different count measures again) and the time
// of the measure. A size found kept is not measured again. One found not kept
// may have been measured while other work loaded the machine: the background
// measure of a later start takes it again, at most once a day, and the best
// figure seen is the one kept.
//
// The application installs one; the camera state then falls back from a
// capture size the machine does not keep to the largest one it keeps, and
// the camera settings say why. Without one every size is taken as kept.
// Used on the GUI thread. The camera and its settings ask keptOptionAtOnce()
// and reasonAtOnce(), which never wait for a measure; pairsPerSecond(),
// keptOption() and reason() wait for one still running. A recording's start
// and the quit end the background measure (endMeasure()) without waiting for
// it: the sizes it had not measured have no figure in that run, give way as
// sizes not kept, and are measured at a later start.
class RecordingCapacity {
public:
    // Stereo pairs a second the frame spool keeps at a picture size.
    using Measure = std::function<double(int width, int height)>;
    // The wall clock the measures are dated by.
    using Now = std::function<QDateTime()>;

    // `measure` defaults to measureSpool, `now` to the system's clock.
    explicit RecordingCapacity(SettingsStore& store, Measure measure = nullptr, Now now = nullptr);
    // Ends a measure still running, as endMeasure(); its thread is waited
    // for at most kEndWait.
    ~RecordingCapacity();
    RecordingCapacity(const RecordingCapacity&) = delete;
    RecordingCapacity& operator=(const RecordingCapacity&) = delete;

    static RecordingCapacity* installed();
    static void install(std::shared_ptr<RecordingCapacity> capacity);

    // Measures on a thread of its own (the application starts it at
    // start-up) the sizes not measured yet, and those not kept whose last
    // measure is a day old or more, so that the first use need not wait, or
    // waits only for what is still being measured.
    // Nothing once endMeasure() was called.
    void measureInBackground();
    // A recording is about to start, or the application quits: the
    // background measure ends now, never waited for. The figures it found
    // are kept; the sizes it had not finished (the one being timed and those
    // after it) keep no figure and are due at the next start, and nothing is
    // measured in this run any more, so that keptOptionAtOnce() answers at
    // once from the stored figures. Those waiting in whenMeasured() are told.
    void endMeasure();
    // Stops the background measure from any thread, even after this object
    // went (a termination signal heard while the window still loads): its
    // thread leaves at its next band of painting or picture, and the size it
    // timed keeps no figure. endMeasure() on the GUI thread does the rest.
    std::function<void()> measureStopper() const;
    // Ends the background measure from any thread, as endMeasure() does,
    // for a process that ends without its GUI thread (a termination signal
    // while its window's thread is held): the figures the measure found go
    // into `store` (a store of the caller's thread over the same file), and
    // the sizes it had not finished lose their date, due at the next start.
    std::function<void(SettingsStore& store)> measureEnder() const;
    // Kept pairs a second at the option's size: the best figure measured,
    // waiting for a measure of it still running; measured on first use (on
    // a thread of the measure's own). 0 for a size whose measure was cut
    // short in this run (a recording started, endMeasure()): it has no
    // figure until a later start measures it, and gives way as one not kept.
    double pairsPerSecond(ResolutionAndFPSOption option);
    // Whether the spool keeps the option's frame rate with the headroom.
    bool keeps(ResolutionAndFPSOption option);
    // `wanted` when kept; otherwise the largest size kept (at 30 frames a
    // second), or 1080p at 30 when none is (nor has a figure).
    ResolutionAndFPSOption keptOption(ResolutionAndFPSOption wanted);
    // Why `wanted` is not recorded as it is, in a sentence; empty when kept.
    // It says when the size the camera falls back to is not kept either, and
    // when `wanted` has no figure yet in this run.
    QString reason(ResolutionAndFPSOption wanted);
    // What keptOption(wanted) answers, when that needs no measure: nothing
    // while the background measure runs, nor while a size has no figure yet
    // (that size is then measured in the background). Never waits.
    std::optional<ResolutionAndFPSOption> keptOptionAtOnce(ResolutionAndFPSOption wanted);
    // reason(wanted) when that needs no measure; nothing otherwise, as
    // keptOptionAtOnce(). Never waits.
    std::optional<QString> reasonAtOnce(ResolutionAndFPSOption wanted);
    // Runs `ready` on the GUI thread once no background measure runs (or it
    // was ended), so that keptOptionAtOnce() answers (on the next turn of the
    // event loop when none runs now); not once `context` is gone. Told also
    // when this object goes first.
    void whenMeasured(QObject* context, std::function<void()> ready);

    // What measureSpool did, for whoever looks at how it measured.
    struct SpoolMeasure {
        double pairsPerSecond = 0;  // negative: not measured (a recording started meanwhile)
        int bound = 0;              // pairs the spool let wait at once
        int warmPairs = 0;          // kept before the counting began
        int countedPairs = 0;       // kept while counting
        double countedSeconds = 0;
        int buffersMadeWhileCounting = 0;  // by the painter's pools
        PixelFormat keptFormat = PixelFormat::Unset;  // of the pairs the spool kept
    };
    // How long the counting goes on: at least minimumSeconds, and until
    // `bounds` times the spool's bound were kept, at most maximumSeconds.
    struct SpoolWindow {
        double minimumSeconds = 2.0;
        int bounds = 3;
        double maximumSeconds = 4.0;
    };
    // Pairs a second a recording of that size keeps once it runs: synthetic
    // pairs painted as the synthetic camera paints them (in the stereo
    // camera's format, MovieRecorder::kStereoPixelFormat, the costliest a
    // recording keeps; into pools grown first to what the recording holds)
    // are fed to a spool at
    // the recording's own bound; once several bounds went through (the
    // pools and the compression workers warm), the pairs kept are counted
    // over the window. Runs on a thread of its own at a low priority (its
    // spool's workers too), so that the window and the camera come first;
    // a recording started meanwhile (recordingStarted) ends it unmeasured
    // (a negative figure), as it would measure the recording with it, and
    // so does endMeasure() or the end of the capacity object that started
    // it, after the view being painted. A machine too busy to warm it within
    // the window's longest is measured as it is.
    static double measureSpool(int width, int height);
    static SpoolMeasure measureSpoolInDetail(int width, int height);
    static SpoolMeasure measureSpoolInDetail(int width, int height, SpoolWindow window);
    // What a measure uses that it does not make: where its spool goes
    // (worked out before its thread starts, so that an ended measure reads
    // nothing of the process's statics), and the end that stops it (none:
    // only a recording's start). Once ended, it opens no file and paints no
    // more: each step looks at the end first.
    struct SpoolPlace {
        QString path;
        const std::atomic<bool>* ended = nullptr;
    };
    static SpoolMeasure measureSpoolInDetail(int width, int height, SpoolWindow window, const SpoolPlace& place);
    // This process's measuring spool in the temporary directory.
    static QString spoolMeasurePath();
    // A recording started: a measure running now counts for nothing.
    static void recordingStarted();
    // The name, without suffix, of this process's measuring spool.
    static QString spoolMeasureStem();

    // Kept pairs a second needed per frame a second of the camera.
    static constexpr double kHeadroom = 1.25;
    // How long the end of this object waits for an ended measure's thread to
    // have left; it is let go of after that.
    static constexpr std::chrono::milliseconds kEndWait{300};
    // How long a size not kept waits before it is measured again.
    static constexpr qint64 kRemeasureAfterSeconds = 24 * 60 * 60;

private:
    void forgetOtherMachine();
    std::optional<double> stored(const QString& key) const;
    static std::optional<double> storedIn(const SettingsStore& store, const QString& key);
    // Keeps `rate` in `store` when it beats the figure stored.
    static void keepFigureIn(SettingsStore& store, const QString& key, double rate);
    // Whether a later start measures the option's size again (by the
    // stored figure and the time of its last measure).
    bool measureDue(ResolutionAndFPSOption option, const QDateTime& now) const;
    // The figure of the option's size: the stored one, none for a size cut
    // short in this run, else measured now (waiting for a background
    // measure of it still running).
    std::optional<double> figureOf(ResolutionAndFPSOption option);
    // Keeps each figure the background measure found that is better than
    // the stored one. Once that measure is over (waited for when `wait`,
    // unless it was ended), the sizes it found no figure for are due at the
    // next start.
    void keepBackgroundFigures(bool wait);
    void keepFigure(const QString& key, double rate);
    // measureSpoolInDetail on the calling thread.
    static SpoolMeasure measureSpoolHere(int width, int height, SpoolWindow window, const SpoolPlace& place);

    // The background measure's figures as they come, and those told when it
    // ends; shared with its thread.
    struct Background;

    SettingsStore& m_store;
    Measure m_measure;
    Now m_now;
    std::thread m_thread;              // runs the background measure
    bool m_backgroundRuns = false;     // its end not read yet
    bool m_ended = false;              // endMeasure(): nothing is measured in this run any more
    std::set<QString> m_measuring;     // the background's store keys without a figure yet
    std::set<QString> m_unmeasured;    // store keys whose measure was cut short in this run
    std::shared_ptr<Background> m_background;
};

}  // namespace lumo
