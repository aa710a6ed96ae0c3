#pragma once
#include "home/HomeScreenModel.h"
#include "navigation/NavigationModel.h"
#include "opening/PickedItemsOpener.h"
#include "support/TemporaryDirectory.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace lumo::test {

// What a home model stands on in a test: its own navigation, an opener
// whose lists convert in a temporary directory, and a photo library in a
// temporary folder. The model is made on request, so that a test can set
// the process up first.
class HomeModelParts {
public:
    HomeModelParts();
    ~HomeModelParts();
    HomeModelParts(const HomeModelParts&) = delete;
    HomeModelParts& operator=(const HomeModelParts&) = delete;

    void makeModel(std::function<HomeCaptureSupport()> captureSupport);
    void resetModel() { m_model.reset(); }

    HomeScreenModel& model() { return *m_model; }
    NavigationModel& navigation() { return m_navigation; }
    TemporaryDirectory& folder() { return m_folder; }
    const std::shared_ptr<PhotoLibrary>& library() const { return m_library; }
    // The names of the navigation's pages, bottom first.
    QStringList pageNames() const;

private:
    TemporaryDirectory m_folder;
    std::shared_ptr<PhotoLibrary> m_library;
    NavigationModel m_navigation{false};
    PickedItemsOpener m_opener;
    std::unique_ptr<HomeScreenModel> m_model;
};

}  // namespace lumo::test
