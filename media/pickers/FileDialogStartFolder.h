#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace lumo {

class SettingsStore;

// Where the file dialog opens: the folder the user last picked movies (or
// images) from, while it is still there; otherwise the user's Videos (or
// Pictures) folder; otherwise the home folder. The last folders are kept in
// the settings store, so the next start opens where the user left off.
class FileDialogStartFolder {
public:
    enum class Media { movies, images };

    static constexpr const char* kLastMovieFolderKey = "pickers/lastMovieFolder";
    static constexpr const char* kLastImageFolderKey = "pickers/lastImageFolder";

    // The store is the shared one when none is given.
    explicit FileDialogStartFolder(SettingsStore* store = nullptr);

    QString folder(Media media) const;
    // The folder of the first local file picked becomes the start for this
    // kind of media.
    void remember(Media media, const QList<QUrl>& picked);

private:
    SettingsStore& store() const;

    SettingsStore* m_store;
};

}  // namespace lumo
