/*
 * Each request builds a new photo picker, which replaces the previous one, and listens for its
 * selection. A selection that is not empty changes the navigation first and is then handed to the
 * open callback.
 */
#include "capturebar/CameraLibraryPicker.h"

#include "opening/PickedItemsOpener.h"
#include "settings/CameraNavigation.h"
#include "settings/SharedCameraNavigation.h"

namespace lumo {

CameraLibraryPicker::CameraLibraryPicker(QObject* parent)
    : CameraLibraryPicker(
          SharedCameraNavigation::shared(),
          [](const QStringList& identifiers, bool isVideo) {
              PickedItemsOpener::shared().handleSelectedIdentifiers(identifiers, isVideo);
          },
          {}, parent) {}

CameraLibraryPicker::CameraLibraryPicker(CameraNavigation& navigation, Open open,
                                         std::shared_ptr<PhotoLibrary> library, QObject* parent)
    : QObject(parent), m_navigation(&navigation), m_open(std::move(open)), m_library(std::move(library)) {}

void CameraLibraryPicker::pick(bool isVideo) {
    // A second click while the sheet or the access alert is up is ignored, so the picker in use is
    // not replaced.
    if (m_picker && (m_picker->isPresenting() || m_picker->showAlert()))
        return;
    LumoPhotoPicker::Options options;
    options.library = m_library;
    options.matching = isVideo ? PickerFilter::videos : PickerFilter::images;
    // Zero sets no limit on the number picked.
    options.maxSelectionCount = 0;
    options.needTapGesture = true;
    auto* picker = new LumoPhotoPicker(std::move(options), this);
    // Connected before tap(), so no selection can be missed.
    connect(picker, &LumoPhotoPicker::selectedIdentifiersChanged, this, [this, picker, isVideo] {
        picked(picker->selectedIdentifiers(), isVideo);
    });
    // Deleted from the event loop rather than here, as the old picker may still be delivering a
    // signal.
    if (m_picker)
        m_picker->deleteLater();
    m_picker = picker;
    emit pickerChanged();
    picker->tap();
}

void CameraLibraryPicker::picked(const QStringList& identifiers, bool isVideo) {
    // The picker empties its selection after every pick: that write opens nothing.
    if (identifiers.isEmpty())
        return;
    m_navigation->setIsRootCamera(false);
    if (m_open)
        m_open(identifiers, isVideo);
}

}  // namespace lumo
