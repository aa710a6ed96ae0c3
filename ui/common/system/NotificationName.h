#pragma once

namespace lumo {

// The names of the application's notifications (NotificationCenter).
struct NotificationName {
    // The root window is about to change size; the object is a
    // WindowTransition (the new size and the orientation it leads to).
    static constexpr const char* hookWindowWillTransition = "HookWindowWillTransition";
    // The device orientation changed (DeviceRotationViewModifier observes it).
    static constexpr const char* deviceOrientationDidChange = "DeviceOrientationDidChange";
    // Subtitle search and focus.
    static constexpr const char* searchSubtitleNext = "SearchSubtitleNext";
    static constexpr const char* escSubtitle = "EscSubtitle";
    static constexpr const char* escSubtitleFocused = "EscSubtitleFocused";
    static constexpr const char* researchSubtitle = "ResearchSubtitle";
    static constexpr const char* subtitleFocused = "SubtitleFocused";
};

}  // namespace lumo
