/*
 * Backs the picking grid with a list model over the assets a library fetch returns, leaving out
 * local ones whose file is missing; a separate selection model tracks the chosen ones by
 * identifier. The library is given at construction or arrives later: awaitLibrary comes first,
 * then libraryOpened or libraryFailed, and a load asked for in between waits for the opening.
 * After the first load, change notices are gathered into one refresh that edits rows in place
 * where the order allows it. Rows are changed before the selection hears of them, and
 * confirmSelection finally hands out the chosen records.
 */
#include "pickers/PhotoGridPickerModel.h"

#include "photos/PhotoLibrary.h"
#include "pickers/PickerTexts.h"
#include "pickers/PickerThumbnailProvider.h"
#include "vocabulary/Localized.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <unordered_set>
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
        // Without rows the last index would be index(-1), which is invalid. With rows the whole
        // range is announced, since the signal does not say which cells changed, but just for the
        // selected role.
        if (!m_assets.empty())
            emit dataChanged(index(0), index(int(m_assets.size()) - 1), {SelectedRole});
        emit selectionTextsChanged();
    });
    observeLibrary();
}

// Called from the constructor and again from libraryOpened, so a grid that starts without a
// library is observed once it has one.
void PhotoGridPickerModel::observeLibrary() {
    if (!m_library)
        return;
    // The library tells on its own queue; the cells change on the GUI thread.
    QPointer<PhotoGridPickerModel> self(this);
    m_observerToken = m_library->addChangeObserver([self](const PhotoLibraryChange&) {
        // A notice may come while the application is shutting down, when there is no object left
        // to post to. The grid itself is tested in the posted call, on its own thread.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [self] {
                    if (self)
                        self->libraryChanged();
                },
                Qt::QueuedConnection);
    });
}

// May be called again after a failure: the old problem text is cleared and the grid waits anew.
void PhotoGridPickerModel::awaitLibrary() {
    if (m_library || m_opening)
        return;
    m_opening = true;
    m_libraryProblem.clear();
    emit libraryChangedState();
}

// Accepted only while waiting, so a late or second opening is ignored. A null library leaves the
// grid waiting.
void PhotoGridPickerModel::libraryOpened(std::shared_ptr<PhotoLibrary> library) {
    if (!m_opening || !library)
        return;
    m_library = std::move(library);
    m_opening = false;
    // Observing starts before the fetch. A change that lands in between is posted to a later turn,
    // finds the grid loaded and brings a refresh.
    observeLibrary();
    emit libraryChangedState();
    // m_opening is already false at this point; otherwise loadAssets would just put the load off
    // again.
    if (m_loadWanted) {
        m_loadWanted = false;
        loadAssets();
    }
}

// The waiting load is dropped with the failure, so a later successful opening fills the grid only
// after loadAssets is called again.
void PhotoGridPickerModel::libraryFailed(const QString& problem) {
    if (!m_opening)
        return;
    m_opening = false;
    m_loadWanted = false;
    m_libraryProblem = problem;
    emit libraryChangedState();
}

PhotoGridPickerModel::~PhotoGridPickerModel() {
    // A library that is set has been observed, so the token is valid whenever this runs.
    if (m_library)
        m_library->removeChangeObserver(m_observerToken);
}

int PhotoGridPickerModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a cell, and cells have no children.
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
    // Records hold milliseconds and the text takes seconds, so 90500 is passed as 90.5. Images get
    // an empty text.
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
QString PhotoGridPickerModel::openingText() const { return PickerTexts::openingText(); }
QString PhotoGridPickerModel::cancelText() const { return localized("Cancel"); }
// This text and selectAllText depend on the selection, so selectionTextsChanged has to follow
// whatever alters it.
QString PhotoGridPickerModel::addText() const { return PickerTexts::addText(m_selection.selectionCount()); }
QString PhotoGridPickerModel::selectAllText() const { return PickerTexts::selectAllText(m_selection.allSelected()); }

void PhotoGridPickerModel::prepareThumbnails(QObject* view) {
    if (QQmlEngine* engine = view ? qmlEngine(view) : nullptr)
        PickerThumbnailProvider::install(*engine);
}

// A missing library and a failed fetch both give an empty list, which callers cannot tell from a
// library without matches.
std::vector<PhotoAssetRecord> PhotoGridPickerModel::fetchShown() const {
    std::vector<PhotoAssetRecord> assets;
    if (m_library) {
        auto fetched = m_library->fetchAssets(m_fetchOptions);
        if (fetched.ok())
            assets = std::move(fetched.value());
    }
    std::erase_if(assets, [](const PhotoAssetRecord& asset) { return !isThere(asset); });
    return assets;
}

namespace {

QStringList identifiersOf(const std::vector<PhotoAssetRecord>& assets) {
    QStringList identifiers;
    identifiers.reserve(qsizetype(assets.size()));
    for (const PhotoAssetRecord& asset : assets)
        identifiers << QString::fromStdString(asset.localIdentifier);
    return identifiers;
}

}  // namespace

void PhotoGridPickerModel::loadAssets() {
    if (m_opening) {
        m_loadWanted = true;
        return;
    }
    std::vector<PhotoAssetRecord> assets = fetchShown();
    // Taken before the records are moved into the model below.
    const QStringList identifiers = identifiersOf(assets);
    beginResetModel();
    m_assets = std::move(assets);
    endResetModel();
    m_loaded = true;
    // The selection follows the reset, so a selectionChanged it emits announces the new rows and
    // not the old ones.
    m_selection.setAssets(identifiers);
    emit assetsLoaded();
    emit selectionTextsChanged();
}

void PhotoGridPickerModel::libraryChanged() {
    // Before its first load the grid has nothing to bring up to date; a
    // refresh already on its way sees this change too.
    if (!m_loaded || m_refreshQueued)
        return;
    m_refreshQueued = true;
    // The refresh goes to the back of the event queue. With three notices already waiting, the
    // first posts it, the other two return early, and a single fetch serves them.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the fetch, so a change handled from here on can queue another
            // refresh.
            m_refreshQueued = false;
            refreshAssets();
        },
        Qt::QueuedConnection);
}

void PhotoGridPickerModel::refreshAssets() {
    std::vector<PhotoAssetRecord> fresh = fetchShown();
    // Nothing is emitted when the shown records are the same, so changes elsewhere in the library
    // leave the grid alone.
    if (fresh == m_assets)
        return;
    std::unordered_set<std::string> freshIdentifiers;
    for (const PhotoAssetRecord& asset : fresh)
        freshIdentifiers.insert(asset.localIdentifier);
    // The cells gone, last first, a run of neighbours at a time.
    for (int last = int(m_assets.size()) - 1; last >= 0; --last) {
        if (freshIdentifiers.count(m_assets[size_t(last)].localIdentifier))
            continue;
        // Going backwards keeps the lower row numbers valid. If B, C and E of A B C D E are gone,
        // row 4 is removed first and then rows 1 to 2 together.
        int first = last;
        while (first > 0 && !freshIdentifiers.count(m_assets[size_t(first - 1)].localIdentifier))
            --first;
        beginRemoveRows({}, first, last);
        m_assets.erase(m_assets.begin() + first, m_assets.begin() + last + 1);
        endRemoveRows();
        last = first;
    }
    // The cells that stay come in the fetch's order; a fetch that put them in
    // another (a date changed) gets a grid of its own.
    std::unordered_set<std::string> staying;
    for (const PhotoAssetRecord& asset : m_assets)
        staying.insert(asset.localIdentifier);
    std::vector<std::string> stayingInFreshOrder;
    for (const PhotoAssetRecord& asset : fresh)
        if (staying.count(asset.localIdentifier))
            stayingInFreshOrder.push_back(asset.localIdentifier);
    const bool sameOrder = std::equal(
        m_assets.begin(), m_assets.end(), stayingInFreshOrder.begin(), stayingInFreshOrder.end(),
        [](const PhotoAssetRecord& asset, const std::string& identifier) { return asset.localIdentifier == identifier; });
    // Rows A B with a fetch of B A end here, whereas a fetch of X A Y B keeps their order and is
    // handled by insertion.
    if (!sameOrder) {
        beginResetModel();
        m_assets = std::move(fresh);
        endResetModel();
    } else {
        // The new cells, each where the fetch puts it.
        for (size_t row = 0; row < fresh.size(); ++row) {
            // Since the staying rows share the fetch's order, a mismatch means that the fetched
            // asset is new. For A B and a fetch of X A Y B, X goes in at row 0, A matches at 1, Y
            // goes in at 2 and B matches at 3.
            if (row < m_assets.size() && m_assets[row].localIdentifier == fresh[row].localIdentifier) {
                m_assets[row] = fresh[row];  // a flag or a date may have changed
                continue;
            }
            beginInsertRows({}, int(row), int(row));
            m_assets.insert(m_assets.begin() + std::ptrdiff_t(row), fresh[row]);
            endInsertRows();
        }
        // No roles are named, which tells views that any of them may have changed; this covers the
        // records overwritten in place above.
        if (!m_assets.empty())
            emit dataChanged(index(0), index(int(m_assets.size()) - 1));
    }
    m_selection.updateAssets(identifiersOf(m_assets));
    emit assetsLoaded();
    emit selectionTextsChanged();
}

bool PhotoGridPickerModel::isThere(const PhotoAssetRecord& asset) {
    if (asset.notLocal)
        return true;  // fetched when it is picked
    std::error_code error;
    // The error_code form does not throw. A path that cannot be examined gives false, and its
    // asset is left out of the grid.
    return std::filesystem::is_regular_file(asset.path, error);
}

std::vector<PhotoAssetRecord> PhotoGridPickerModel::selectedAssets() const {
    std::vector<PhotoAssetRecord> chosen;
    chosen.reserve(size_t(m_selection.selectionCount()));
    // Follows the selection's order, not the rows'. An identifier without a row is skipped, and
    // the records are copied, so they outlive the grid.
    for (const QString& identifier : m_selection.selection()) {
        const int position = m_selection.indexOf(identifier);
        if (position >= 0 && size_t(position) < m_assets.size())
            chosen.push_back(m_assets[size_t(position)]);
    }
    return chosen;
}

// Emitted for an empty choice too, with an empty list. Closing is left to whoever listens, as with
// cancel.
void PhotoGridPickerModel::confirmSelection() { emit confirmed(selectedAssets()); }

void PhotoGridPickerModel::cancel() { emit cancelled(); }

QString PhotoGridPickerModel::thumbnailSource(const PhotoAssetRecord& asset) {
    const QString kind = asset.mediaType == PhotoMediaType::video ? QStringLiteral("video") : QStringLiteral("image");
    // Encoding the path also turns its slashes into %2F, so the only slash after the host part is
    // the one behind the kind: /a b.jpg becomes image/%2Fa%20b.jpg.
    return QStringLiteral("image://lumopickerthumbnails/") + kind + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(asset.path)));
}

}  // namespace lumo
