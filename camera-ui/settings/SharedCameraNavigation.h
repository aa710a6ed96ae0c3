#pragma once
#include "settings/CameraNavigation.h"

namespace lumo {

class NavigationModel;

// The camera screen's navigation over the application's navigation model:
// the root flag and the pop of the top page go straight to it.
class SharedCameraNavigation : public CameraNavigation {
public:
    // Over the given model; NavigationModel::shared() when none is given.
    explicit SharedCameraNavigation(NavigationModel* model = nullptr);

    // The process's one adapter over NavigationModel::shared().
    static SharedCameraNavigation& shared();

    bool isRootCamera() const override;
    void setIsRootCamera(bool value) override;
    void pop() override;

private:
    NavigationModel& model() const;

    NavigationModel* m_model;
};

}  // namespace lumo
