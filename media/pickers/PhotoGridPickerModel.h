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
    QString addText() const;
    bool addEnabled() const { return m_selection.selectionCount() > 0; }
    QString selectAllText() const;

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

    std::shared_ptr<PhotoLibrary> m_library;
    PhotoFetchOptions m_fetchOptions;
    std::optional<PickerFilter> m_matching;
    std::optional<QString> m_title;
    std::vector<PhotoAssetRecord> m_assets;
    GridSelectionModel m_selection;
    uint64_t m_observerToken = 0;
    bool m_loaded = false;
    bool m_refreshQueued = false;
};

}  // namespace lumo
