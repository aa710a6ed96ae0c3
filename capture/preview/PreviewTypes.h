#pragma once

namespace lumo {

// Makes the preview items available to QML as "Lumo.Capture" 1.0
// (SpatialPreviewView, PreviewView). Call once before loading QML.
class PreviewTypes {
public:
    PreviewTypes() = delete;
    static void registerTypes();
};

}  // namespace lumo
