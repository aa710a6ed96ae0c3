#pragma once

#include "media/Geometry.h"
#include "playback/HlgToneMapper.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "media/SampleBuffer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// Where frames are drawn in the drawable, in pixels.
struct Viewport {
    double originX = 0;
    double originY = 0;
    double width = 0;
    double height = 0;
    double znear = 0;
    double zfar = 1;

    bool operator==(const Viewport&) const = default;
};

// A frame waiting to be drawn.
struct DisplayFrame {
    PixelBufferRef buffer;  // BGRA, or 8-bit 4:2:0 when the view takes it; nobody writes it any more
    double playTime = 0;    // seconds
    uint64_t serial = 0;    // grows with every frame handed in
    bool isHDR = false;     // came through the HDR road (tone-mapped)
};

// The stereo movie's render view, without the GUI: what to draw, where and
// how turned. The playback reader hands it finished frames from its own
// thread; the view keeps only the newest, and its screen item (engine/quick)
// takes that one and draws it on the GUI thread. Standard frames are shown as
// they come; HDR frames are tone-mapped to standard range first, as there is
// no HDR output.
//
// Made through std::make_shared (the delayed refresh holds it weakly). Every
// operation may be called from any thread.
class SpatialPlayView : public std::enable_shared_from_this<SpatialPlayView> {
public:
    using RefreshSpatial = std::function<void(double seconds)>;
    using DidDisplayer = std::function<void()>;
    using ChangeHandler = std::function<void()>;

    static constexpr Size kDefaultTexturesSize{1920, 1080};

    SpatialPlayView();
    SpatialPlayView(const SpatialPlayView&) = delete;
    SpatialPlayView& operator=(const SpatialPlayView&) = delete;

    // --- What the reader sets ----------------------------------------------

    bool isHDRVideo() const { return m_isHDRVideo; }
    // Switches between the two roads; drops an HDR frame not yet drawn.
    void setIsHDRVideo(bool isHDRVideo);
    double playTime() const { return m_playTime; }
    void setPlayTime(double seconds) { m_playTime = seconds; }
    int64_t displayCode() const { return m_displayCode; }
    void setDisplayCode(int64_t displayCode) { m_displayCode = displayCode; }
    // Asked to redraw the frame at a time once the drawable's size changed.
    void setRefreshSpatial(RefreshSpatial refreshSpatial);
    // Whether the screen draws 8-bit 4:2:0 frames ('420v') itself, converting
    // them to RGB as it draws; the reader then hands them over as decoded and
    // composed, never converting them on the CPU. Off unless the screen item
    // turns it on.
    bool takesYCbCrFrames() const { return m_takesYCbCrFrames; }
    void setTakesYCbCrFrames(bool takesYCbCrFrames) { m_takesYCbCrFrames = takesYCbCrFrames; }

    // --- Frames --------------------------------------------------------------

    // Sets the play time, then shows the frame.
    void renderPixelBuffer(const PixelBufferRef& pixelBuffer, double playTime);
    // Shows a BGRA frame, or an 8-bit 4:2:0 frame when the view takes those;
    // anything else is skipped. The caller must not write the buffer afterwards.
    void renderPixelBuffer(const PixelBufferRef& pixelBuffer);
    // Shows an HDR frame: tone-mapped to BGRA. The sample is consumed.
    void renderHDRSampleBuffer(SampleBufferRef sampleBuffer, double playTime);

    // The newest frame not yet taken, handed over (the slot is left empty).
    std::optional<DisplayFrame> takeNewestFrame();
    // Frames handed in so far.
    uint64_t frameSerial() const;
    // Drops the frame waiting and the tone-mapping buffers.
    void cleanBuffer();

    // --- Geometry --------------------------------------------------------------

    // The frames' size; the viewport follows.
    void refreshViewport(Size texturesSize);
    Size texturesSize() const;
    Viewport viewport() const;
    // The drawable's new size in pixels: a new viewport, then, after the
    // refresh delay of the device model, refreshSpatial with the play time on
    // the main queue.
    void drawableSizeWillChange(Size drawableSize);
    // An iPhone takes longer to put a new drawable in place: 250 ms for the
    // model "iPhone", 50 ms for any other.
    static std::chrono::milliseconds refreshDelayForDeviceModel(std::string_view deviceModel);
    // The model of the device we run on ("iPhone", "iPad", ...), which the
    // application reads from its device information and hands over through
    // the facade; empty until then (a 50 ms delay).
    static void setDeviceModel(std::string deviceModel);
    static std::string deviceModel();
    // The model a machine identifier names: "iPhone" for "iPhone16,2",
    // "iPad" for "iPad13,4"; an identifier of another shape ("x86_64") is
    // its own model.
    static std::string deviceModelForMachineIdentifier(std::string_view machineIdentifier);
    Size drawableSize() const;
    // Only 180 turns the picture (half a turn); any other angle shows it upright.
    void refreshDegrees(int degrees);
    bool isRotatedHalfTurn() const { return m_isRotatedHalfTurn; }

    // Aspect fit, centred, rounded to single precision as the GPU takes it.
    static Viewport calculateCenteredViewportForTextureSize(Size textureSize, Size viewSize);

    // --- The screen item's side --------------------------------------------------

    // Stores the block the player screen wants called when the view is shown.
    void didDisplayerWindow(DidDisplayer didDisplayer);
    // The item entered (true) or left (false) a window.
    void didMoveToWindow(bool hasWindow);
    // Called, on whatever thread made the change, whenever there is something
    // new to draw (a frame, a viewport, a turn). The handler must only
    // schedule work; once setChangeHandler returns, the previous handler is
    // no longer running and will not be called again.
    void setChangeHandler(ChangeHandler changeHandler);

private:
    void notifyChange();
    void showFrame(PixelBufferRef buffer, bool isHDR);

    std::atomic<bool> m_isHDRVideo{false};
    std::atomic<double> m_playTime{0};
    std::atomic<int64_t> m_displayCode{0};
    std::atomic<bool> m_isRotatedHalfTurn{false};
    std::atomic<bool> m_takesYCbCrFrames{false};

    mutable std::mutex m_mutex;  // guards everything below
    RefreshSpatial m_refreshSpatial;
    DidDisplayer m_didDisplayer;
    Size m_texturesSize = kDefaultTexturesSize;
    Size m_drawableSize;
    Viewport m_viewport;
    std::optional<DisplayFrame> m_newestFrame;
    uint64_t m_frameSerial = 0;
    PixelBufferPoolRef m_toneMapPool;

    std::mutex m_toneMapMutex;  // one tone mapping at a time
    HlgToneMapper m_toneMapper;

    std::mutex m_handlerMutex;  // held while the change handler runs
    ChangeHandler m_changeHandler;
};

}  // namespace lumo
