#pragma once

#include "video/VideoInfoModel.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumo {

// The kinds of file the file picker offers.
enum class PickerContentType { movie, image };

// Picks media files through the file dialog (several at a time) and runs the
// video extraction on them off the main thread. A dialog error logs
// "文件选择错误：" and reports an empty list at once; a failed extraction
// logs the same line and reports nothing.
class LumoFilePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its screen")
    Q_PROPERTY(bool isPresentingPicker READ isPresentingPicker WRITE setPresentingPicker NOTIFY isPresentingPickerChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)
public:
    using Models = std::vector<std::shared_ptr<VideoInfoModel>>;
    using ProgressBlock = std::function<void(int index, int count, double progress)>;
    using SelectedBlock = std::function<void(const Models& models)>;
    // The extraction of file URLs; an error text when it failed.
    struct ExtractionResult {
        Models models;
        std::optional<QString> error;
    };
    using Extraction = std::function<ExtractionResult(const QList<QUrl>& urls, const ProgressBlock& progress)>;

    LumoFilePicker(std::vector<PickerContentType> allowedContentTypes, ProgressBlock downloadProgressBlock,
                   SelectedBlock onSelected, QObject* parent = nullptr);

    void setExtraction(Extraction extraction) { m_extraction = std::move(extraction); }

    bool isPresentingPicker() const { return m_isPresentingPicker; }
    void setPresentingPicker(bool presenting);
    // "Movies (*.mov *.mp4 *.m4v)", "Images (*.heic *.jpg *.jpeg *.png)", in the order given.
    QStringList nameFilters() const;
    static QStringList extensions(PickerContentType type);

    // A tap on the picker's view: the dialog opens, every time.
    Q_INVOKABLE void tap() { setPresentingPicker(true); }
    // The dialog's outcomes.
    Q_INVOKABLE void filesChosen(const QList<QUrl>& urls);
    Q_INVOKABLE void pickFailed(const QString& error);

    static constexpr const char* kErrorPrefix = "文件选择错误：";

private:
    std::vector<PickerContentType> m_allowedContentTypes;
    ProgressBlock m_downloadProgressBlock;
    SelectedBlock m_onSelected;
    Extraction m_extraction;
    bool m_isPresentingPicker = false;

signals:
    void isPresentingPickerChanged();
};

}  // namespace lumo
