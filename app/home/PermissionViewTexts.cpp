/*
 * Looks up the permission overlay's texts once, in the constructor; the properties are CONSTANT
 * and have no change signal, so new wording needs a new object.
 */
#include "home/PermissionViewTexts.h"

#include "vocabulary/Localized.h"

namespace lumo {

PermissionViewTexts::PermissionViewTexts(QObject* parent)
    : QObject(parent),
      m_title(localized("Allow permissions on the next screen to:")),
      m_deniedTitle(localized("These permissions are denied:")),
      m_desc(localized("You can change these options later in the Settings app.")),
      m_deniedDesc(localized("You can change these options in the Settings app.")),
      m_buttonText(localized("Continue")),
      m_deniedButtonText(localized("Settings")),
      m_closeText(localized("Close")) {}

}  // namespace lumo
