/*
 * Saves the settings through the holder when the page disappears or the application is hidden or
 * suspended, and calls becameActive() for subclasses when it becomes active.
 */
#include "settings/SettingsPage.h"

#include "settings/SettingsViewModel.h"

namespace lumo {

SettingsPage::SettingsPage(SettingsViewModel& holder, QObject* parent) : QObject(parent), m_holder(holder) {}

void SettingsPage::disappeared() {
    save();
}

void SettingsPage::applicationStateChanged(int state) {
    switch (static_cast<Qt::ApplicationState>(state)) {
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        save();
        break;
    case Qt::ApplicationActive:
        becameActive();
        break;
    // Losing focus alone does not save.
    case Qt::ApplicationInactive:
        break;
    }
}

void SettingsPage::save() {
    m_holder.save();
}

}  // namespace lumo
