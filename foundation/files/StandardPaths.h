#pragma once

#include <QString>

namespace lumo {

// The application's standard directories, each worked out once on first use
// (after the application has set its name) and kept for the process.
// On Linux these are the XDG locations Qt reports.

// The user's documents directory.
const QString& documentsPath();

// The user's pictures directory (XDG PICTURES), looked up on every call.
QString picturesPath();

// The application's cache directory (~/.cache/<organisation>/<application>).
const QString& cachesPath();

// The application's own data directory (~/.local/share/<organisation>/<application>),
// in place of a library folder.
const QString& libraryPath();

// A temporary directory of the application's own, private to this user: a
// folder inside the system's temporary directory, never that shared directory
// itself; when TMPDIR names no folder, one under the cache directory. Created
// (mode 0700) on first use.
const QString& temporaryPath();
// The same worked out afresh from the environment (temporaryPath() keeps
// its first answer for the process).
QString findTemporaryPath();

// libraryPath() + "/Cookies".
const QString& cookiesPath();

}  // namespace lumo
