/*
 * Builds a folder tree below a temporary directory and points the process environment at it, so
 * code that reads those variables later lands inside the tree. The environment is shared by the
 * whole process, so an instance has to exist before anything looks the folders up. The constructor
 * also registers the instance for current(), and the destructor takes that registration back.
 */
#include "app/journeys/support/JourneyHome.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <cstdlib>

namespace lumo::test {

namespace {

const JourneyHome* g_current = nullptr;

// The mode is set by a separate chmod because mkpath's result depends on the umask; parents made
// on the way keep their default mode.
QString made(const QString& path, mode_t mode = 0755) {
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

void setVariable(const char* name, const QString& value) {
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

}  // namespace

JourneyHome::JourneyHome() {
    const QString home = path();
    setVariable("HOME", made(home + QStringLiteral("/home")));
    setVariable("XDG_CONFIG_HOME", made(home + QStringLiteral("/home/.config")));
    setVariable("XDG_DATA_HOME", made(home + QStringLiteral("/home/.local/share")));
    setVariable("XDG_CACHE_HOME", made(home + QStringLiteral("/home/.cache")));
    // The XDG rules ask that only the owner can enter the runtime folder.
    setVariable("XDG_RUNTIME_DIR", made(home + QStringLiteral("/runtime"), 0700));
    setVariable("TMPDIR", made(home + QStringLiteral("/tmp")));
    made(home + QStringLiteral("/files"));
    ::unsetenv("LUMO_ODR_SOURCE_URL");
    g_current = this;
}

JourneyHome::~JourneyHome() { g_current = nullptr; }

// Dereferences the pointer unchecked, so call it only while a JourneyHome lives.
const JourneyHome& JourneyHome::current() { return *g_current; }

QString JourneyHome::path() const { return QString::fromStdString(m_directory.path().string()); }

QString JourneyHome::dataPath() const { return path() + QStringLiteral("/home/.local/share"); }

QString JourneyHome::file(const QString& name) const { return path() + QStringLiteral("/files/") + name; }

}  // namespace lumo::test
