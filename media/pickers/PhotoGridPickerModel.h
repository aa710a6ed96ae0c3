#pragma once

#include "photos/PhotoAssetRecord.h"
#include "photos/PhotoFetchOptions.h"
#include "pickers/GridSelectionModel.h"
#include "pickers/PickerFilter.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lumo {

class PhotoLibrary;

// The picking grid's cells: the library's assets for the fetch options, in
// fetch order, with their thumbnails, duration texts and selected state.
// Only what is there shows: an asset whose file has gone (deleted by hand,
// its folder away) is left out until the library drops or finds it again.
// Once loaded, the grid follows the library: a photo or movie saved while it
// shows (a recording's movie made after its stop) gets its cell, a deleted
// one loses it, and the cells still there keep their selection.
// The library may come after the grid shows (it is opened off the window's
// thread: its media folder may be on a disk spinning up): meanwhile the grid
// says it is opening, and says why when it could not be opened.
// Every decision belongs to the GridSelectionModel it holds; this model
// fetches, describes the cells and reports the outcome (Add: the chosen
// assets in selection order; Cancel: nothing).
class PhotoGridPickerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the pickers")
    Q_PROPERTY(GridSelectionModel* selection READ selection CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY assetsLoaded)
    Q_PROPERTY(bool opening READ opening NOTIFY libraryChangedState)
    Q_PROPERTY(QString openingText READ openingText CONSTANT)
    Q_PROPERTY(QString libraryProblem READ libraryProblem NOTIFY libraryChangedState)
    Q_PROPERTY(QString addText READ addText NOTIFY selectionTextsChanged)
    Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY selectionTextsChanged)
    Q_PROPERTY(QString selectAllText READ selectAllText NOTIFY selectionTextsChanged)
public:
    enum Role { IdentifierRole = Qt::UserRole + 1, ThumbnailRole, IsVideoRole, DurationRole, SelectedRole };

    PhotoGridPickerModel(std::shared_ptr<PhotoLibrary> library, PhotoFetchOptions fetchOptions, int selectionLimit,
                         std::optional<PickerFilter> matching, std::optional<QString> title,
                         QObject* parent = nullptr);
    ~PhotoGridPickerModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    GridSelectionModel* selection() { return &m_selection; }
    const std::vector<PhotoAssetRecord>& assets() const { return m_assets; }
    QString title() const { return m_title.value_or(QString()); }
    QString emptyText() const;
    QString cancelText() const;
    bool empty() const { return m_assets.empty(); }
    // Whether the library is still being opened (awaitLibrary() without
    // libraryOpened() or libraryFailed() yet).
    bool opening() const { return m_opening; }
    QString openingText() const;
    // Why the library could not be opened; empty while it opens or once open.
    const QString& libraryProblem() const { return m_libraryProblem; }
    QString addText() const;
    bool addEnabled() const { return m_selection.selectionCount() > 0; }
    QString selectAllText() const;

    // The library is being opened elsewhere: the grid waits for it, a load
    // asked for meanwhile (on appearance) runs once it is there.
    void awaitLibrary();
    void libraryOpened(std::shared_ptr<PhotoLibrary> library);
    // The library could not be opened: the grid says `problem` and stays empty.
    void libraryFailed(const QString& problem);

    // Fetches afresh (on appearance) and keeps the assets that are there; a
    // failed fetch shows the empty album.
    Q_INVOKABLE void loadAssets();
    // Gives the engine showing `view` the thumbnail provider (before the
    // first cells ask for pictures).
    Q_INVOKABLE void prepareThumbnails(QObject* view);
    Q_INVOKABLE void confirmSelection();
    Q_INVOKABLE void cancel();

    // The chosen assets, in selection order.
    std::vector<PhotoAssetRecord> selectedAssets() const;
    // The image source of an asset's thumbnail (PickerThumbnailProvider).
    static QString thumbnailSource(const PhotoAssetRecord& asset);
    // Whether the asset can be shown: its file is a regular file, or it is
    // fetched on demand (not local).
    static bool isThere(const PhotoAssetRecord& asset);

signals:
    void assetsLoaded();
    void libraryChangedState();
    void selectionTextsChanged();
    void confirmed(const std::vector<lumo::PhotoAssetRecord>& assets);
    void cancelled();

private:
    // The assets to show: a fresh fetch, without those whose file is not there.
    std::vector<PhotoAssetRecord> fetchShown() const;
    // A library change: one refresh for the changes that come together.
    void libraryChanged();
    // Brings the cells to a fresh fetch row by row, so the view keeps its
    // place and the cells that stay keep theirs and their selection.
    void refreshAssets();
    // Hears the library's changes, on the GUI thread.
    void observeLibrary();

    std::shared_ptr<PhotoLibrary> m_library;
    PhotoFetchOptions m_fetchOptions;
    std::optional<PickerFilter> m_matching;
    std::optional<QString> m_title;
    std::vector<PhotoAssetRecord> m_assets;
    GridSelectionModel m_selection;
    uint64_t m_observerToken = 0;
    bool m_loaded = false;
    bool m_refreshQueued = false;
    bool m_opening = false;
    bool m_loadWanted = false;  // a load asked for while the library opened
    QString m_libraryProblem;
};

}  // namespace lumo
