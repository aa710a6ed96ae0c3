/*
 * Keeps settings in an INI file and tells listeners about changes and about trouble saving them.
 * Each change goes to QSettings first, then through flush, which syncs the file and updates the
 * write problem, and last valueChanged is emitted. A failed write leaves the new value readable in
 * memory, so the returned bool speaks of the file and not of the value. One store shared by the
 * process is made on first use.
 */
#include "system/SettingsStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

namespace lumo {
namespace {

// The path is kept apart from the store so that it can be chosen before the store exists; an empty
// path means the default one.
struct SharedStore {
    QString filePath;
    std::unique_ptr<SettingsStore> store;
};

SharedStore& sharedStore() {
    static SharedStore instance;
    return instance;
}

}  // namespace

SettingsStore::SettingsStore(const QString& filePath, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini");
}

SettingsStore& SettingsStore::shared() {
    SharedStore& shared = sharedStore();
    if (!shared.store) {
        const QString path = shared.filePath.isEmpty() ? defaultFilePath() : shared.filePath;
        shared.store = std::make_unique<SettingsStore>(path);
    }
    return *shared.store;
}

// Destroys the current shared store, so references obtained from shared() earlier must no longer
// be used. The next shared() call opens the new path.
void SettingsStore::setSharedFilePath(const QString& filePath) {
    SharedStore& shared = sharedStore();
    shared.filePath = filePath;
    shared.store.reset();
}

QString SettingsStore::filePath() const {
    return m_settings->fileName();
}

QVariant SettingsStore::value(const QString& key, const QVariant& fallback) const {
    return m_settings->value(key, fallback);
}

bool SettingsStore::contains(const QString& key) const {
    return m_settings->contains(key);
}

bool SettingsStore::flush(const QString& key, const char* what) {
    // Syncing on each change costs file access every time, but makes a failure known to the caller
    // at once.
    m_settings->sync();
    bool taken = m_settings->status() == QSettings::NoError;
    if (!taken) {
        // Once a write failed the status stays set: whether this one was
        // taken is read back from the file.
        const QSettings file(filePath(), QSettings::IniFormat);
        const QVariant wanted = m_settings->value(key);
        const QVariant stored = file.value(key);
        // The file's existence is asked separately because QSettings reports no error for a file
        // that is not there. An invalid wanted value means the key was removed, so then its
        // absence counts as success.
        taken = QFileInfo(filePath()).isFile() && file.status() == QSettings::NoError &&
                (wanted.isValid() ? stored.isValid() && stored.toString() == wanted.toString() &&
                                        stored.toByteArray() == wanted.toByteArray()
                                  : !file.contains(key));
    }
    if (taken) {
        setWriteProblem({});
        return true;
    }
    const QString reason = m_settings->status() == QSettings::AccessError ? QStringLiteral("the file cannot be written")
                                                                          : QStringLiteral("the file is not readable");
    const QString message = QStringLiteral("The setting \"%1\" could not be %2 in %3: %4")
                                .arg(key, QLatin1String(what), filePath(), reason);
    // The log gets a line for each failed change, while setWriteProblem signals only when its text
    // differs, so repeated failures do not notify listeners again.
    qWarning().noquote() << message;
    setWriteProblem(QStringLiteral("Your settings cannot be saved: %1 cannot be written. Changes last only until "
                                   "the application is closed.")
                        .arg(filePath()));
    return false;
}

void SettingsStore::setWriteProblem(const QString& problem) {
    if (m_writeProblem == problem)
        return;
    m_writeProblem = problem;
    emit writeProblemChanged();
}

bool SettingsStore::setValue(const QString& key, const QVariant& value) {
    m_settings->setValue(key, value);
    const bool flushed = flush(key, "stored");
    // Emitted even when the flush failed, since value() already returns the new value.
    emit valueChanged(key);
    return flushed;
}

int64_t SettingsStore::integer(const QString& key, int64_t fallback) const {
    const QVariant stored = m_settings->value(key);
    if (!stored.isValid())
        return fallback;
    bool converted = false;
    // Numbers may come back from an INI file as text, so "12" is converted to 12, while "abc"
    // gives the fallback.
    const qlonglong number = stored.toLongLong(&converted);
    return converted ? static_cast<int64_t>(number) : fallback;
}

QString SettingsStore::text(const QString& key, const QString& fallback) const {
    const QVariant stored = m_settings->value(key);
    if (!stored.isValid() || !stored.canConvert<QString>())
        return fallback;
    return stored.toString();
}

bool SettingsStore::remove(const QString& key) {
    m_settings->remove(key);
    const bool flushed = flush(key, "removed");
    emit valueChanged(key);
    return flushed;
}

}  // namespace lumo
