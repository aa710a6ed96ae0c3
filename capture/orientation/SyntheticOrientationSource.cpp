/*
 * Stores the orientation before notifying, so that the observer reads the new value through
 * orientation().
 */
#include "orientation/SyntheticOrientationSource.h"

namespace lumo {

void SyntheticOrientationSource::setOrientation(DeviceOrientation orientation) {
    m_orientation = orientation;
    if (m_observer) {
        // Called through a copy, because the observer may remove or replace itself while it runs.
        const Observer observer = m_observer;
        observer();
    }
}

}  // namespace lumo
