#pragma once

#include "screen/CameraScreenLayout.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// For QML: the Gaussian kernel (radius, samples, deviation) that gives a
// soft shadow or a blur of a given radius, taken as the deviation.
class ShadowKernel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ShadowKernel(QObject* parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE static QVariantMap gaussianKernel(double radius);
    // A kernel as the effects' properties read it.
    static QVariantMap map(const CameraScreenLayout::Kernel& kernel);
};

}  // namespace lumo
