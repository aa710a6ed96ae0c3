#pragma once

#include <QImage>
#include <QQuickItem>

#include <memory>

namespace lumo {

class SampleBuffer;
class SampleBufferDisplayLayer;

// A Qt Quick item that draws the frames of its display layer, scaled by the
// layer's video gravity to the item's bounds. Frames may be enqueued on the
// layer from any thread; the item draws the newest on the scene graph's
// render pass.
class DisplayLayerItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(bool readyForMoreMediaData READ isReadyForMoreMediaData)
    Q_PROPERTY(bool wantsExtendedDynamicRangeContent READ wantsExtendedDynamicRangeContent WRITE
                   setWantsExtendedDynamicRangeContent NOTIFY extendedDynamicRangeChanged)
public:
    ~DisplayLayerItem() override;

    const std::shared_ptr<SampleBufferDisplayLayer>& layer() const { return m_layer; }

    Q_INVOKABLE void flush();
    bool isReadyForMoreMediaData() const;
    bool wantsExtendedDynamicRangeContent() const;
    void setWantsExtendedDynamicRangeContent(bool value);
    void enqueue(std::shared_ptr<SampleBuffer> sampleBuffer);

signals:
    void extendedDynamicRangeChanged();

protected:
    DisplayLayerItem(std::shared_ptr<SampleBufferDisplayLayer> layer, QQuickItem* parent);
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    std::shared_ptr<SampleBufferDisplayLayer> m_layer;
    QImage m_image;  // the picture drawn last
};

}  // namespace lumo
