#include "recording/RecordingCapacity.h"

#include "camera/SyntheticFramePainter.h"
#include "dispatch/ProcessorCount.h"
#include "files/StandardPaths.h"
#include "media/Log.h"
#include "recording/MovieRecorder.h"
#include "recording/RecordingSpool.h"
#include "state/CameraInfoModel.h"
#include "system/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace lumo {

namespace {

std::shared_ptr<RecordingCapacity>& installedCapacity() {
    static std::shared_ptr<RecordingCapacity> capacity;
    return capacity;
}

struct CaptureSize {
    int width;
    int height;
    int framesPerSecond;
};

CaptureSize sizeOf(ResolutionAndFPSOption option) {
    switch (option) {
    case ResolutionAndFPSOption::res4K_30FPS: return {3840, 2160, 30};
    case ResolutionAndFPSOption::res1080p_30FPS: return {1920, 1080, 30};
    case ResolutionAndFPSOption::res1080p_60FPS: return {1920, 1080, 60};
    }
    return {1920, 1080, 30};
}

// Whole frames, or tenths below ten.
QString figure(double rate) {
    return rate < 10 ? QString::number(std::floor(rate * 10) / 10, 'f', 1) : QString::number(int(std::floor(rate)));
}

const QString kProcessorsKey = QStringLiteral("recording/measuredProcessors");

// One option for each picture size measured.
constexpr ResolutionAndFPSOption kMeasuredSizes[] = {ResolutionAndFPSOption::res4K_30FPS,
                                                     ResolutionAndFPSOption::res1080p_30FPS};
constexpr ResolutionAndFPSOption kAllOptions[] = {ResolutionAndFPSOption::res4K_30FPS,
                                                  ResolutionAndFPSOption::res1080p_30FPS,
                                                  ResolutionAndFPSOption::res1080p_60FPS};

QString rateKey(const CaptureSize& size) {
    return QStringLiteral("recording/keptPairsPerSecond/%1x%2").arg(size.width).arg(size.height);
}

QString measuredAtKey(const CaptureSize& size) {
    return QStringLiteral("recording/measuredAt/%1x%2").arg(size.width).arg(size.height);
}

// Pairs a second a picture size keeps when every frame rate offered at it is kept.
double fullPairsPerSecond(const CaptureSize& size) {
    int framesPerSecond = 0;
    for (const ResolutionAndFPSOption option : kAllOptions) {
        const CaptureSize other = sizeOf(option);
        if (other.width == size.width && other.height == size.height)
            framesPerSecond = std::max(framesPerSecond, other.framesPerSecond);
    }
    return framesPerSecond * RecordingCapacity::kHeadroom;
}

// Bumped by every recording's start: a measure that sees it change counts
// for nothing.
std::atomic<uint64_t> g_recordings{0};

// The end asked of the background measure the calling thread runs (its
// capacity's endMeasure), if it runs one: the measure ends at it as at a
// recording's start. Taken along to the thread the measure is niced on.
thread_local const std::atomic<bool>* t_measureEnded = nullptr;

}  // namespace

struct RecordingCapacity::Background {
    std::mutex mutex;
    std::condition_variable over;
    bool measuring = false;  // the thread measures
    std::atomic<bool> ended{false};  // endMeasure(): the thread stops, and keeps nothing more
    std::map<QString, double> figures;  // by store key, as each size is measured; negative: cut short
    // The store keys of the sizes measured that have no figure kept yet,
    // with the key of their date.
    std::map<QString, QString> undated;
    bool endKept = false;  // the end's figures and dates were kept by measureEnder()
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;

    // Whether one asking now waits for the figures.
    bool awaited() const { return measuring && !ended; }

    // The thread stops at its next band of painting or picture, and keeps
    // nothing more. Any thread.
    void end() {
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        over.notify_all();
    }

    // The thread has ended. Once the measure was ended, the end has told
    // those waiting, and the thread may outlive the application object: it
    // then touches nothing of it.
    void measured() {
        {
            std::lock_guard lock(mutex);
            measuring = false;
        }
        over.notify_all();
        tellWaiting(true);
    }

    // Each one waiting is told on the GUI thread; by the thread itself
    // (`unlessEnded`) only while no end was asked for, which the end's own
    // telling then does not wait for long.
    void tellWaiting(bool unlessEnded = false) {
        std::lock_guard lock(mutex);
        if ((unlessEnded && ended) || waiting.empty())
            return;
        decltype(waiting) told;
        told.swap(waiting);
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        for (auto& [context, ready] : told)
            QMetaObject::invokeMethod(
                application,
                [context, ready = std::move(ready)] {
                    if (context)
                        ready();
                },
                Qt::QueuedConnection);
    }
};

RecordingCapacity::RecordingCapacity(SettingsStore& store, Measure measure, Now now)
    : m_store(store),
      m_measure(measure ? std::move(measure) : Measure([path = spoolMeasurePath()](int width, int height) {
          return measureSpoolInDetail(width, height, SpoolWindow{}, SpoolPlace{path, t_measureEnded}).pairsPerSecond;
      })),
      m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTimeUtc(); })),
      m_background(std::make_shared<Background>()) {}

RecordingCapacity* RecordingCapacity::installed() { return installedCapacity().get(); }

void RecordingCapacity::install(std::shared_ptr<RecordingCapacity> capacity) {
    installedCapacity() = std::move(capacity);
}

RecordingCapacity::~RecordingCapacity() {
    // A measure still running ends at once (what it had not finished is
    // measured again at the next start); what the finished ones found is
    // kept even when nothing asked for it in this run. Its thread stops
    // within a band of painting or a picture, then gives back its pools'
    // memory at its low priority, which on a busy machine takes a while:
    // that is not waited for beyond a moment (the thread holds only what it
    // shares with nobody but the end's record, and tells no one once ended).
    endMeasure();
    if (m_thread.joinable()) {
        {
            std::unique_lock lock(m_background->mutex);
            m_background->over.wait_for(lock, kEndWait, [this] { return !m_background->measuring; });
        }
        m_thread.detach();
    }
    // Those still waiting are told all the same: nothing measures any more.
    m_background->tellWaiting();
}

void RecordingCapacity::forgetOtherMachine() {
    const int processors = availableProcessorCount();
    if (m_store.integer(kProcessorsKey, -1) == processors)
        return;
    // Another machine, or the same one with other processors: measure again.
    for (const ResolutionAndFPSOption option : kMeasuredSizes) {
        m_store.remove(rateKey(sizeOf(option)));
        m_store.remove(measuredAtKey(sizeOf(option)));
    }
    m_store.setValue(kProcessorsKey, processors);
}

std::optional<double> RecordingCapacity::stored(const QString& key) const { return storedIn(m_store, key); }

std::optional<double> RecordingCapacity::storedIn(const SettingsStore& store, const QString& key) {
    bool ok = false;
    const double rate = store.value(key).toDouble(&ok);
    if (ok && std::isfinite(rate) && rate >= 0)
        return rate;
    return std::nullopt;
}

bool RecordingCapacity::measureDue(ResolutionAndFPSOption option, const QDateTime& now) const {
    const CaptureSize size = sizeOf(option);
    const std::optional<double> rate = stored(rateKey(size));
    if (!rate)
        return true;
    // Kept once is kept: a later busy moment takes nothing away.
    if (*rate >= fullPairsPerSecond(size))
        return false;
    // Not kept, perhaps because the machine was busy then: again once a day.
    // A figure without a time (or with one ahead of the clock) is due now.
    const QDateTime last = QDateTime::fromString(m_store.text(measuredAtKey(size)), Qt::ISODate);
    return !last.isValid() || last > now || last.secsTo(now) >= kRemeasureAfterSeconds;
}

void RecordingCapacity::measureInBackground() {
    forgetOtherMachine();
    if (m_backgroundRuns || m_ended)
        return;
    const QDateTime now = m_now();
    std::vector<CaptureSize> sizes;
    for (const ResolutionAndFPSOption option : kMeasuredSizes) {
        if (measureDue(option, now))
            sizes.push_back(sizeOf(option));
    }
    if (sizes.empty())
        return;
    // Dated as it starts: a run that ends before the measure does still
    // counts for the day (a size it did not finish is dated no more).
    for (const CaptureSize& size : sizes) {
        m_store.setValue(measuredAtKey(size), now.toUTC().toString(Qt::ISODate));
        m_measuring.insert(rateKey(size));
    }
    m_backgroundRuns = true;
    {
        std::lock_guard lock(m_background->mutex);
        m_background->measuring = true;
        for (const CaptureSize& size : sizes)
            m_background->undated[rateKey(size)] = measuredAtKey(size);
    }
    // An earlier measure's thread has ended (its end was read).
    if (m_thread.joinable())
        m_thread.join();
    // One size after the other: two at once would measure each other. A
    // recording started meanwhile, or the end asked for, ends it: the size
    // being timed gets no figure (a negative one), and the sizes after it
    // are not measured.
    m_thread = std::thread([measure = m_measure, sizes, background = m_background] {
        const uint64_t recordings = g_recordings;
        t_measureEnded = &background->ended;
        for (const CaptureSize& size : sizes) {
            if (background->ended || g_recordings != recordings)
                break;
            double rate = measure(size.width, size.height);
            if (g_recordings != recordings)
                rate = -1;
            {
                std::lock_guard lock(background->mutex);
                if (background->ended)
                    break;
                background->figures[rateKey(size)] = rate;
            }
            if (rate < 0)
                break;
        }
        // Those waiting are told once the figures can be read without a wait
        // (by the end itself, when the measure was ended).
        background->measured();
    });
}

void RecordingCapacity::endMeasure() {
    m_ended = true;
    if (!m_backgroundRuns)
        return;
    m_background->end();
    keepBackgroundFigures(false);
    m_background->tellWaiting();
}

std::function<void()> RecordingCapacity::measureStopper() const {
    return [background = m_background] { background->end(); };
}

std::function<void(SettingsStore& store)> RecordingCapacity::measureEnder() const {
    return [background = m_background](SettingsStore& store) {
        std::map<QString, double> figures;
        std::map<QString, QString> undated;
        {
            std::lock_guard lock(background->mutex);
            background->ended = true;
            background->endKept = true;
            figures.swap(background->figures);
            undated.swap(background->undated);
        }
        background->over.notify_all();
        for (const auto& [key, rate] : figures) {
            if (rate < 0)
                continue;
            keepFigureIn(store, key, rate);
            undated.erase(key);
        }
        for (const auto& [key, measuredAt] : undated)
            store.remove(measuredAt);
    };
}

std::optional<ResolutionAndFPSOption> RecordingCapacity::keptOptionAtOnce(ResolutionAndFPSOption wanted) {
    forgetOtherMachine();
    if (m_backgroundRuns) {
        keepBackgroundFigures(false);
        if (m_backgroundRuns)
            return std::nullopt;
    }
    // A size without a figure is measured in the background, never here;
    // one whose measure was cut short has none for this run.
    for (const ResolutionAndFPSOption option : kMeasuredSizes) {
        const QString key = rateKey(sizeOf(option));
        if (stored(key) || m_unmeasured.count(key))
            continue;
        if (m_ended) {
            m_unmeasured.insert(key);
            continue;
        }
        measureInBackground();
        return std::nullopt;
    }
    return keptOption(wanted);
}

std::optional<QString> RecordingCapacity::reasonAtOnce(ResolutionAndFPSOption wanted) {
    if (!keptOptionAtOnce(wanted))
        return std::nullopt;
    return reason(wanted);
}

void RecordingCapacity::whenMeasured(QObject* context, std::function<void()> ready) {
    {
        std::lock_guard lock(m_background->mutex);
        if (m_background->awaited()) {
            m_background->waiting.emplace_back(context, std::move(ready));
            return;
        }
    }
    QMetaObject::invokeMethod(
        context, [ready = std::move(ready)] { ready(); }, Qt::QueuedConnection);
}

void RecordingCapacity::keepFigure(const QString& key, double rate) { keepFigureIn(m_store, key, rate); }

void RecordingCapacity::keepFigureIn(SettingsStore& store, const QString& key, double rate) {
    const std::optional<double> kept = storedIn(store, key);
    if (!kept || rate > *kept)
        store.setValue(key, rate);
}

void RecordingCapacity::keepBackgroundFigures(bool wait) {
    if (!m_backgroundRuns)
        return;
    std::map<QString, double> figures;
    bool over = false;
    bool endKept = false;
    {
        std::unique_lock lock(m_background->mutex);
        if (wait)
            m_background->over.wait(lock, [this] { return !m_background->awaited(); });
        figures.swap(m_background->figures);
        for (const auto& [key, rate] : figures) {
            if (rate >= 0)
                m_background->undated.erase(key);
        }
        over = !m_background->awaited();
        if (over)
            m_background->undated.clear();
        endKept = m_background->endKept;
    }
    for (const auto& [key, rate] : figures) {
        if (rate < 0)
            continue;
        keepFigure(key, rate);
        m_measuring.erase(key);
    }
    if (!over)
        return;
    // Not measured after all (cut short, or never reached): due again at the
    // next start, with no figure in this run.
    for (const QString& key : m_measuring) {
        m_unmeasured.insert(key);
        if (endKept)
            continue;
        for (const ResolutionAndFPSOption option : kMeasuredSizes)
            if (rateKey(sizeOf(option)) == key)
                m_store.remove(measuredAtKey(sizeOf(option)));
    }
    m_measuring.clear();
    m_backgroundRuns = false;
}

std::optional<double> RecordingCapacity::figureOf(ResolutionAndFPSOption option) {
    forgetOtherMachine();
    const CaptureSize size = sizeOf(option);
    const QString key = rateKey(size);
    // A size being measured waits for its figure, so that the camera's size
    // does not change under the user later in the run; one not measured yet
    // waits as well, as two measures at once would measure each other.
    if (m_backgroundRuns && (m_measuring.count(key) || !stored(key)))
        keepBackgroundFigures(true);
    if (const auto rate = stored(key))
        return *rate;
    if (m_unmeasured.count(key))
        return std::nullopt;
    if (m_ended) {
        m_unmeasured.insert(key);
        return std::nullopt;
    }
    const QString measuredAt = m_now().toUTC().toString(Qt::ISODate);
    // On a thread of the measure's own, never the caller's.
    const double measured =
        std::async(std::launch::async, [measure = m_measure, size] { return measure(size.width, size.height); })
            .get();
    if (measured < 0) {
        m_unmeasured.insert(key);
        return std::nullopt;
    }
    m_store.setValue(measuredAtKey(size), measuredAt);
    m_store.setValue(key, measured);
    return measured;
}

double RecordingCapacity::pairsPerSecond(ResolutionAndFPSOption option) {
    return figureOf(option).value_or(0);
}

bool RecordingCapacity::keeps(ResolutionAndFPSOption option) {
    return pairsPerSecond(option) >= sizeOf(option).framesPerSecond * kHeadroom;
}

ResolutionAndFPSOption RecordingCapacity::keptOption(ResolutionAndFPSOption wanted) {
    if (keeps(wanted))
        return wanted;
    // From the largest size down, at the usual 30 frames a second.
    for (const ResolutionAndFPSOption option :
         {ResolutionAndFPSOption::res4K_30FPS, ResolutionAndFPSOption::res1080p_30FPS}) {
        if (sizeOf(option).width < sizeOf(wanted).width ||
            (sizeOf(option).width == sizeOf(wanted).width &&
             sizeOf(option).framesPerSecond < sizeOf(wanted).framesPerSecond)) {
            if (keeps(option))
                return option;
        }
    }
    return ResolutionAndFPSOption::res1080p_30FPS;
}

QString RecordingCapacity::reason(ResolutionAndFPSOption wanted) {
    if (keeps(wanted))
        return {};
    const ResolutionAndFPSOption kept = keptOption(wanted);
    const std::optional<double> rate = figureOf(wanted);
    if (!rate) {
        // A recording started before the measure of this size ended.
        if (kept == wanted)
            return {};
        return QStringLiteral("This computer has not measured %1 yet, as a recording started first, so the camera "
                              "records %2 until a later start measures it.")
            .arg(resolutionAndFPSOption::rawValue(wanted), resolutionAndFPSOption::rawValue(kept));
    }
    const QString measured =
        QStringLiteral("This computer keeps about %1 of the %2 frames a second of %3 on %4 processors, not all of them")
            .arg(figure(*rate))
            .arg(sizeOf(wanted).framesPerSecond)
            .arg(resolutionAndFPSOption::rawValue(wanted))
            .arg(availableProcessorCount());
    if (kept == wanted)
        return measured + QStringLiteral(": a recording may lose frames.");
    const QString fallback =
        measured + QStringLiteral(", so the camera records %1 instead").arg(resolutionAndFPSOption::rawValue(kept));
    const std::optional<double> keptRate = figureOf(kept);
    if (keeps(kept) || !keptRate)
        return fallback + QStringLiteral(".");
    // The size given way to (the smallest) is not kept in full either.
    return fallback + QStringLiteral(", which it does not keep with room to spare either (about %1 frames a "
                                     "second): a recording may lose frames.")
                          .arg(figure(*keptRate));
}

QString RecordingCapacity::spoolMeasureStem() {
    return QStringLiteral("capacity-%1").arg(QCoreApplication::applicationPid());
}

QString RecordingCapacity::spoolMeasurePath() {
    // The process in the name keeps one run's measure apart from another's.
    return QDir(temporaryPath()).filePath(spoolMeasureStem() + QLatin1String(RecordingSpool::kSuffix));
}

namespace {

// The measure's niceness: the window's and the camera's threads (at 0) come
// well before it, while it still gets the machine when they idle.
constexpr int kMeasureNiceness = 10;

// Runs `work` on a thread of its own at the measure's niceness, which the
// threads it starts take too; the caller's thread keeps its own.
template <typename Work>
void runNiced(Work work) {
    std::thread thread([&work] {
        if (::setpriority(PRIO_PROCESS, ::gettid(), kMeasureNiceness) != 0)
            logLine("Recording capacity: the measure runs at the usual priority");
        work();
    });
    thread.join();
}

}  // namespace

void RecordingCapacity::recordingStarted() {
    ++g_recordings;
}

double RecordingCapacity::measureSpool(int width, int height) {
    return measureSpoolInDetail(width, height).pairsPerSecond;
}

RecordingCapacity::SpoolMeasure RecordingCapacity::measureSpoolInDetail(int width, int height) {
    return measureSpoolInDetail(width, height, SpoolWindow{});
}

RecordingCapacity::SpoolMeasure RecordingCapacity::measureSpoolInDetail(int width, int height, SpoolWindow window) {
    return measureSpoolInDetail(width, height, window, SpoolPlace{spoolMeasurePath(), t_measureEnded});
}

RecordingCapacity::SpoolMeasure RecordingCapacity::measureSpoolInDetail(int width, int height, SpoolWindow window,
                                                                      const SpoolPlace& place) {
    SpoolMeasure result;
    runNiced([&] { result = measureSpoolHere(width, height, window, place); });
    return result;
}

RecordingCapacity::SpoolMeasure RecordingCapacity::measureSpoolHere(int width, int height, SpoolWindow window,
                                                                  const SpoolPlace& place) {
    const uint64_t recordings = g_recordings;
    const std::atomic<bool>* ended = place.ended;
    const auto interrupted = [&] { return g_recordings != recordings || (ended && *ended); };
    SpoolMeasure result;
    result.bound = MovieRecorder::defaultMaxFramesInFlight(width, height);
    // Ended before its spool: no file is opened.
    if (interrupted()) {
        result.pairsPerSecond = -1;
        return result;
    }
    auto spool = RecordingSpool::create(place.path, result.bound);
    if (!spool.ok())
        return result;
    // Not a recording: its name goes at once (the open file stays), so that
    // neither the exit's clean-up nor the next start's recovery meets it.
    spool.value()->discard();
    // Each pair is made the way the synthetic camera films it for a stereo
    // recording (in the stereo camera's BGRA, the costliest format a
    // recording keeps, into buffers the spool has let go of), on this thread,
    // while the spool's workers compress the pairs before it: the figure is
    // what that camera and the spool keep together. The pools hold what a
    // recording holds at most (the pairs waiting, the one being handed over,
    // the one being painted) before the first pair is painted, as the
    // camera's are before a recording starts.
    constexpr PixelFormat kFormat = MovieRecorder::kStereoPixelFormat;
    int frame = 0;
    using Clock = std::chrono::steady_clock;
    const std::function<bool()> stopped = interrupted;
    SyntheticFramePainter painter;
    if (const Status reserved = painter.reserve(kFormat, width, height, 2 * (result.bound + 2), stopped);
        !reserved.ok()) {
        if (reserved.error().kind == ErrorKind::Cancelled)
            result.pairsPerSecond = -1;
        return result;
    }
    // The next pair; nothing once interrupted, which is heard between bands
    // of a view's rows (a 4K view takes a while to paint at this priority on
    // a busy machine).
    const auto pair = [&] {
        std::vector<SampleBufferRef> views;
        for (const auto& [role, camera] : {std::pair{SyntheticScene::Role::wider, CaptureDeviceType::builtInUltraWideCamera},
                                           std::pair{SyntheticScene::Role::narrower,
                                                     CaptureDeviceType::builtInWideAngleCamera}}) {
            PixelBufferRef image = painter.paint(kFormat, width, height, role, camera, frame, stopped);
            if (!image || interrupted())
                return std::vector<SampleBufferRef>{};
            SampleTiming timing;
            timing.presentationTimeStamp = MediaTime::make(frame, 30);
            timing.duration = MediaTime::make(1, 30);
            views.push_back(SampleBuffer::makeWithImage(std::move(image), timing));
        }
        return views;
    };
    // Ended without a figure: the pairs still waiting are dropped, and those
    // being compressed left, instead of compressed for nothing.
    const auto cutShort = [&] {
        spool.value()->abandon();
        SpoolMeasure unmeasured = result;
        unmeasured.pairsPerSecond = -1;
        return unmeasured;
    };
    // Appends the next pair once the spool takes it; false once a recording
    // started or the end was asked for.
    const auto appendNext = [&] {
        const auto views = pair();
        if (views.empty())
            return false;
        while (!spool.value()->appendFrame(views, MediaTime::make(frame, 30))) {
            if (interrupted())
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ++frame;
        return !interrupted();
    };
    // Pairs kept so far: those taken and no longer waiting.
    const auto kept = [&] { return frame - spool.value()->pendingFrames(); };
    // Warm: several bounds through the pools and every compression worker.
    const auto warming = Clock::now();
    while (kept() < 2 * result.bound &&
           std::chrono::duration<double>(Clock::now() - warming).count() < window.maximumSeconds) {
        if (!appendNext())
            return cutShort();
    }
    result.warmPairs = kept();
    const int madeBefore = painter.buffersMade(kFormat, width, height);
    const auto start = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    while (elapsed() < window.maximumSeconds &&
           (elapsed() < window.minimumSeconds || kept() - result.warmPairs < window.bounds * result.bound)) {
        if (!appendNext())
            return cutShort();
    }
    result.countedPairs = kept() - result.warmPairs;
    result.countedSeconds = elapsed();
    result.buffersMadeWhileCounting = painter.buffersMade(kFormat, width, height) - madeBefore;
    // The pairs still waiting are kept before the spool is read back, and
    // an end asked for meanwhile is heard.
    while (spool.value()->pendingFrames() > 0) {
        if (interrupted())
            return cutShort();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!spool.value()->finish().ok())
        return result;
    if (spool.value()->frameCount() > 0)
        result.keptFormat = spool.value()->frame(0).format;
    result.pairsPerSecond = result.countedSeconds > 0 ? result.countedPairs / result.countedSeconds : 0;
    return result;
}

}  // namespace lumo
