// The recording sizes' measure held, as a busy machine holds it for seconds:
// a capacity whose measure waits at a gate until the test lets it go, then
// answers its figures, installed as the process's. Let go of and taken away
// at the end.
#pragma once

#include "recording/RecordingCapacity.h"
#include "support/HeldGate.h"
#include "system/SettingsStore.h"

#include <QString>

#include <atomic>
#include <memory>

namespace lumo::test {

class HeldCapacityMeasure {
public:
    // When the measure starts: on the first question put to the capacity,
    // or in the background before it is installed, as the start starts it.
    enum class Start { Unset, onFirstQuestion, inBackground };

    // Kept pairs a second: `pairs4K` for 4K, `pairs1080` for 1080p; the
    // figures are kept in the settings file `storePath` (which may hold
    // figures already).
    HeldCapacityMeasure(const QString& storePath, double pairs4K, double pairs1080, Start start);
    ~HeldCapacityMeasure();
    HeldCapacityMeasure(const HeldCapacityMeasure&) = delete;
    HeldCapacityMeasure& operator=(const HeldCapacityMeasure&) = delete;

    HeldGate& gate() { return m_gate; }
    // Lets the measure go and ends the run: the capacity is taken away and
    // gone (its measure's thread has left) once this returns.
    void end();
    // The sizes whose measure began so far.
    int measuresBegun() const { return m_begun->load(); }

private:
    HeldGate m_gate;
    std::shared_ptr<std::atomic<int>> m_begun = std::make_shared<std::atomic<int>>(0);
    SettingsStore m_store;
    std::shared_ptr<RecordingCapacity> m_capacity;
};

}  // namespace lumo::test
