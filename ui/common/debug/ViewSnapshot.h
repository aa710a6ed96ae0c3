#pragma once

#include <QImage>

#include <functional>

class QQuickItem;

namespace lumo {

// An image of an item as it is drawn, at the pixels per point of its window.
class ViewSnapshot {
public:
    using Completion = std::function<void(const QImage& image)>;

    // Grabs `item` (grabToImage) and calls `completion` on the GUI thread with
    // the image, its device pixel ratio set; with an empty image when the item
    // cannot be grabbed (no window, no size). Never calls inside this call.
    static void snapshot(QQuickItem* item, Completion completion);
};

}  // namespace lumo
