/*
 * Percent-encodes text for the parts of a URL and passes tel: URLs to one opener shared by the
 * whole process, with a mutex guarding both its replacement and its reading.
 */
#include "files/UrlHelpers.h"

#include <mutex>

namespace lumo {
namespace {

QString percentEncoded(const QString& text, const QByteArray& alsoAllowed) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(alsoAllowed));
}

std::mutex& openerMutex() {
    static std::mutex mutex;
    return mutex;
}

UrlOpener& openerSlot() {
    static UrlOpener opener;
    return opener;
}

}  // namespace

QString urlPathEncoded(const QString& text) {
    return percentEncoded(text, QByteArrayLiteral("!$&'()*+,/:;=@"));
}

QString urlHostEncoded(const QString& text) {
    return percentEncoded(text, QByteArrayLiteral("!$&'()*+,:;=[]"));
}

QString urlQueryEncoded(const QString& text) {
    return percentEncoded(text, QByteArrayLiteral("!$&'()*+,/:;=?@"));
}

void setUrlOpener(UrlOpener opener) {
    std::lock_guard lock(openerMutex());
    openerSlot() = std::move(opener);
}

void dialPhoneNumber(const QString& number) {
    const QUrl url(QStringLiteral("tel:") + number, QUrl::StrictMode);
    if (!url.isValid()) {
        return;
    }
    // The opener is copied under the lock and called after the lock is released, so an opener that
    // itself calls setUrlOpener() does not deadlock on the non-recursive mutex.
    UrlOpener opener;
    {
        std::lock_guard lock(openerMutex());
        opener = openerSlot();
    }
    if (opener) {
        opener(url);
    }
}

}  // namespace lumo
