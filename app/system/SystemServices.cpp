/*
 * Checks that an address can be opened, then hands it over; either failure returns a localized
 * text with the address on its own line.
 */
#include "system/SystemServices.h"

#include "vocabulary/Localized.h"

namespace lumo {

QString SystemServices::openAddress(const QUrl& url) {
    const QString address = url.toString();
    if (!canOpenUrl(url))
        return localized("No program on this computer opens this address:") + QLatin1Char('\n') + address;
    if (!openUrl(url))
        return localized("The address could not be opened:") + QLatin1Char('\n') + address;
    return {};
}

}  // namespace lumo
