/*
 * Registers the preview items with QML from the initializer of a function-local static, so calls
 * after the first register nothing again.
 */
#include "preview/PreviewTypes.h"

#include "preview/PreviewView.h"
#include "preview/SpatialPreviewView.h"

#include <QQmlEngine>

namespace lumo {

void PreviewTypes::registerTypes() {
    static const bool registered = [] {
        qmlRegisterType<SpatialPreviewView>("Lumo.Capture", 1, 0, "SpatialPreviewView");
        qmlRegisterType<PreviewView>("Lumo.Capture", 1, 0, "PreviewView");
        return true;
    }();
    (void)registered;
}

}  // namespace lumo
