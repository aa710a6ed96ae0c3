/*
 * Lets the volume keys trigger the camera screen between start() and stop(), both harmless to
 * repeat.
 */
#include "capturebar/CaptureBarVolumeKeys.h"

#include "screen/CameraView.h"
#include "volume/VolumeButtonHandler.h"

namespace lumo {

CaptureBarVolumeKeys::CaptureBarVolumeKeys(VolumeButtonHandler& handler, CameraView& screen)
    : m_handler(handler), m_screen(&screen) {}

CaptureBarVolumeKeys::~CaptureBarVolumeKeys() { stop(); }

void CaptureBarVolumeKeys::start() {
    // The screen is a guarded pointer, null once destroyed; starting then does nothing.
    if (m_started || !m_screen)
        return;
    // Later starts reuse the installed blocks and only restart the handler.
    if (!m_registered) {
        m_handler.setUpBlock(m_screen->volumeKeyBlock());
        m_handler.setDownBlock(m_screen->volumeKeyBlock());
        m_registered = true;
    }
    m_handler.startHandler(true);
    m_started = true;
}

void CaptureBarVolumeKeys::stop() {
    if (!m_started)
        return;
    m_handler.stopHandler();
    m_started = false;
}

}  // namespace lumo
