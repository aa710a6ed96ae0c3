#include "settings/SharedCameraNavigation.h"

#include "navigation/NavigationModel.h"

namespace lumo {

SharedCameraNavigation::SharedCameraNavigation(NavigationModel* model) : m_model(model) {}

SharedCameraNavigation& SharedCameraNavigation::shared() {
    static SharedCameraNavigation navigation;
    return navigation;
}

NavigationModel& SharedCameraNavigation::model() const {
    // The shared model is made on first use, not when the adapter is.
    return m_model ? *m_model : NavigationModel::shared();
}

bool SharedCameraNavigation::isRootCamera() const {
    return model().isRootCamera();
}

void SharedCameraNavigation::setIsRootCamera(bool value) {
    model().setIsRootCamera(value);
}

void SharedCameraNavigation::pop() {
    model().pop();
}

}  // namespace lumo
