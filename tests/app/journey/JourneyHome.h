#pragma once

#include "support/TemporaryDirectory.h"

#include <QString>

namespace lumo::test {

// The home folder of a new user, made before the application starts: HOME,
// the XDG configuration, data, cache and runtime folders and TMPDIR all
// point inside it, so the application finds no settings, library or model of
// an earlier run. The desktop has no sound server (so no audio input), no
// accelerometer and no desktop theme (Qt's own file dialog); the synthetic
// stereo camera is allowed in the settings, as the README says; no
// on-demand address is set.
class JourneyHome {
public:
    JourneyHome();
    ~JourneyHome();
    JourneyHome(const JourneyHome&) = delete;
    JourneyHome& operator=(const JourneyHome&) = delete;

    // The one of the process.
    static const JourneyHome& current();

    // $HOME.
    QString path() const;
    // $XDG_DATA_HOME.
    QString dataPath() const;
    // A file in a folder of the test's own, beside the home.
    QString file(const QString& name) const;

private:
    QString root() const;

    TemporaryDirectory m_directory;
};

}  // namespace lumo::test
