/*
 * Builds a home screen model over a navigation, an opener and a photo library that all work inside
 * one temporary folder. The constructor opens the library; makeModel() then passes the model raw
 * pointers to the navigation and the opener, so the model must not outlive this object.
 * pageNames() reads the navigation path back.
 */
#include "app/support/HomeModelParts.h"

#include "batch/TranscodingListViewModel.h"
#include "photos/PhotoLibrary.h"

namespace lumo::test {

HomeModelParts::HomeModelParts()
    : m_opener(m_navigation, [this](TranscodingInfoProtocol::Kind kind) {
          return std::make_unique<TranscodingListViewModel>(kind, true, ConversionServices::shared(),
                                                            QString::fromStdString(m_folder.file("tmp")));
      }) {
    PhotoLibrary::Options options;
    options.folder = m_folder.file("library");
    m_library = PhotoLibrary::open(options).value();
}

HomeModelParts::~HomeModelParts() = default;

// A second call replaces the model, and the new one is built before the old one is destroyed.
void HomeModelParts::makeModel(std::function<HomeCaptureSupport()> captureSupport) {
    HomeScreenModel::Dependencies dependencies;
    dependencies.navigation = &m_navigation;
    dependencies.opener = &m_opener;
    dependencies.library = m_library;
    dependencies.captureSupport = std::move(captureSupport);
    m_model = std::make_unique<HomeScreenModel>(std::move(dependencies));
}

QStringList HomeModelParts::pageNames() const {
    QStringList names;
    for (const ViewPage& page : m_navigation.path())
        names.append(page.name());
    return names;
}

}  // namespace lumo::test
