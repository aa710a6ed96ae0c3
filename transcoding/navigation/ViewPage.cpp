/*
 * Builds the pages of the navigation path and gives them equality and a hash. Each factory sets
 * the case and only the payload that goes with it; the other fields keep their defaults and so
 * compare equal between pages of one case. qHash covers the same fields as operator== and must not
 * use one that equality ignores, or equal pages could hash differently.
 */
#include "navigation/ViewPage.h"
#include <QHashFunctions>
#include <QMetaEnum>

namespace lumo {
namespace {

// Models compare by their own identity rule; two absent models are equal.
template <typename Model>
bool sameModel(const std::shared_ptr<Model>& a, const std::shared_ptr<Model>& b) {
    // With only one side absent this yields false, and it keeps the comparison below from
    // dereferencing a null pointer.
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

template <typename Model>
size_t hashModel(const std::shared_ptr<Model>& model, size_t seed) {
    // The 1 or 0 marks a present or an absent model in the hash input. The model's own qHash has
    // to agree with its operator==, or equal pages would hash apart.
    return model ? qHashMulti(seed, 1, qHash(*model)) : qHashMulti(seed, 0);
}

template <typename List>
size_t hashList(const std::optional<List>& list, size_t seed) {
    // An empty list takes the 1 branch and an absent one the 0 branch, matching equality, which
    // holds the two different.
    return list ? qHashMulti(seed, 1, qHashRange(list->begin(), list->end())) : qHashMulti(seed, 0);
}

}  // namespace

ViewPage ViewPage::camera() { return ViewPage(Case::camera); }

ViewPage ViewPage::settings() { return ViewPage(Case::settings); }

ViewPage ViewPage::videoTranscoding(std::shared_ptr<VideoInfoModel> inputModel,
                                    std::shared_ptr<VideoInfoModel> outputModel, bool isSingle) {
    ViewPage page(Case::videoTranscoding);
    page.m_videoInput = std::move(inputModel);
    page.m_videoOutput = std::move(outputModel);
    page.m_isSingle = isSingle;
    return page;
}

ViewPage ViewPage::imageTranscoding(std::shared_ptr<ImageInfoModel> inputModel,
                                    std::shared_ptr<ImageInfoModel> outputModel, bool isSingle) {
    ViewPage page(Case::imageTranscoding);
    page.m_imageInput = std::move(inputModel);
    page.m_imageOutput = std::move(outputModel);
    page.m_isSingle = isSingle;
    return page;
}

ViewPage ViewPage::batchVideoTranscoding(std::optional<QList<QUrl>> fileURLs,
                                         std::optional<QStringList> itemIdentifiers) {
    ViewPage page(Case::batchVideoTranscoding);
    page.m_fileURLs = std::move(fileURLs);
    page.m_itemIdentifiers = std::move(itemIdentifiers);
    return page;
}

ViewPage ViewPage::batchImageTranscoding(std::optional<QList<QUrl>> fileURLs,
                                         std::optional<QStringList> itemIdentifiers) {
    ViewPage page(Case::batchImageTranscoding);
    page.m_fileURLs = std::move(fileURLs);
    page.m_itemIdentifiers = std::move(itemIdentifiers);
    return page;
}

QString ViewPage::name() const {
    // The text is the enumerator's own spelling as Q_ENUM registers it, so renaming a Case changes
    // what QML reads.
    return QString::fromLatin1(QMetaEnum::fromType<Case>().valueToKey(static_cast<int>(m_case)));
}

bool ViewPage::operator==(const ViewPage& other) const {
    return m_case == other.m_case && sameModel(m_videoInput, other.m_videoInput) &&
           sameModel(m_videoOutput, other.m_videoOutput) && sameModel(m_imageInput, other.m_imageInput) &&
           sameModel(m_imageOutput, other.m_imageOutput) && m_isSingle == other.m_isSingle &&
           m_fileURLs == other.m_fileURLs && m_itemIdentifiers == other.m_itemIdentifiers;
}

size_t qHash(const ViewPage& page, size_t seed) {
    // Each result seeds the next step, so a field's position counts as well as its value.
    seed = qHashMulti(seed, static_cast<int>(page.pageCase()), page.isSingle());
    seed = hashModel(page.videoInputModel(), seed);
    seed = hashModel(page.videoOutputModel(), seed);
    seed = hashModel(page.imageInputModel(), seed);
    seed = hashModel(page.imageOutputModel(), seed);
    seed = hashList(page.fileURLs(), seed);
    return hashList(page.itemIdentifiers(), seed);
}

}  // namespace lumo
