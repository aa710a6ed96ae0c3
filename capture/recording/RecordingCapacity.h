#pragma once

#include "settings/ResolutionAndFPSOption.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lumo {

class SettingsStore;

// What this machine keeps of a recording in full. A recording keeps every
// frame the camera films only while the frame spool compresses pairs as fast
// as the camera delivers them, with room to spare for the camera and the
// preview; a CPU does not manage that at every capture size. Each size is
// measured once, on first use, and the figure kept in the settings store
// with the machine's processor count (a different count measures again).
//
// The application installs one; the camera state then falls back from a
// capture size the machine does not keep to the largest one it keeps, and
// the camera settings say why. Without one every size is taken as kept.
// Used on the GUI thread.
class RecordingCapacity {
public:
    // Stereo pairs a second the frame spool keeps at a picture size.
    using Measure = std::function<double(int width, int height)>;

    // `measure` defaults to measureSpool.
    explicit RecordingCapacity(SettingsStore& store, Measure measure = nullptr);

    static RecordingCapacity* installed();
    static void install(std::shared_ptr<RecordingCapacity> capacity);

    // Kept pairs a second at the option's size; measured on first use.
    double pairsPerSecond(ResolutionAndFPSOption option);
    // Whether the spool keeps the option's frame rate with the headroom.
    bool keeps(ResolutionAndFPSOption option);
    // `wanted` when kept; otherwise the largest size kept (at 30 frames a
    // second), or 1080p at 30 when none is.
    ResolutionAndFPSOption keptOption(ResolutionAndFPSOption wanted);
    // Why `wanted` is not recorded as it is, in a sentence; empty when kept.
    QString reason(ResolutionAndFPSOption wanted);

    // Feeds the spool synthetic pairs of that size for a moment and counts
    // what it kept.
    static double measureSpool(int width, int height);

    // Kept pairs a second needed per frame a second of the camera.
    static constexpr double kHeadroom = 1.25;

private:
    SettingsStore& m_store;
    Measure m_measure;
};

}  // namespace lumo
