#pragma once
#include "image/ImageInfoModel.h"
#include "video/VideoInfoModel.h"
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace lumo {

// One page of the navigation path: which screen it stands for and what that
// screen is opened with. Pages are values; two pages are equal when they are
// the same case and every payload field is equal, where a video model counts
// by its uuid, an image model by its file and an absent list equals only an
// absent list.
class ViewPage {
    Q_GADGET
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool isSingle READ isSingle CONSTANT)
public:
    enum class Case { camera, videoTranscoding, imageTranscoding, settings, batchVideoTranscoding, batchImageTranscoding };
    Q_ENUM(Case)

    // The camera page; also what a default page is.
    ViewPage() = default;

    static ViewPage camera();
    static ViewPage settings();
    static ViewPage videoTranscoding(std::shared_ptr<VideoInfoModel> inputModel,
                                     std::shared_ptr<VideoInfoModel> outputModel, bool isSingle);
    static ViewPage imageTranscoding(std::shared_ptr<ImageInfoModel> inputModel,
                                     std::shared_ptr<ImageInfoModel> outputModel, bool isSingle);
    static ViewPage batchVideoTranscoding(std::optional<QList<QUrl>> fileURLs,
                                          std::optional<QStringList> itemIdentifiers);
    static ViewPage batchImageTranscoding(std::optional<QList<QUrl>> fileURLs,
                                          std::optional<QStringList> itemIdentifiers);

    Case pageCase() const { return m_case; }
    // The case's name, e.g. "batchVideoTranscoding".
    QString name() const;

    // The payloads; empty for the cases that do not carry them.
    const std::shared_ptr<VideoInfoModel>& videoInputModel() const { return m_videoInput; }
    const std::shared_ptr<VideoInfoModel>& videoOutputModel() const { return m_videoOutput; }
    const std::shared_ptr<ImageInfoModel>& imageInputModel() const { return m_imageInput; }
    const std::shared_ptr<ImageInfoModel>& imageOutputModel() const { return m_imageOutput; }
    bool isSingle() const { return m_isSingle; }
    const std::optional<QList<QUrl>>& fileURLs() const { return m_fileURLs; }
    const std::optional<QStringList>& itemIdentifiers() const { return m_itemIdentifiers; }

    bool operator==(const ViewPage& other) const;
    bool operator!=(const ViewPage& other) const { return !(*this == other); }

private:
    explicit ViewPage(Case pageCase) : m_case(pageCase) {}

    Case m_case = Case::camera;
    std::shared_ptr<VideoInfoModel> m_videoInput;
    std::shared_ptr<VideoInfoModel> m_videoOutput;
    std::shared_ptr<ImageInfoModel> m_imageInput;
    std::shared_ptr<ImageInfoModel> m_imageOutput;
    bool m_isSingle = false;
    std::optional<QList<QUrl>> m_fileURLs;
    std::optional<QStringList> m_itemIdentifiers;
};

// Hashing follows equality: the case, then every payload field.
size_t qHash(const ViewPage& page, size_t seed = 0);

}  // namespace lumo

Q_DECLARE_METATYPE(lumo::ViewPage)
