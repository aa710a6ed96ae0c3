#pragma once

#include "controls/ResourceBundle.h"

#include <QLocale>

namespace lumo {

// The permission kit's resources: its bundle and the translations of its
// texts, which the bundle keeps as "i18n/permissionskit_<language>.qm".
class PermissionsKit {
public:
    // The kit's bundle ("LumoPermissionUI_PermissionsKit"), looked up once; a
    // missing bundle ends the process.
    static const ResourceBundle& resourceBundle();

    // Installs the kit's translations for the user's language, once per
    // process, when the bundle has them. Permission names call this before
    // they translate. Returns whether a translation is installed.
    static bool ensureTranslations(const QLocale& locale = QLocale());
};

}  // namespace lumo
