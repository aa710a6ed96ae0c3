#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class QSettings;

namespace lumo {

// The application's user defaults: one persistent key-value store (an INI file
// through QSettings) for every subsystem's values: first-time flags, the
// photo-library grant, the synthetic camera choice, the review prompt's
// bookkeeping, the settings record, sealed values. Writes are flushed at once;
// a write the file does not take (a read-only folder, a full disk) is
// reported, with a warning line naming the file, and the value then lives
// in this process only; writeProblem says so in words the window shows
// until a later write is taken. Used on the GUI thread.
class SettingsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString writeProblem READ writeProblem NOTIFY writeProblemChanged)
public:
    // A store over the INI file at `filePath` (created on the first write).
    explicit SettingsStore(const QString& filePath, QObject* parent = nullptr);
    ~SettingsStore() override;

    // The process's store: "<app config folder>/settings.ini" unless
    // setSharedFilePath() chose another file first (tests do).
    static SettingsStore& shared();
    // Points the shared store at another file; the next shared() opens it.
    static void setSharedFilePath(const QString& filePath);
    static QString defaultFilePath();

    QString filePath() const;
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    bool contains(const QString& key) const;
    // Whether the file took the change (a warning line names the file when not).
    bool setValue(const QString& key, const QVariant& value);
    bool remove(const QString& key);
    // What to tell the user when the file did not take the last write;
    // empty once a write is taken.
    const QString& writeProblem() const { return m_writeProblem; }

    // Typed reads: the stored value converted, or `fallback` when the key is
    // absent or its value does not convert (a text that is not a whole
    // number, a number out of the 64-bit range).
    int64_t integer(const QString& key, int64_t fallback = 0) const;
    QString text(const QString& key, const QString& fallback = {}) const;

signals:
    // A value was written or removed through this store.
    void valueChanged(const QString& key);
    void writeProblemChanged();

private:
    bool flush(const QString& key, const char* what);

    void setWriteProblem(const QString& problem);

    std::unique_ptr<QSettings> m_settings;
    QString m_writeProblem;
};

}  // namespace lumo
