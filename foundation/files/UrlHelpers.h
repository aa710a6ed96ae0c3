#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace lumo {

// Percent encoding of every character outside the set a URL allows in that
// part (UTF-8 bytes as %XX). Letters, digits and "-._~" always stay.
// Path: also !$&'()*+,/:;=@   Host: also !$&'()*+,:;=[]   Query: also !$&'()*+,/:;=?@
QString urlPathEncoded(const QString& text);
QString urlHostEncoded(const QString& text);
QString urlQueryEncoded(const QString& text);

// Opens a URL outside the application (the dialler, the browser). The
// application installs one at start-up (it needs the GUI); until then URLs are
// not opened.
using UrlOpener = std::function<void(const QUrl&)>;
void setUrlOpener(UrlOpener opener);

// Asks the URL opener to open "tel:" followed by number; nothing happens when
// that is not a valid URL or no opener is installed.
void dialPhoneNumber(const QString& number);

}  // namespace lumo
