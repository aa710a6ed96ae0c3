#include "recording/RecordingCapacity.h"

#include "camera/SyntheticFramePainter.h"
#include "dispatch/ProcessorCount.h"
#include "files/StandardPaths.h"
#include "recording/RecordingSpool.h"
#include "system/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <map>
#include <vector>
#include <cmath>
#include <thread>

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

QString rateKey(const CaptureSize& size) {
    return QStringLiteral("recording/keptPairsPerSecond/%1x%2").arg(size.width).arg(size.height);
}

}  // namespace

RecordingCapacity::RecordingCapacity(SettingsStore& store, Measure measure)
    : m_store(store), m_measure(measure ? std::move(measure) : Measure(&RecordingCapacity::measureSpool)) {}

RecordingCapacity* RecordingCapacity::installed() { return installedCapacity().get(); }

void RecordingCapacity::install(std::shared_ptr<RecordingCapacity> capacity) {
    installedCapacity() = std::move(capacity);
}

RecordingCapacity::~RecordingCapacity() {
    if (m_background.valid())
        m_background.wait();
}

void RecordingCapacity::forgetOtherMachine() {
    const int processors = availableProcessorCount();
    if (m_store.integer(kProcessorsKey, -1) == processors)
        return;
    // Another machine, or the same one with other processors: measure again.
    m_store.remove(rateKey(sizeOf(ResolutionAndFPSOption::res4K_30FPS)));
    m_store.remove(rateKey(sizeOf(ResolutionAndFPSOption::res1080p_30FPS)));
    m_store.setValue(kProcessorsKey, processors);
}

std::optional<double> RecordingCapacity::stored(const QString& key) const {
    bool ok = false;
    const double rate = m_store.value(key).toDouble(&ok);
    if (ok && std::isfinite(rate) && rate >= 0)
        return rate;
    return std::nullopt;
}

void RecordingCapacity::measureInBackground() {
    forgetOtherMachine();
    if (m_background.valid())
        return;
    std::vector<CaptureSize> sizes;
    for (const ResolutionAndFPSOption option :
         {ResolutionAndFPSOption::res4K_30FPS, ResolutionAndFPSOption::res1080p_30FPS}) {
        if (!stored(rateKey(sizeOf(option))))
            sizes.push_back(sizeOf(option));
    }
    if (sizes.empty())
        return;
    // One size after the other: two at once would measure each other.
    m_background = std::async(std::launch::async, [measure = m_measure, sizes] {
        std::map<QString, double> rates;
        for (const CaptureSize& size : sizes)
            rates[rateKey(size)] = std::max(0.0, measure(size.width, size.height));
        return rates;
    });
}

double RecordingCapacity::pairsPerSecond(ResolutionAndFPSOption option) {
    forgetOtherMachine();
    const CaptureSize size = sizeOf(option);
    const QString key = rateKey(size);
    if (const auto rate = stored(key))
        return *rate;
    if (m_background.valid()) {
        // Waits for what is still being measured, then keeps it all.
        for (const auto& [measuredKey, rate] : m_background.get())
            m_store.setValue(measuredKey, rate);
        m_background = {};
        if (const auto rate = stored(key))
            return *rate;
    }
    const double measured = std::max(0.0, m_measure(size.width, size.height));
    m_store.setValue(key, measured);
    return measured;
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
    const QString measured =
        QStringLiteral("This computer keeps about %1 of the %2 frames a second of %3 on %4 processors, not all of them")
            .arg(figure(pairsPerSecond(wanted)))
            .arg(sizeOf(wanted).framesPerSecond)
            .arg(resolutionAndFPSOption::rawValue(wanted))
            .arg(availableProcessorCount());
    if (kept == wanted)
        return measured + QStringLiteral(": a recording may lose frames.");
    return measured + QStringLiteral(", so the camera records %1 instead.").arg(resolutionAndFPSOption::rawValue(kept));
}

QString RecordingCapacity::spoolMeasureStem() {
    return QStringLiteral("capacity-%1").arg(QCoreApplication::applicationPid());
}

double RecordingCapacity::measureSpool(int width, int height) {
    // The process in the name keeps one run's measure apart from another's.
    const QString path = QDir(temporaryPath()).filePath(spoolMeasureStem() + QLatin1String(RecordingSpool::kSuffix));
    auto spool = RecordingSpool::create(path, 8);
    if (!spool.ok())
        return 0;
    // Not a recording: its name goes at once (the open file stays), so that
    // neither the exit's clean-up nor the next start's recovery meets it.
    spool.value()->discard();
    // Each pair is made the way the synthetic camera films it (into buffers
    // the spool has let go of), on one thread of its own, while the spool's
    // workers compress the pairs before it: the figure is what that camera
    // and the spool keep together.
    SyntheticFramePainter painter;
    const auto pair = [&](int frame) {
        const auto view = [&](SyntheticScene::Role role, CaptureDeviceType camera) {
            SampleTiming timing;
            timing.presentationTimeStamp = MediaTime::make(frame, 30);
            timing.duration = MediaTime::make(1, 30);
            return SampleBuffer::makeWithImage(
                painter.paint(PixelFormat::BGRA32, width, height, role, camera, frame), timing);
        };
        return std::vector<SampleBufferRef>{
            view(SyntheticScene::Role::wider, CaptureDeviceType::builtInUltraWideCamera),
            view(SyntheticScene::Role::narrower, CaptureDeviceType::builtInWideAngleCamera)};
    };
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(800);
    int frame = 0;
    while (Clock::now() < end) {
        const auto views = pair(frame);
        while (!spool.value()->appendFrame(views, MediaTime::make(frame, 30)) && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++frame;
    }
    // What was accepted counts once it is kept.
    if (!spool.value()->finish().ok())
        return 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return seconds > 0 ? double(spool.value()->frameCount()) / seconds : 0;
}

}  // namespace lumo
