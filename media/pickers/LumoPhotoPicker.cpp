/*
 * Runs a picking round from opening the grid to emptying the selection again. setPresenting builds
 * or drops the grid model, and its confirmed signal leads to pickerConfirmed, which stores the
 * assets, writes their identifiers and, when a callback is set, starts the extraction on the
 * thread pool. Two separate selections are kept, and usesFetchOptions decides which of them a
 * round fills and empties. Work that ends elsewhere comes back through a queued call on qApp and
 * checks a QPointer there, because the picker or its grid may have gone in the meantime.
 */
#include "pickers/LumoPhotoPicker.h"

#include "PermissionsKit/PermissionPlatform.h"
#include "library/LibraryHeldNotice.h"
#include "library/VideoInfoExtractor.h"
#include "photos/PhotoLibrary.h"
#include "pickers/PickerTexts.h"
#include "vocabulary/Localized.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>

namespace lumo {

namespace {

// Equality here means the same identifiers in the same order: [A, B] differs from [B, A], while a
// changed date or flag goes unnoticed. Lists of different length are unequal, so an empty list
// matches only another empty one, which the setters below rely on to stop.
bool sameAssets(const std::vector<PhotoAssetRecord>& a, const std::vector<PhotoAssetRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const PhotoAssetRecord& x, const PhotoAssetRecord& y) {
                          return x.localIdentifier == y.localIdentifier;
                      });
}

// Adapts the extractor's four-argument progress report to the three arguments of ProgressBlock,
// dropping the last one. An empty progress function is tolerated.
LumoPhotoPicker::Extraction videoExtraction() {
    return [](const QStringList& identifiers, const LumoPhotoPicker::ProgressBlock& progress)
               -> std::optional<LumoPhotoPicker::Models> {
        auto extraction = VideoInfoExtractor::extractVideoInfos(
            std::nullopt, identifiers, [&](int index, int count, double fraction, bool) {
                if (progress)
                    progress(index, count, fraction);
            });
        return std::move(extraction.models);
    };
}

}  // namespace

LumoPhotoPicker::LumoPhotoPicker(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
    // Filled in here so that startExtraction can call it unchecked; calling an empty std::function
    // throws.
    if (!m_options.extraction)
        m_options.extraction = videoExtraction();
}

// The grid is created without a QObject parent, so the picker owns it. If it has already gone the
// QPointer is null and the delete does nothing.
LumoPhotoPicker::~LumoPhotoPicker() { delete m_grid; }

void LumoPhotoPicker::setPresenting(bool presenting) {
    if (presenting == m_isPresenting)
        return;
    m_isPresenting = presenting;
    if (m_grid) {
        // Deletion is deferred because this often runs inside the grid's own confirmed or
        // cancelled signal, where deleting the sender at once would pull it away under its own
        // emit.
        m_grid->deleteLater();
        m_grid = nullptr;
    }
    if (presenting) {
        m_grid = new PhotoGridPickerModel(m_options.library, gridFetchOptions(), gridSelectionLimit(),
                                          m_options.matching, usesFetchOptions() ? m_options.title : std::nullopt);
        connect(m_grid, &PhotoGridPickerModel::confirmed, this,
                [this](const std::vector<PhotoAssetRecord>& assets) { pickerConfirmed(assets); });
        connect(m_grid, &PhotoGridPickerModel::cancelled, this, [this] { setPresenting(false); });
        if (!m_options.library)
            openSharedLibrary(m_grid);
    }
    // Both fields are settled before either signal, so a handler of one can read the other: a grid
    // while presenting, null otherwise.
    emit gridChanged();
    emit isPresentingChanged();
}

void LumoPhotoPicker::openSharedLibrary(PhotoGridPickerModel* grid) {
    // Opened on the pool: the media folder may be on a disk spinning up or
    // a share that stopped answering, and the window never waits for it.
    // The grid shows at once, saying the library opens, and is filled (or
    // says why it could not be) when the opening ends; a grid closed by then
    // is gone, and the library stays open for the next one.
    grid->awaitLibrary();
    QPointer<PhotoGridPickerModel> target(grid);
    QThreadPool::globalInstance()->start([target] {
        auto opened = PhotoLibrary::shared();
        std::shared_ptr<PhotoLibrary> library = opened.ok() ? opened.value() : nullptr;
        // Another copy of the program holding it is said plainly, as the
        // window says it; anything else with the library's own words.
        QString problem;
        if (!opened.ok())
            problem = LibraryHeldNotice::isHeld(opened.error())
                          ? LibraryHeldNotice::text(opened.error())
                          : PickerTexts::openingFailedText(QString::fromStdString(opened.error().description));
        // The library travels by value, which keeps it open until the call is delivered. The grid
        // is tested inside the call, on the thread that also deletes it, so it cannot vanish
        // between the test and the use.
        QMetaObject::invokeMethod(
            qApp,
            [target, library, problem] {
                if (!target)
                    return;
                if (library)
                    target->libraryOpened(library);
                else
                    target->libraryFailed(problem);
            },
            Qt::QueuedConnection);
    });
}

void LumoPhotoPicker::setShowAlert(bool show) {
    if (show == m_showAlert)
        return;
    m_showAlert = show;
    emit showAlertChanged();
}

PhotoFetchOptions LumoPhotoPicker::gridFetchOptions() const {
    return m_options.fetchOptions ? *m_options.fetchOptions : PickerQuery::libraryFetchOptions(m_options.matching);
}

// Zero means no limit, and a negative count is treated the same way: 5 stays 5, -3 becomes 0.
int LumoPhotoPicker::gridSelectionLimit() const {
    return usesFetchOptions() ? 0 : std::max(0, m_options.maxSelectionCount);
}

void LumoPhotoPicker::tap() {
    if (!m_options.needTapGesture)
        return;
    // The answer is handled in a later turn of the event loop even if the callback runs at once,
    // so tap returns before the picker or the alert shows.
    QPointer<LumoPhotoPicker> self(this);
    PermissionPlatform::shared().requestPhotoLibraryAuthorization([self](int state) {
        QMetaObject::invokeMethod(
            qApp,
            [self, state] {
                if (!self)
                    return;
                // A state still undetermined after the request counts as refused and raises the
                // alert. A value outside both branches changes nothing.
                if (state == PermissionPlatform::authorizedState || state == PermissionPlatform::limitedState)
                    self->setPresenting(true);
                else if (state >= PermissionPlatform::notDeterminedState && state <= PermissionPlatform::deniedState)
                    self->setShowAlert(true);
            },
            Qt::QueuedConnection);
    });
}

void LumoPhotoPicker::openSettings() {
    PermissionPlatform& platform = PermissionPlatform::shared();
    if (platform.canOpenSettingsPage())
        platform.openSettingsPage();
}

QString LumoPhotoPicker::alertTitle() { return localized("Photo Library Access Denied"); }
QString LumoPhotoPicker::alertMessage() {
    return localized("Please enable photo library access in Settings to continue using this feature.");
}
QString LumoPhotoPicker::alertSettingsText() { return localized("Go to Settings"); }
QString LumoPhotoPicker::alertCancelText() { return localized("Cancel"); }

// The outcome is stored before the picker closes. Without a callback the identifiers have
// therefore been written and emptied again by the time isPresentingChanged is emitted.
void LumoPhotoPicker::pickerConfirmed(const std::vector<PhotoAssetRecord>& assets) {
    if (usesFetchOptions())
        setSelectedItems(assets);
    else
        setSelection(assets);
    setPresenting(false);
}

// For dates 10, none, 30, 10 the result is 30, the first 10, the second 10, then the undated one.
// Without dateOf the creationDateMs of each record decides.
std::vector<PhotoAssetRecord> LumoPhotoPicker::newestFirst(std::vector<PhotoAssetRecord> assets,
                                                           const DateOf& dateOf) {
    auto date = [&](const PhotoAssetRecord& asset) -> std::optional<int64_t> {
        return dateOf ? dateOf(asset) : std::optional<int64_t>(asset.creationDateMs);
    };
    // Dated before undated, then later before earlier: a strict weak order,
    // so the stable sort keeps equals (and the undated) in the order given.
    std::stable_sort(assets.begin(), assets.end(), [&](const PhotoAssetRecord& a, const PhotoAssetRecord& b) {
        const std::optional<int64_t> da = date(a);
        const std::optional<int64_t> db = date(b);
        if (da.has_value() != db.has_value())
            return da.has_value();
        // Both are dated or both undated here, so testing da covers db as well. Two undated assets
        // compare as equal.
        return da && *da > *db;
    });
    return assets;
}

void LumoPhotoPicker::writeIdentifiers(const std::vector<PhotoAssetRecord>& assets) {
    QStringList identifiers;
    for (const PhotoAssetRecord& asset : assets)
        identifiers << QString::fromStdString(asset.localIdentifier);
    m_selectedIdentifiers = identifiers;
    emit selectedIdentifiersChanged();
}

// The library picker's outcome, in picking order.
void LumoPhotoPicker::setSelection(std::vector<PhotoAssetRecord> selection) {
    // Also ends the recursion below. Without a callback a pick of [A] writes [A], calls itself
    // with an empty list, writes that, calls itself once more and returns here, since empty equals
    // empty.
    if (sameAssets(selection, m_selection))
        return;
    m_selection = std::move(selection);
    writeIdentifiers(m_selection);
    if (!m_selectedIdentifiers.isEmpty() && m_options.onSelected)
        startExtraction(false);
    else
        setSelection({});
}

// The spatial grid's outcome, newest first.
void LumoPhotoPicker::setSelectedItems(std::vector<PhotoAssetRecord> selectedItems) {
    if (sameAssets(selectedItems, m_selectedItems))
        return;
    m_selectedItems = std::move(selectedItems);
    // Only the written identifiers are sorted; m_selectedItems keeps the order of picking, and the
    // comparison above works on that order.
    writeIdentifiers(newestFirst(m_selectedItems));
    if (!m_selectedIdentifiers.isEmpty() && m_options.onSelected)
        startExtraction(true);
    else
        setSelectedItems({});
}

void LumoPhotoPicker::emptyOwnSelection() {
    if (usesFetchOptions())
        setSelectedItems({});
    else
        setSelection({});
}

void LumoPhotoPicker::startExtraction(bool fromGrid) {
    const bool empty = fromGrid ? m_selectedItems.empty() : m_selection.empty();
    if (empty) {
        emptyOwnSelection();
        return;
    }
    // Copies are taken so that the pool job reads no member of the picker. If the picker is
    // destroyed meanwhile, the extraction still finishes and onSelected is still called.
    const QStringList identifiers = m_selectedIdentifiers;
    QPointer<LumoPhotoPicker> self(this);
    Extraction extraction = m_options.extraction;
    ProgressBlock progressBlock = m_options.downloadProgressBlock;
    SelectedBlock onSelected = m_options.onSelected;
    QThreadPool::globalInstance()->start([self, identifiers, extraction, progressBlock, onSelected] {
        std::optional<Models> models =
            extraction(identifiers, [&progressBlock](int index, int count, double fraction) {
                // The index counts from zero, so the first of three items is logged as 1/3.
                qDebug() << QStringLiteral("%1/%2").arg(index + 1).arg(count);
                if (progressBlock)
                    progressBlock(index, count, fraction);
            });
        // Runs on the pool thread, so a callback that touches the interface has to move to the GUI
        // thread itself. A failed extraction skips it, yet the selection is emptied below either
        // way.
        if (models && onSelected)
            onSelected(*models);
        // Posted after onSelected has returned, so the identifiers stay readable while the
        // callback works.
        QMetaObject::invokeMethod(
            qApp, [self] {
                if (self)
                    self->emptyOwnSelection();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace lumo
