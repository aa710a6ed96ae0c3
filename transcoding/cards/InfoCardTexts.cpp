/*
 * Builds the texts of an information card from whichever model it is given and rebuilds them when
 * that model announces a change. Setting a model drops the old connections, connects the new
 * model's notify signals to one slot and refreshes at once. The slot recomputes all texts together
 * and then emits a single signal, so the properties never need tracking one by one.
 */
#include "cards/InfoCardTexts.h"

#include "image/ImageInfoModel.h"
#include "video/VideoInfoModel.h"
#include "video/VideoInfoTexts.h"
#include "vocabulary/Localized.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace lumo {

QString InfoCardTexts::nameText(const std::optional<QString>& fileName) {
    return fileName.value_or(QStringLiteral("Unknown"));
}

QString InfoCardTexts::imageDetailText(const std::optional<QSizeF>& size, const std::optional<QString>& fileSize) {
    const QSizeF pixels = size.value_or(QSizeF(0, 0));
    // One pass over the pattern: a "%1" inside the size text stays as it is.
    return localized("%1  •  %2").arg(resolutionText(pixels.width(), pixels.height()), fileSize.value_or(QString()));
}

QString InfoCardTexts::layoutText(Image3DFormat format) { return image3DFormat::shortName(format); }

QString InfoCardTexts::layoutText(Video3DFormat format) { return video3DFormat::shortName(format); }

void InfoCardTexts::setModel(QObject* model) {
    // An object of another type casts to null and is treated like no model: the card's texts
    // become empty.
    auto* info = qobject_cast<TranscodingInfoProtocol*>(model);
    if (m_model == info)
        return;
    // The old model may live on, so without this its changes would go on refreshing the card.
    for (auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_model = info;
    if (info) {
        // Every change the model announces may change a text.
        const QMetaMethod refreshSlot = metaObject()->method(metaObject()->indexOfSlot("refresh()"));
        const QMetaObject* meta = info->metaObject();
        // Counting from 0 takes in inherited properties too. Properties that share a notify signal
        // are connected once each, so one change may refresh several times, with the same result.
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal())
                m_connections.push_back(connect(info, property.notifySignal(), this, refreshSlot));
        }
        // Qt clears QPointers before it emits destroyed, so this refresh already finds no model
        // and empties the texts.
        m_connections.push_back(connect(info, &QObject::destroyed, this, &InfoCardTexts::refresh));
    }
    emit modelChanged();
    refresh();
}

void InfoCardTexts::refresh() {
    // Clearing first keeps a photo's detail row from surviving a switch to a movie, and the
    // movie's two rows from surviving the reverse.
    m_name.clear();
    m_layoutName.clear();
    m_imageDetail.clear();
    m_sizeSummary.clear();
    m_rateSummary.clear();
    if (const auto* image = qobject_cast<const ImageInfoModel*>(m_model.data())) {
        m_name = nameText(image->fileName());
        m_layoutName = layoutText(image->image3DFormat());
        m_imageDetail = imageDetailText(image->resolutionDetail(), image->fileSizeDisplayString());
    } else if (const auto* video = qobject_cast<const VideoInfoModel*>(m_model.data())) {
        m_name = nameText(video->fileName());
        m_layoutName = layoutText(video->format());
        m_sizeSummary = video->sizeSummary();
        m_rateSummary = video->rateSummary();
    }
    emit textsChanged();
}

}  // namespace lumo
