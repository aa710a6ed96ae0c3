/*
 * Wraps the layout's kernel calculation in a map, since QML reads the three values by their string
 * keys.
 */
#include "shared/ShadowKernel.h"

namespace lumo {

QVariantMap ShadowKernel::gaussianKernel(double radius) {
    return map(CameraScreenLayout::gaussianKernel(radius));
}

QVariantMap ShadowKernel::map(const CameraScreenLayout::Kernel& kernel) {
    return {{QStringLiteral("radius"), kernel.radius},
            {QStringLiteral("samples"), kernel.samples},
            {QStringLiteral("deviation"), kernel.deviation}};
}

}  // namespace lumo
