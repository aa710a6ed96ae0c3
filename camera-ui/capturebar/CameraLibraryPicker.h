#pragma once
#include "pickers/LumoPhotoPicker.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace lumo {

class CameraNavigation;
class PhotoLibrary;

// The capture bar's thumbnail: opens the library picker for photos or
// movies and hands what was picked on. A pick first clears the camera as the
// window's root, so the home screen and its navigation take over, then opens
// the single or batch page for the identifiers.
class CameraLibraryPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The picker of the last request, for the sheet and the access alert.
    Q_PROPERTY(lumo::LumoPhotoPicker* picker READ picker NOTIFY pickerChanged)
public:
    // Opens the page for the picked identifiers.
    using Open = std::function<void(const QStringList& identifiers, bool isVideo)>;

    // The application's: the shared navigation and the shared opener.
    explicit CameraLibraryPicker(QObject* parent = nullptr);
    // Navigation not owned; library absent for the process's library.
    CameraLibraryPicker(CameraNavigation& navigation, Open open, std::shared_ptr<PhotoLibrary> library = {},
                        QObject* parent = nullptr);

    LumoPhotoPicker* picker() const { return m_picker; }

    // The thumbnail's click: a picker of movies (isVideo) or photos, any
    // number of them, shown once library access is granted.
    Q_INVOKABLE void pick(bool isVideo);

signals:
    void pickerChanged();

private:
    void picked(const QStringList& identifiers, bool isVideo);

    CameraNavigation* m_navigation;
    Open m_open;
    std::shared_ptr<PhotoLibrary> m_library;
    QPointer<LumoPhotoPicker> m_picker;
};

}  // namespace lumo
