#pragma once

#include "settings/ResolutionAndFPSOption.h"

#include <QString>

#include <functional>
#include <future>
#include <map>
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
    ~RecordingCapacity();  // waits for a measure still running
    RecordingCapacity(const RecordingCapacity&) = delete;
    RecordingCapacity& operator=(const RecordingCapacity&) = delete;

    static RecordingCapacity* installed();
    static void install(std::shared_ptr<RecordingCapacity> capacity);

    // Measures the sizes not measured yet on a thread of its own (the
    // application starts it at start-up), so that the first use need not
    // wait, or waits only for what is still being measured.
    void measureInBackground();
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
    // The name, without suffix, of this process's measuring spool.
    static QString spoolMeasureStem();

    // Kept pairs a second needed per frame a second of the camera.
    static constexpr double kHeadroom = 1.25;

private:
    void forgetOtherMachine();
    std::optional<double> stored(const QString& key) const;

    SettingsStore& m_store;
    Measure m_measure;
    std::future<std::map<QString, double>> m_background;  // by store key
};

}  // namespace lumo
