#include "pickers/PhotoGridPickerModel.h"

#include "photos/PhotoLibrary.h"
#include "pickers/PickerTexts.h"
#include "pickers/PickerThumbnailProvider.h"
#include "vocabulary/Localized.h"

#include <QQmlEngine>
#include <QUrl>

#include <filesystem>
#include <vector>

namespace lumo {

PhotoGridPickerModel::PhotoGridPickerModel(std::shared_ptr<PhotoLibrary> library, PhotoFetchOptions fetchOptions,
                                           int selectionLimit, std::optional<PickerFilter> matching,
                                           std::optional<QString> title, QObject* parent)
    : QAbstractListModel(parent),
      m_library(std::move(library)),
      m_fetchOptions(std::move(fetchOptions)),
      m_matching(matching),
      m_title(std::move(title)) {
    m_selection.setSelectionLimit(selectionLimit);
    connect(&m_selection, &GridSelectionModel::selectionChanged, this, [this] {
        if (!m_assets.empty())
            emit dataChanged(index(0), index(int(m_assets.size()) - 1), {SelectedRole});
        emit selectionTextsChanged();
    });
}

int PhotoGridPickerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_assets.size());
}

QVariant PhotoGridPickerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_assets.size()))
        return {};
    const PhotoAssetRecord& asset = m_assets[size_t(index.row())];
    switch (role) {
    case IdentifierRole:
        return QString::fromStdString(asset.localIdentifier);
    case ThumbnailRole:
        return thumbnailSource(asset);
    case IsVideoRole:
        return asset.mediaType == PhotoMediaType::video;
    case DurationRole:
        return asset.mediaType == PhotoMediaType::video ? PickerTexts::durationText(double(asset.durationMs) / 1000.0)
                                                        : QString();
    case SelectedRole:
        return m_selection.isSelected(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> PhotoGridPickerModel::roleNames() const {
    return {{IdentifierRole, "identifier"},
            {ThumbnailRole, "thumbnail"},
            {IsVideoRole, "isVideo"},
            {DurationRole, "durationText"},
            {SelectedRole, "selected"}};
}

QString PhotoGridPickerModel::emptyText() const { return PickerTexts::emptyStateText(m_matching); }
QString PhotoGridPickerModel::cancelText() const { return localized("Cancel"); }
QString PhotoGridPickerModel::addText() const { return PickerTexts::addText(m_selection.selectionCount()); }
QString PhotoGridPickerModel::selectAllText() const { return PickerTexts::selectAllText(m_selection.allSelected()); }

void PhotoGridPickerModel::prepareThumbnails(QObject* view) {
    if (QQmlEngine* engine = view ? qmlEngine(view) : nullptr)
        PickerThumbnailProvider::install(*engine);
}

void PhotoGridPickerModel::loadAssets() {
    std::vector<PhotoAssetRecord> assets;
    if (m_library) {
        auto fetched = m_library->fetchAssets(m_fetchOptions);
        if (fetched.ok())
            assets = std::move(fetched.value());
    }
    std::erase_if(assets, [](const PhotoAssetRecord& asset) { return !isThere(asset); });
    QStringList identifiers;
    identifiers.reserve(qsizetype(assets.size()));
    for (const PhotoAssetRecord& asset : assets)
        identifiers << QString::fromStdString(asset.localIdentifier);
    beginResetModel();
    m_assets = std::move(assets);
    endResetModel();
    m_selection.setAssets(identifiers);
    emit assetsLoaded();
    emit selectionTextsChanged();
}

bool PhotoGridPickerModel::isThere(const PhotoAssetRecord& asset) {
    if (asset.notLocal)
        return true;  // fetched when it is picked
    std::error_code error;
    return std::filesystem::is_regular_file(asset.path, error);
}

std::vector<PhotoAssetRecord> PhotoGridPickerModel::selectedAssets() const {
    std::vector<PhotoAssetRecord> chosen;
    chosen.reserve(size_t(m_selection.selectionCount()));
    for (const QString& identifier : m_selection.selection()) {
        const int position = m_selection.indexOf(identifier);
        if (position >= 0 && size_t(position) < m_assets.size())
            chosen.push_back(m_assets[size_t(position)]);
    }
    return chosen;
}

void PhotoGridPickerModel::confirmSelection() { emit confirmed(selectedAssets()); }

void PhotoGridPickerModel::cancel() { emit cancelled(); }

QString PhotoGridPickerModel::thumbnailSource(const PhotoAssetRecord& asset) {
    const QString kind = asset.mediaType == PhotoMediaType::video ? QStringLiteral("video") : QStringLiteral("image");
    return QStringLiteral("image://lumopickerthumbnails/") + kind + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(asset.path)));
}

}  // namespace lumo
