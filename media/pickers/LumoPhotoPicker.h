#pragma once

#include "photos/PhotoAssetRecord.h"
#include "photos/PhotoFetchOptions.h"
#include "pickers/PhotoGridPickerModel.h"
#include "pickers/PickerFilter.h"
#include "video/VideoInfoModel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumo {

class PhotoLibrary;

// Picks photos and movies from the photo library for a caller. With fetch
// options it shows the picking grid over those options (no selection limit)
// and reports the chosen assets newest first; without them it shows the same
// grid over every photo or every movie of the library (up to
// maxSelectionCount, 0 for any number) and reports them in picking order.
// The local identifiers are written to selectedIdentifiers; with an
// onSelected callback the video extraction runs on them off the main thread.
// After every pick the selection empties, which writes an empty list again.
//
// A tap, when asked for, requests library access first: authorised or
// limited opens the picker; anything refused shows the access alert, whose
// "Go to Settings" opens the application's settings page.
class LumoPhotoPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its screen")
    Q_PROPERTY(bool isPresenting READ isPresenting WRITE setPresenting NOTIFY isPresentingChanged)
    Q_PROPERTY(QStringList selectedIdentifiers READ selectedIdentifiers NOTIFY selectedIdentifiersChanged)
    Q_PROPERTY(bool showAlert READ showAlert WRITE setShowAlert NOTIFY showAlertChanged)
    Q_PROPERTY(bool needTapGesture READ needTapGesture CONSTANT)
    Q_PROPERTY(PhotoGridPickerModel* grid READ grid NOTIFY gridChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle CONSTANT)
    Q_PROPERTY(QString alertMessage READ alertMessage CONSTANT)
    Q_PROPERTY(QString alertSettingsText READ alertSettingsText CONSTANT)
    Q_PROPERTY(QString alertCancelText READ alertCancelText CONSTANT)
public:
    using Models = std::vector<std::shared_ptr<VideoInfoModel>>;
    using ProgressBlock = std::function<void(int index, int count, double progress)>;
    using SelectedBlock = std::function<void(const Models& models)>;
    // The extraction of library identifiers; nothing when it failed.
    using Extraction = std::function<std::optional<Models>(const QStringList& identifiers, const ProgressBlock& progress)>;
    // The creation date of an asset, when it has one.
    using DateOf = std::function<std::optional<int64_t>(const PhotoAssetRecord&)>;

    struct Options {
        std::shared_ptr<PhotoLibrary> library;  // the process's library when absent
        std::optional<PickerFilter> matching;
        int maxSelectionCount = 0;
        std::optional<PhotoFetchOptions> fetchOptions;
        std::optional<QString> title;
        bool needTapGesture = false;
        ProgressBlock downloadProgressBlock;
        SelectedBlock onSelected;
        Extraction extraction;  // the video extraction when absent
    };

    explicit LumoPhotoPicker(Options options, QObject* parent = nullptr);
    ~LumoPhotoPicker() override;

    bool isPresenting() const { return m_isPresenting; }
    // Opening makes a fresh grid (empty selection, assets loaded on
    // appearance); closing lets it go. Without a library in the options the
    // grid shows at once and the process's library is opened off the
    // window's thread, the grid filled once it is open.
    void setPresenting(bool presenting);
    const QStringList& selectedIdentifiers() const { return m_selectedIdentifiers; }
    bool showAlert() const { return m_showAlert; }
    void setShowAlert(bool show);
    bool needTapGesture() const { return m_options.needTapGesture; }
    PhotoGridPickerModel* grid() const { return m_grid; }

    // The grid this picker shows: over the fetch options with no limit, or
    // over the library for the filter with maxSelectionCount.
    bool usesFetchOptions() const { return m_options.fetchOptions.has_value(); }
    PhotoFetchOptions gridFetchOptions() const;
    int gridSelectionLimit() const;

    // A tap on the picker's view.
    Q_INVOKABLE void tap();
    // The alert's "Go to Settings".
    Q_INVOKABLE void openSettings();

    static QString alertTitle();
    static QString alertMessage();
    static QString alertSettingsText();
    static QString alertCancelText();

    // The grid's outcome (Add), as the sheet reports it.
    void pickerConfirmed(const std::vector<PhotoAssetRecord>& assets);

    // Newest first, stable; assets without a date follow the dated ones in
    // the order given.
    static std::vector<PhotoAssetRecord> newestFirst(std::vector<PhotoAssetRecord> assets, const DateOf& dateOf = {});

signals:
    void isPresentingChanged();
    // Every write of the identifiers, also of an equal list.
    void selectedIdentifiersChanged();
    void showAlertChanged();
    void gridChanged();

private:
    void setSelection(std::vector<PhotoAssetRecord> selection);
    void setSelectedItems(std::vector<PhotoAssetRecord> selectedItems);
    void writeIdentifiers(const std::vector<PhotoAssetRecord>& assets);
    void emptyOwnSelection();
    void startExtraction(bool fromGrid);
    void openSharedLibrary(PhotoGridPickerModel* grid);

    Options m_options;
    bool m_isPresenting = false;
    QStringList m_selectedIdentifiers;
    bool m_showAlert = false;
    std::vector<PhotoAssetRecord> m_selection;      // the library picker's outcome
    std::vector<PhotoAssetRecord> m_selectedItems;  // the spatial grid's outcome
    QPointer<PhotoGridPickerModel> m_grid;
};

}  // namespace lumo
