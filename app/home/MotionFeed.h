#pragma once

#include <functional>
#include <memory>

namespace lumo {

// A source of the device's attitude for the banner: pitch and roll in
// radians, delivered on the GUI thread while started. The application
// installs none by default, and the banner then stays at rest.
class MotionFeed {
public:
    using Handler = std::function<void(double pitch, double roll)>;
    using Factory = std::function<std::unique_ptr<MotionFeed>()>;

    virtual ~MotionFeed() = default;

    virtual void start(Handler handler) = 0;
    virtual void stop() = 0;
};

}  // namespace lumo
