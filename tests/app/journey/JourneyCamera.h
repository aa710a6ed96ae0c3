#pragma once

#include <QList>

#include <future>

namespace lumo {
class CameraView;
class SyntheticStereoCameraBackend;
}  // namespace lumo

namespace lumo::test {

// The camera screens of the window as a journey reaches them: their
// controllers, and the synthetic camera behind one, whose start or stop a
// journey can hold (cameras slow to start or stop) to find the screen in
// the state it checks however fast the machine is.
class JourneyCamera {
public:
    JourneyCamera() = delete;

    // The camera screens' controllers in the window.
    static QList<CameraView*> views();
    // The one whose session runs and takes commands, or null.
    static CameraView* ready();
    // The synthetic camera behind the screen, or null (with a test failure).
    static SyntheticStereoCameraBackend* synthetic(CameraView& view);

    // What holds a step of the camera until released, at the latest when
    // it goes.
    class Hold {
    public:
        ~Hold() { release(); }
        std::shared_future<void> until() const { return m_until; }
        void release() {
            if (!m_released)
                m_promise.set_value();
            m_released = true;
        }

    private:
        std::promise<void> m_promise;
        std::shared_future<void> m_until = m_promise.get_future().share();
        bool m_released = false;
    };
};

}  // namespace lumo::test
