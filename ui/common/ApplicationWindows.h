#pragma once

class QQuickWindow;

namespace lumo {

// The application's windows as screens see them.
class ApplicationWindows {
public:
    // The first Qt Quick window among the application's top-level windows
    // (in the order Qt lists them), or nullptr when there is none. Visible
    // windows come before hidden ones.
    static QQuickWindow* firstWindow();
};

}  // namespace lumo
