#pragma once

#include "support/TemporaryDirectory.h"

#include <QString>

namespace lumo::test {

// A home folder of the process's own, set before the application starts:
// HOME, the XDG configuration, data, cache and runtime folders and TMPDIR
// all point inside it, so the application finds no settings, library or
// model of an earlier run. No on-demand address is set.
class JourneyHome {
public:
    JourneyHome();
    ~JourneyHome();

    // The one of the process.
    static const JourneyHome& current();

    QString path() const;
    // $XDG_DATA_HOME.
    QString dataPath() const;
    // A file in a folder of the test's own inside the home.
    QString file(const QString& name) const;

private:
    TemporaryDirectory m_directory;
};

}  // namespace lumo::test
