/*
 * Builds a throwaway folder tree under one temporary root and points the process environment at
 * it. The constructor has to finish before the application reads its environment or settings,
 * since it changes variables of the whole process and writes the settings file. A global pointer
 * gives tests the live object until it is destroyed.
 */
#include "app/journey/JourneyHome.h"

#include "PermissionsKit/LinuxPermissionPlatform.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <cstdlib>

namespace lumo::test {

namespace {

const JourneyHome* g_current = nullptr;

// Missing parents are created too, but the mode is set on the last folder only; chmod applies it
// exactly, whatever the umask.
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
    setVariable("HOME", made(home));
    const QString config = made(home + QStringLiteral("/.config"));
    setVariable("XDG_CONFIG_HOME", config);
    setVariable("XDG_DATA_HOME", made(dataPath()));
    setVariable("XDG_CACHE_HOME", made(home + QStringLiteral("/.cache")));
    // The XDG specification wants the runtime folder open to its owner alone, hence 0700.
    setVariable("XDG_RUNTIME_DIR", made(root() + QStringLiteral("/runtime"), 0700));
    setVariable("TMPDIR", made(root() + QStringLiteral("/tmp")));
    made(root() + QStringLiteral("/files"));
    // Nothing here creates this socket, so sound clients fail to connect rather than reach the
    // desktop's server.
    setVariable("PULSE_SERVER", QStringLiteral("unix:") + root() + QStringLiteral("/no-sound-server"));
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "WAYLAND_DISPLAY",
                             "LUMO_CAPTURE_BACKEND", "LUMO_SYNTHETIC_MOTION", "LUMO_ODR_SOURCE_URL"})
        ::unsetenv(name);
    setVariable("LIBGL_ALWAYS_SOFTWARE", QStringLiteral("1"));
    QFile settings(made(config + QStringLiteral("/Lumo/Lumo Stereo Shooter")) + QStringLiteral("/settings.ini"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write(QByteArray("[General]\n") + LinuxPermissionPlatform::kSyntheticCameraKey + "=true\n");
    g_current = this;
}

JourneyHome::~JourneyHome() { g_current = nullptr; }

// Valid only while a home exists, as the pointer is dereferenced unchecked.
const JourneyHome& JourneyHome::current() { return *g_current; }

QString JourneyHome::root() const { return QString::fromStdString(m_directory.path().string()); }

QString JourneyHome::path() const { return root() + QStringLiteral("/home"); }

QString JourneyHome::dataPath() const { return path() + QStringLiteral("/.local/share"); }

// Only builds the path: "Movies" gives files/Movies under the root, which the caller creates.
QString JourneyHome::file(const QString& name) const { return root() + QStringLiteral("/files/") + name; }

}  // namespace lumo::test
