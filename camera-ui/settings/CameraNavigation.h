#pragma once

namespace lumo {

// What the camera screen's back button needs of the navigation: whether the
// camera is the window's root screen, clearing that, and popping the page.
class CameraNavigation {
public:
    virtual ~CameraNavigation() = default;

    virtual bool isRootCamera() const = 0;
    virtual void setIsRootCamera(bool value) = 0;
    // Removes the top page of the navigation path; may finish later.
    virtual void pop() = 0;
};

}  // namespace lumo
