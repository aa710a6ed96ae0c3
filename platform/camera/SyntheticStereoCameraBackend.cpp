/*
 * Stands in for a stereo camera session: it keeps device settings, films the synthetic scene and
 * hands frames, sound and photos to a delegate. Starting stores the graph, delegate and queue;
 * then a producer thread, or the caller in manual pacing, makes one moment after another. Each
 * moment takes its tick, frame numbers and settings under the mutex, paints with the mutex free
 * and posts the result to the delivery queue. Photos run on a queue of their own. The tick is the
 * shared clock from which picture and sound times are worked out, so missed moments move it
 * forward too.
 */
#include "camera/SyntheticStereoCameraBackend.h"

#include "camera/SyntheticScene.h"
#include "media/Log.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstring>
#include <utility>

namespace lumo {

namespace {

constexpr int32_t kNanoseconds = 1000000000;

CaptureFormat format(int width, int height, PixelFormat pixelFormat, double maxRate, bool multiCam = true) {
    CaptureFormat f;
    f.width = width;
    f.height = height;
    f.pixelFormat = pixelFormat;
    f.videoSupportedFrameRateRanges = {{1, maxRate}};
    f.isMultiCamSupported = multiCam;
    f.supportedColorSpaces = pixelFormat == PixelFormat::YUV420BiPlanar10
                                 ? std::vector<CaptureColorSpace>{CaptureColorSpace::sRGB, CaptureColorSpace::HLG_BT2020}
                                 : std::vector<CaptureColorSpace>{CaptureColorSpace::sRGB};
    f.supportedStabilizationModes = {0, 1, 2, 4};
    f.supportedMaxPhotoDimensions = {{width, height}};
    return f;
}

}  // namespace

// The devices start with the same list, and the first entry is the active one: 1920 by 1080 at 30
// frames a second, in eight bits.
SyntheticStereoCameraBackend::SyntheticStereoCameraBackend(Pacing pacing)
    : m_pacing(pacing), m_photoQueue(std::make_unique<SerialQueue>("synthetic photo queue")) {
    for (CaptureDeviceType type :
         {CaptureDeviceType::builtInWideAngleCamera, CaptureDeviceType::builtInUltraWideCamera,
          CaptureDeviceType::builtInTelephotoCamera, CaptureDeviceType::builtInDualCamera,
          CaptureDeviceType::builtInDualWideCamera}) {
        Device& device = m_devices[type];
        device.formats = standardFormats();
        device.activeFormat = device.formats.front();
    }
}

// The producer is ended first, then the photo queue goes. Both use this object's members, so
// neither may be left to the members' own destruction order.
SyntheticStereoCameraBackend::~SyntheticStereoCameraBackend() {
    stop();
    m_photoQueue.reset();
}

std::vector<CaptureFormat> SyntheticStereoCameraBackend::standardFormats() {
    std::vector<CaptureFormat> formats;
    // Plain video formats; the first has no photo sizes at all.
    formats.push_back(format(1920, 1080, PixelFormat::YUV420BiPlanar8, 30));
    // With no sizes listed, capturePhoto falls back to 1920 by 1080 unless the request names a
    // size.
    formats.back().supportedMaxPhotoDimensions.clear();
    formats.push_back(format(1920, 1080, PixelFormat::YUV420BiPlanar8, 60));
    formats.push_back(format(1920, 1080, PixelFormat::YUV420BiPlanar10, 30));
    formats.push_back(format(1920, 1080, PixelFormat::YUV420BiPlanar10, 60));
    formats.push_back(format(3840, 2160, PixelFormat::YUV420BiPlanar8, 30));
    formats.push_back(format(3840, 2160, PixelFormat::YUV420BiPlanar10, 30));
    formats.push_back(format(3840, 2160, PixelFormat::YUV420BiPlanar8, 60, false));  // one camera only
    // Photo formats: high quality, depth, 12-megapixel stills.
    for (double rate : {30.0, 60.0}) {
        CaptureFormat photo = format(1920, 1080, PixelFormat::YUV420BiPlanar8, rate);
        photo.isHighPhotoQualitySupported = true;
        photo.supportedDepthDataFormats = {PixelFormat::Unset};
        // The largest size stands last because capturePhoto takes the last entry as its default:
        // 4032 by 3024 here.
        photo.supportedMaxPhotoDimensions = {{1920, 1080}, {4032, 3024}};
        formats.push_back(photo);
    }
    return formats;
}

CameraCalibrationData SyntheticStereoCameraBackend::calibration(CaptureDeviceType camera, int width, int height) {
    CameraCalibrationData data;
    const double focal = camera == CaptureDeviceType::builtInUltraWideCamera   ? 0.55
                         : camera == CaptureDeviceType::builtInTelephotoCamera ? 2.0
                                                                               : 1.0;
    // The focal length is in pixels and grows with the width: at 1920 wide it is 1056 for the
    // ultra-wide camera, 1920 for the wide-angle and 3840 for the telephoto. The principal point
    // is the picture's middle, 960 and 540 at 1080 high.
    data.intrinsicMatrix.at(0, 0) = float(width * focal);
    data.intrinsicMatrix.at(1, 1) = float(width * focal);
    data.intrinsicMatrix.at(2, 0) = float(width / 2.0);
    data.intrinsicMatrix.at(2, 1) = float(height / 2.0);
    data.intrinsicMatrix.at(2, 2) = 1;
    // The first nine numbers are an identity rotation, so the cameras look the same way; the last
    // three are the shift. The wide-angle camera is the origin, and the others move along the
    // first axis only, the ultra-wide to the positive side.
    data.extrinsicMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    if (camera != CaptureDeviceType::builtInWideAngleCamera)
        data.extrinsicMatrix[9] = float(camera == CaptureDeviceType::builtInUltraWideCamera ? kBaselineMillimetres
                                                                                            : -kBaselineMillimetres);
    data.intrinsicMatrixReferenceDimensions = Size{double(width), double(height)};
    data.pixelSize = 0.0014;
    return data;
}

void SyntheticStereoCameraBackend::setFormats(CaptureDeviceType type, std::vector<CaptureFormat> formats) {
    std::lock_guard lock(m_mutex);
    Device& device = m_devices[type];
    device.formats = std::move(formats);
    // Decided after the move, from the stored list. An empty list leaves the device with no active
    // format, and frameRate() then answers 30.
    device.activeFormat = device.formats.empty() ? std::nullopt : std::optional(device.formats.front());
}

bool SyntheticStereoCameraBackend::isMultiCamSupported() const {
    return !m_failures.noMultiCam;
}

bool SyntheticStereoCameraBackend::hasDevice(CaptureDeviceType type) const {
    if (m_failures.missingDevices.count(type))
        return false;
    // A virtual device needs both its cameras: with the ultra-wide missing, the dual wide camera
    // is missing too, while the wide-angle one remains.
    for (CaptureDeviceType constituent : constituentDevices(type))
        if (m_failures.missingDevices.count(constituent))
            return false;
    return true;
}

// The wider camera of the pair comes first. capturePhoto relies on that order to choose which
// picture gets the wider role. A physical camera has no constituents and gives an empty list.
std::vector<CaptureDeviceType> SyntheticStereoCameraBackend::constituentDevices(CaptureDeviceType virtualDevice) const {
    switch (virtualDevice) {
    case CaptureDeviceType::builtInDualWideCamera:
        return {CaptureDeviceType::builtInUltraWideCamera, CaptureDeviceType::builtInWideAngleCamera};
    case CaptureDeviceType::builtInDualCamera:
        return {CaptureDeviceType::builtInWideAngleCamera, CaptureDeviceType::builtInTelephotoCamera};
    default: return {};
    }
}

Status SyntheticStereoCameraBackend::openInput(CaptureDeviceType type) {
    if (m_failures.inputFails || !hasDevice(type))
        return Error{ErrorKind::Unsupported, "AVFoundationErrorDomain", -11814,
                     "cannot open " + captureDevice::name(type)};
    return {};
}

bool SyntheticStereoCameraBackend::hasMicrophone() const {
    return !m_failures.noMicrophone;
}

// A copy is returned, so the caller can go through it while another thread replaces the list. A
// device never set up gives an empty one.
std::vector<CaptureFormat> SyntheticStereoCameraBackend::formats(CaptureDeviceType type) const {
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(type);
    return it == m_devices.end() ? std::vector<CaptureFormat>{} : it->second.formats;
}

Status SyntheticStereoCameraBackend::lockForConfiguration(CaptureDeviceType type) {
    if (m_failures.lockFails)
        return Error{ErrorKind::Unsupported, "AVFoundationErrorDomain", -11852,
                     "cannot lock " + captureDevice::name(type) + " for configuration"};
    std::lock_guard lock(m_mutex);
    m_devices[type].locked = true;
    return {};
}

void SyntheticStereoCameraBackend::unlockForConfiguration(CaptureDeviceType type) {
    std::lock_guard lock(m_mutex);
    m_devices[type].locked = false;
}

void SyntheticStereoCameraBackend::setActiveFormat(CaptureDeviceType type, const CaptureFormat& format) {
    std::lock_guard lock(m_mutex);
    // A running producer asks for the frame rate anew at each moment, so a change of format sets
    // the pace and the timestamps from the next moment on.
    m_devices[type].activeFormat = format;
}

std::optional<CaptureFormat> SyntheticStereoCameraBackend::activeFormat(CaptureDeviceType type) const {
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(type);
    return it == m_devices.end() ? std::nullopt : it->second.activeFormat;
}

void SyntheticStereoCameraBackend::setActiveColorSpace(CaptureDeviceType type, CaptureColorSpace colorSpace) {
    std::lock_guard lock(m_mutex);
    m_devices[type].colorSpace = colorSpace;
}

CaptureColorSpace SyntheticStereoCameraBackend::activeColorSpace(CaptureDeviceType type) const {
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(type);
    return it == m_devices.end() ? CaptureColorSpace::sRGB : it->second.colorSpace;
}

std::vector<double> SyntheticStereoCameraBackend::virtualDeviceSwitchOverVideoZoomFactors(CaptureDeviceType type) const {
    switch (type) {
    case CaptureDeviceType::builtInDualWideCamera: return {2.0};
    case CaptureDeviceType::builtInDualCamera: return {3.0};
    default: return {};
    }
}

CaptureDeviceControls SyntheticStereoCameraBackend::controls(CaptureDeviceType type) const {
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(type);
    return it == m_devices.end() ? CaptureDeviceControls{} : it->second.controls;
}

void SyntheticStereoCameraBackend::setControls(CaptureDeviceType type, const CaptureDeviceControls& controls) {
    std::lock_guard lock(m_mutex);
    m_devices[type].controls = controls;
}

// Waits out any hold, ends the run before, then stores the new session under the mutex. The tick
// and the frame counters are not reset, so at an unchanged rate the timestamps carry on from the
// last session instead of going back.
Status SyntheticStereoCameraBackend::start(const CaptureGraph& graph, std::shared_ptr<ICaptureDelegate> delegate,
                                           std::shared_ptr<SerialQueue> deliveryQueue) {
    // A camera slow to start: whoever starts it waits.
    if (const std::shared_future<void> held = m_failures.startHeldUntil; held.valid())
        held.wait();
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_graph = graph;
        m_delegate = std::move(delegate);
        m_deliveryQueue = std::move(deliveryQueue);
        // The graph's connections bring their own angles.
        m_rotation.clear();
        if (graph.wideAngleVideoConnection)
            m_rotation[CaptureOutput::wideAngleVideoData] = graph.wideAngleVideoConnection->videoRotationAngle;
        if (graph.ultraWideVideoConnection)
            m_rotation[CaptureOutput::ultraWideVideoData] = graph.ultraWideVideoConnection->videoRotationAngle;
    }
    // Set only once graph, delegate and queue are in place, since produceOne and changeSubject
    // take it as the sign that there is a session to serve.
    m_running = true;
    if (m_pacing != Pacing::manual) {
        // The thread carries its own number and leaves its loop when the current one differs. The
        // running flag alone would not do: a later start sets it again, and an old thread could
        // take itself for the new one.
        const uint64_t generation = ++m_generation;
        m_producer = std::thread([this, generation] { run(generation); });
    }
    return {};
}

// Flag and generation change before the join, otherwise the join would wait for a loop with no
// reason to end. Graph and delegate stay stored, so a photo asked for after a stop still has a
// source and a receiver.
void SyntheticStereoCameraBackend::stop() {
    if (const std::shared_future<void> held = m_failures.stopHeldUntil; held.valid())
        held.wait();
    m_running = false;
    ++m_generation;
    // A thread cannot join itself. A stop called on the producer thread only marks the end, and
    // the loop leaves at its next check.
    if (m_producer.joinable() && m_producer.get_id() != std::this_thread::get_id())
        m_producer.join();
}

void SyntheticStereoCameraBackend::setSubjectChangeInterval(int milliseconds) {
    std::lock_guard lock(m_mutex);
    // Zero turns the changes off and a negative number counts as zero. The -1 below makes the next
    // frame start a new wait, so time already passed does not count towards the new interval.
    m_subjectChangeIntervalMs = std::max(0, milliseconds);
    m_subjectSince = -1;
}

// Copies what it needs under the mutex and posts to the delivery queue after letting it go. It
// locks for itself, which is why produceOne calls it outside its own locked section.
void SyntheticStereoCameraBackend::changeSubject() {
    std::shared_ptr<ICaptureDelegate> delegate;
    std::shared_ptr<SerialQueue> queue;
    CaptureDeviceType device;
    bool focusedOnAPoint = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || !m_delegate || !m_deliveryQueue || !m_graph.input)
            return;
        device = *m_graph.input;
        // Only a device asked to watch its subject area says that it changed.
        const CaptureDeviceControls& controls = m_devices[device].controls;
        if (!controls.subjectAreaChangeMonitoringEnabled)
            return;
        // Decides only whether a line is logged; the delegate is told in either case.
        focusedOnAPoint = controls.focusMode != FocusMode::continuousAutoFocus;
        delegate = m_delegate;
        queue = m_deliveryQueue;
    }
    ++m_subjectAreaChanges;
    if (focusedOnAPoint)
        logLine("Synthetic camera: the scene's subject changed; %s says so", captureDevice::name(device).c_str());
    // Delegate and device are captured by value, so the call stays valid if a new session replaces
    // the stored delegate before the queue gets to it.
    queue->async([delegate, device] { delegate->subjectAreaDidChange(device); });
}

void SyntheticStereoCameraBackend::setVideoRotationAngle(CaptureOutput output, double degrees) {
    std::lock_guard lock(m_mutex);
    // produceOne copies the angles for each moment, so a change shows from the next frame. The
    // next start discards it in favour of the angles in its graph.
    m_rotation[output] = degrees;
}

double SyntheticStereoCameraBackend::videoRotationAngle(CaptureOutput output) const {
    std::lock_guard lock(m_mutex);
    auto it = m_rotation.find(output);
    return it == m_rotation.end() ? 0 : it->second;
}

// Takes no lock although it reads the graph and the devices: call it with m_mutex held, as run()
// and produceOne() do. The fastest of the active format's ranges wins, and 30 stands in when there
// is no input, format or usable range.
double SyntheticStereoCameraBackend::frameRate() const {
    if (!m_graph.input)
        return 30;
    auto it = m_devices.find(*m_graph.input);
    if (it == m_devices.end() || !it->second.activeFormat)
        return 30;
    double rate = 0;
    for (const FrameRateRange& range : it->second.activeFormat->videoSupportedFrameRateRanges)
        rate = std::max(rate, range.maxFrameRate);
    return rate > 0 ? rate : 30;
}

void SyntheticStereoCameraBackend::run(uint64_t generation) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    int64_t firstTick;
    {
        std::lock_guard lock(m_mutex);
        // The tick may be well past zero from earlier sessions, while the loop counts from its own
        // start. This offset ties the two together.
        firstTick = m_tick;
    }
    int64_t next = 0;  // moments since the start
    while (m_running && m_generation == generation) {
        double rate;
        {
            std::lock_guard lock(m_mutex);
            rate = frameRate();
        }
        if (m_pacing == Pacing::realTime) {
            // Each wake-up is reckoned from the start, not from the last frame, so small delays do
            // not add up: at 30 a second moment 90 is due at 3 s however late the one before it
            // was.
            std::this_thread::sleep_until(started + std::chrono::nanoseconds(int64_t(next * 1e9 / rate)));
            if (!m_running || m_generation != generation)
                break;
            // A camera that falls behind loses the moments it missed, as a
            // sensor does: the frames it makes keep their true times.
            next = std::max(next, int64_t(std::chrono::duration<double>(Clock::now() - started).count() * rate));
            std::lock_guard lock(m_mutex);
            // Say moment 5 at 30 a second wakes only after 0.25 s. The clock is then at moment 7,
            // so two are counted as missed and the frame gets tick 7. A tick already further on,
            // as after missMoments, is left as it is.
            if (firstTick + next > m_tick) {
                m_missed += firstTick + next - m_tick;
                m_tick = firstTick + next;
            }
        }
        // In real time the frame is posted and the clock goes on. Otherwise the producer waits
        // until the queue has run the delivery, so it goes as fast as the receiver allows and no
        // faster.
        if (!produceOne(m_pacing != Pacing::realTime))
            break;
        ++next;
    }
}

// Moves the tick and the missed count together. The next frame then comes later by that many
// moments, is preceded by as many drops, and its sound covers the gap. Negative counts do nothing.
void SyntheticStereoCameraBackend::missMoments(int count) {
    std::lock_guard lock(m_mutex);
    m_tick += std::max(0, count);
    m_missed += std::max(0, count);
}

int SyntheticStereoCameraBackend::videoBuffersMade() const {
    std::lock_guard lock(m_mutex);
    const int width = m_graph.videoWidth > 0 ? m_graph.videoWidth : 1920;
    const int height = m_graph.videoHeight > 0 ? m_graph.videoHeight : 1080;
    return m_painter.buffersMade(m_graph.videoPixelFormat, width, height);
}

void SyntheticStereoCameraBackend::reserveVideoFrames(int frames) {
    PixelFormat format;
    int width;
    int height;
    int outputs;
    {
        std::lock_guard lock(m_mutex);
        format = m_graph.videoPixelFormat;
        width = m_graph.videoWidth > 0 ? m_graph.videoWidth : 1920;
        height = m_graph.videoHeight > 0 ? m_graph.videoHeight : 1080;
        // Both video outputs draw from the same pool, having the same format and size, so ten
        // frames with two connections need 20 buffers. With no connection the count is still taken
        // once.
        outputs = (m_graph.wideAngleVideoConnection ? 1 : 0) + (m_graph.ultraWideVideoConnection ? 1 : 0);
    }
    if (frames <= 0) {
        m_painter.release();
        return;
    }
    // Made here, not on the thread that films: the frames go on meanwhile.
    if (const Status reserved = m_painter.reserve(format, width, height, frames * std::max(1, outputs));
        !reserved.ok())
        logLine("Synthetic camera: the buffers of %d frames could not be made ready: %s", frames,
                reserved.error().description.c_str());
}

void SyntheticStereoCameraBackend::emitFrames(int count) {
    // Each frame is delivered before the next is made, so when this returns the delegate has had
    // them. A stop in between ends the loop early.
    for (int i = 0; i < count && m_running; ++i)
        produceOne(true);
}

// Makes and delivers one moment; false means there is no session, which ends the producer's loop.
// State is copied and counters advance in one locked section, so a moment sees one consistent set
// of settings, and the slow painting holds up no setter.
bool SyntheticStereoCameraBackend::produceOne(bool wait) {
    CaptureGraph graph;
    std::shared_ptr<ICaptureDelegate> delegate;
    std::shared_ptr<SerialQueue> queue;
    double rate;
    int64_t tick;
    int64_t soundFrom;
    int64_t missed;
    int widerFrame = 0;
    int narrowerFrame = 0;
    bool subjectChanged = false;
    std::map<CaptureOutput, double> rotation;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || !m_delegate || !m_deliveryQueue)
            return false;
        graph = m_graph;
        delegate = m_delegate;
        queue = m_deliveryQueue;
        rate = frameRate();
        rotation = m_rotation;
        tick = m_tick++;
        // Taken and cleared in one step under the lock, so a missed moment is reported before one
        // frame and not again before the next.
        missed = std::exchange(m_missed, 0);
        // The scene's subject stays its while; then another comes.
        const double seconds = tick / rate;
        // The time can jump back when the rate goes up: tick 300 is 10 s at 30 a second but 5 s at
        // 60. The wait then starts over, as it does after -1.
        if (m_subjectSince < 0 || seconds < m_subjectSince)
            m_subjectSince = seconds;
        if (m_subjectChangeIntervalMs > 0 && (seconds - m_subjectSince) * 1000 >= m_subjectChangeIntervalMs) {
            m_subjectSince = seconds;
            subjectChanged = true;
        }
        // Sound starts where the last buffer ended. If that was tick 4 and the next frame has tick
        // 8, m_soundTick is 5 and the buffer covers the four moments 5 to 8.
        soundFrom = m_soundTick >= 0 && m_soundTick < tick ? m_soundTick : tick;
        m_soundTick = tick + 1;
        // The numbers painted into the picture count frames made by each camera, not ticks, so a
        // missed moment leaves a gap in the timestamps but none in these numbers.
        if (graph.ultraWideVideoConnection)
            widerFrame = m_counters[graph.ultraWideVideoConnection->source]++;
        if (graph.wideAngleVideoConnection)
            narrowerFrame = m_counters[graph.wideAngleVideoConnection->source]++;
    }
    SampleTiming timing;
    // Worked out from the tick each time rather than by adding durations, so rounding does not
    // build up: at 30 a second tick 1 lies 33333333 ns after the start and tick 3 exactly
    // 100000000 ns.
    timing.presentationTimeStamp =
        MediaTime::make(int64_t(std::llround((kClockStartSeconds + tick / rate) * kNanoseconds)), kNanoseconds);
    timing.duration = MediaTime::make(int64_t(std::llround(kNanoseconds / rate)), kNanoseconds);
    const int width = graph.videoWidth > 0 ? graph.videoWidth : 1920;
    const int height = graph.videoHeight > 0 ? graph.videoHeight : 1080;
    // Each output's frames come turned by its connection's angle.
    const auto picture = [&](SyntheticScene::Role role, CaptureDeviceType camera, int frame, CaptureOutput output) {
        const double angle = rotation.count(output) ? rotation.at(output) : 0;
        if (angle == 0)
            return SampleBuffer::makeWithImage(
                m_painter.paint(graph.videoPixelFormat, width, height, role, camera, frame), timing);
        // A turned picture is painted and turned as BGRA and converted last, so it does not come
        // from the painter's pools. Only the unturned case uses pooled buffers.
        PixelBufferRef turned = CapturedPhoto::turned(SyntheticScene::paint(width, height, role, camera, frame), angle);
        return SampleBuffer::makeWithImage(graph.videoPixelFormat == PixelFormat::BGRA32
                                               ? turned
                                               : SyntheticScene::convert(*turned, graph.videoPixelFormat),
                                           timing);
    };

    std::function<void()> delivery;
    // The moments missed since the last frame, each told as dropped before it.
    std::function<void()> drops;
    // Paired delivery needs both video connections; the two pictures then travel in one collection
    // with the same timing. Otherwise the wide-angle output alone delivers, and with neither a
    // moment can still carry sound.
    if (graph.isSynchronized() && graph.wideAngleVideoConnection && graph.ultraWideVideoConnection) {
        if (missed > 0)
            drops = [delegate, missed] {
                SynchronizedDataCollection dropped;
                dropped.ultraWide = SynchronizedDataCollection::Video{nullptr, true};
                dropped.wideAngle = SynchronizedDataCollection::Video{nullptr, true};
                for (int64_t i = 0; i < missed; ++i)
                    delegate->didOutputSynchronizedDataCollection(dropped);
            };
        SynchronizedDataCollection collection;
        collection.ultraWide = SynchronizedDataCollection::Video{
            picture(SyntheticScene::Role::wider, graph.ultraWideVideoConnection->source, widerFrame,
                    CaptureOutput::ultraWideVideoData)};
        collection.wideAngle = SynchronizedDataCollection::Video{
            picture(SyntheticScene::Role::narrower, graph.wideAngleVideoConnection->source, narrowerFrame,
                    CaptureOutput::wideAngleVideoData)};
        const bool depthListed = std::find(graph.synchronizedOutputs.begin(), graph.synchronizedOutputs.end(),
                                           CaptureOutput::depthData) != graph.synchronizedOutputs.end();
        // A listed depth output without a connection delivers nothing; the video still comes.
        if (depthListed && graph.has(CaptureOutput::depthData))
            collection.depth =
                SynchronizedDataCollection::Depth{calibration(graph.wideAngleVideoConnection->source, width, height)};
        delivery = [delegate, collection] { delegate->didOutputSynchronizedDataCollection(collection); };
    } else if (graph.has(CaptureOutput::wideAngleVideoData) && graph.wideAngleVideoConnection) {
        if (missed > 0)
            drops = [delegate, missed] {
                for (int64_t i = 0; i < missed; ++i)
                    delegate->didDropSampleBuffer(CaptureOutput::wideAngleVideoData);
            };
        SampleBufferRef frame =
            picture(SyntheticScene::Role::narrower, graph.wideAngleVideoConnection->source, narrowerFrame,
                    CaptureOutput::wideAngleVideoData);
        delivery = [delegate, frame] { delegate->didOutputSampleBuffer(frame, CaptureOutput::wideAngleVideoData); };
    }
    SampleBufferRef audio;
    if (graph.has(CaptureOutput::audioData) && graph.audioInput && hasMicrophone()) {
        // The sound runs on through moments the camera missed.
        const int64_t first = int64_t(std::llround(soundFrom * kAudioSampleRate / rate));
        // Both ends are rounded from the tick, not from a buffer length, so at a steady rate one
        // buffer's end is the next one's beginning, with no sample lost or doubled even when the
        // rate does not divide evenly.
        const int64_t last = int64_t(std::llround((tick + 1) * kAudioSampleRate / rate));
        auto data = std::make_shared<AudioData>();
        data->sampleFormat = AudioData::SampleFormat::Int16;
        data->channelCount = 2;
        data->sampleRate = kAudioSampleRate;
        data->frameCount = last - first;
        data->bytes.resize(size_t(data->frameCount) * data->bytesPerFrame());
        auto* samples = reinterpret_cast<int16_t*>(data->bytes.data());
        for (int64_t i = 0; i < data->frameCount; ++i) {
            // The phase comes from the sample's place in the whole stream, so the 440 Hz tone
            // passes from buffer to buffer without a click. Left and right get the same value.
            const auto value = int16_t(8000 * std::sin(2 * M_PI * 440.0 * double(first + i) / kAudioSampleRate));
            samples[2 * i] = samples[2 * i + 1] = value;
        }
        SampleTiming audioTiming;
        audioTiming.presentationTimeStamp =
            MediaTime::make(int64_t(std::llround(kClockStartSeconds * kAudioSampleRate)) + first, kAudioSampleRate);
        audioTiming.duration = MediaTime::make(data->frameCount, kAudioSampleRate);
        audio = SampleBuffer::makeWithAudio(std::move(data), audioTiming);
    }
    ++m_framesProduced;
    // Counts only moments the delegate is told about; without a video delivery there are no drops
    // to report and the total stays.
    if (drops)
        m_momentsMissed += missed;
    // Everything is captured by value because the queue may run this after produceOne has
    // returned. Drops go first, then the picture and then the sound, so the delegate hears of
    // moments in the order of their time.
    auto all = [drops, delivery, audio, delegate] {
        if (drops)
            drops();
        if (delivery)
            delivery();
        if (audio)
            delegate->didOutputSampleBuffer(audio, CaptureOutput::audioData);
    };
    if (wait)
        queue->sync(all);
    else
        queue->async(all);
    // Said after the frame that shows it.
    if (subjectChanged)
        changeSubject();
    return true;
}

void SyntheticStereoCameraBackend::capturePhoto(const PhotoCaptureRequest& request) {
    ++m_photosRequested;
    std::shared_ptr<ICaptureDelegate> delegate;
    std::optional<CaptureDeviceType> input;
    int width = 1920;
    int height = 1080;
    {
        std::lock_guard lock(m_mutex);
        delegate = m_delegate;
        // The graph's own photo source goes before its input. The size comes from that device's
        // active format, unless the request gives a positive width and height, which replace both.
        input = m_graph.photoSource ? m_graph.photoSource : m_graph.input;
        if (input && m_devices[*input].activeFormat) {
            const CaptureFormat& format = *m_devices[*input].activeFormat;
            if (!format.supportedMaxPhotoDimensions.empty()) {
                width = format.supportedMaxPhotoDimensions.back().width;
                height = format.supportedMaxPhotoDimensions.back().height;
            }
        }
    }
    if (request.maxWidth > 0 && request.maxHeight > 0) {
        width = request.maxWidth;
        height = request.maxHeight;
    }
    if (!delegate || !input)
        return;
    // Copied now, so that changing the failure settings later does not alter a photo already asked
    // for.
    const Failures failures = m_failures;
    m_photoQueue->async([this, request, delegate, input, width, height, failures] {
        if (failures.photoDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(failures.photoDelayMs));
        if (failures.photosHeldUntil.valid())
            failures.photosHeldUntil.wait();
        std::vector<std::optional<CaptureDeviceType>> sources;
        // A request without constituents still makes one photo, from the input itself and with no
        // source device named in it.
        if (request.constituentDevices.empty())
            sources.push_back(std::nullopt);
        for (CaptureDeviceType device : request.constituentDevices)
            sources.push_back(device);
        if (failures.photosNarrowerFirst)
            std::reverse(sources.begin(), sources.end());
        // Each source gets its own callback, and a failure does not end the loop: of two
        // constituents, one can report an error and the other still deliver its picture.
        for (size_t i = 0; i < sources.size(); ++i) {
            CapturedPhoto photo;
            photo.requestId = request.id;
            photo.sourceDeviceType = sources[i];
            if (failures.photoFails) {
                delegate->didFinishProcessingPhoto(
                    photo, Error::make(ErrorKind::Io, "the synthetic camera was told to fail this photo"));
                continue;
            }
            const std::vector<CaptureDeviceType> pair = constituentDevices(*input);
            // Only the first camera of a virtual input's pair gets the wider role. For the dual
            // wide input that is the ultra-wide one; a plain photo, or an input without
            // constituents, is painted as the narrower.
            const bool wider = sources[i] && !pair.empty() && *sources[i] == pair.front();
            const CaptureDeviceType camera = sources[i].value_or(*input);
            // The request's id takes the place of the frame number, so the blocks tell which
            // request a picture answers, up to the counter's ten bits: id 1030 reads back as 6.
            PixelBufferRef picture = CapturedPhoto::turned(
                SyntheticScene::paint(width, height,
                                      wider ? SyntheticScene::Role::wider : SyntheticScene::Role::narrower, camera,
                                      int(request.id)),
                request.rotationAngle);
            auto bytes = CapturedPhoto::encodeJpeg(*picture);
            if (!bytes.ok()) {
                delegate->didFinishProcessingPhoto(photo, bytes.error());
                continue;
            }
            photo.fileData = std::move(bytes.value());
            // The synthetic cameras film the same field: the region is the whole picture.
            photo.properties.regions = {ImageRegion{"CleanAperture", 0, 0, 1, 1}};
            // The pixels were already turned above, so the orientation stays 1 whatever angle was
            // asked for; another value would have a viewer turn them twice.
            photo.properties.orientation = 1;
            // Uses the size after turning, so that the calibration's reference dimensions match
            // the picture delivered. A photo with no named source gets none, even when the request
            // asks for it.
            if (request.cameraCalibrationDataDelivery && sources[i])
                photo.cameraCalibrationData = calibration(camera, picture->width(), picture->height());
            delegate->didFinishProcessingPhoto(photo, std::nullopt);
        }
    });
}

}  // namespace lumo
