#pragma once

#include <QObject>
#include <QString>

namespace lumo {

// Says which capture files went into the photo library from where they
// waited (the pending folder, the temporary directory an earlier run left),
// by the path they had there, so that what was said of them (a photo kept
// pending) can follow. Emitted on the thread that saved the file: receivers
// on the GUI thread get it queued.
class CaptureFileNotices : public QObject {
    Q_OBJECT
public:
    // The process's notices.
    static CaptureFileNotices& shared();

    void announceSaved(const QString& path) { emit saved(path); }

signals:
    // The file at `path` is in the library now, and no longer at `path`.
    void saved(const QString& path);

private:
    CaptureFileNotices() = default;
};

}  // namespace lumo
