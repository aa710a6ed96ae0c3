#pragma once

#include <QPointer>

namespace lumo {

class CameraView;
class VolumeButtonHandler;

// The volume keys as the capture bar's shutter while the bar is shown. The
// keys' blocks are installed on the handler once; each press reaches the
// screen on the GUI thread, where busy and updating states drop it.
class CaptureBarVolumeKeys {
public:
    CaptureBarVolumeKeys(VolumeButtonHandler& handler, CameraView& screen);
    ~CaptureBarVolumeKeys();

    void start();
    void stop();
    bool isStarted() const { return m_started; }

private:
    VolumeButtonHandler& m_handler;
    QPointer<CameraView> m_screen;
    bool m_registered = false;
    bool m_started = false;
};

}  // namespace lumo
