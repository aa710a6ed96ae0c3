/*
 * Builds the feedback message and renders it in the forms a mail program takes. The short
 * compose() gathers the device, system and application values and passes them to the longer one,
 * which fills a plain struct. From there the paths split: emlMessage() encodes the escaped HTML of
 * htmlBody(), while mailtoUrl() works on the plain body.
 */
#include "mail/FeedbackMail.h"

#include "device/Device.h"
#include "device/DeviceModel.h"
#include "files/Bundle.h"
#include "vocabulary/Localized.h"

#include <QSysInfo>

namespace lumo {
namespace {

// An RFC 2047 encoded word when the text is not plain ASCII.
QByteArray headerText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    bool ascii = true;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters also force the encoded form, so a line break in the text cannot end
        // the header line early.
        if (byte >= 0x80 || byte < 0x20)
            ascii = false;
    }
    if (ascii)
        return utf8;
    return "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

QByteArray wrapped(const QByteArray& base64) {
    QByteArray lines;
    // MIME allows at most 76 characters in a base64 line. For 100 characters this gives lines of
    // 76 and 24, as mid() stops at the end.
    for (qsizetype at = 0; at < base64.size(); at += 76)
        lines += base64.mid(at, 76) + "\r\n";
    return lines;
}

}  // namespace

FeedbackMail FeedbackMail::compose(const QString& recipient) {
    return compose(recipient, Device::machineIdentifier(), QSysInfo::productVersion(), Bundle::mainInfoDictionary());
}

FeedbackMail FeedbackMail::compose(const QString& recipient, const QString& machineIdentifier,
                                   const QString& systemVersion, const std::optional<QVariantMap>& info) {
    return {recipient, subjectText(), bodyText(machineIdentifier, systemVersion, info)};
}

QString FeedbackMail::subjectText() {
    return QStringLiteral("[") + localized("StereoShooter") + QStringLiteral("] ") + localized("Feedback");
}

QString FeedbackMail::bodyText(const QString& machineIdentifier, const QString& systemVersion,
                               const std::optional<QVariantMap>& info) {
    const std::optional<DeviceModel> model = deviceModelWithRawValue(machineIdentifier);
    const QString deviceName = model ? marketingName(*model) : machineIdentifier;
    const std::optional<QVariant> version = Bundle::infoValue(info, QStringLiteral("CFBundleShortVersionString"));
    // The type is tested because toString() would also convert a number; only a real string counts
    // as a version.
    const QString versionText = version && version->typeId() == QMetaType::QString ? version->toString()
                                                                                     : QStringLiteral("Unknown");
    return deviceName + QStringLiteral(", ") + systemVersion + QStringLiteral(", ") + versionText;
}

QString FeedbackMail::htmlBody() const {
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>") +
           body.toHtmlEscaped() + QStringLiteral("</p></body></html>");
}

QUrl FeedbackMail::mailtoUrl() const {
    // Only the address keeps its "@". An "&" in the subject or body becomes %26, so it cannot
    // start a new field.
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(recipient, "@") + "?subject=" +
                               QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(body);
    // The text is already percent-encoded, so it is parsed as such and not escaped a second time.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QByteArray FeedbackMail::emlMessage() const {
    QByteArray message;
    message += "To: " + headerText(recipient) + "\r\n";
    message += "Subject: " + headerText(subject) + "\r\n";
    message += "X-Unsent: 1\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/html; charset=utf-8\r\n";
    message += "Content-Transfer-Encoding: base64\r\n";
    // The empty line ends the headers; what follows is the body.
    message += "\r\n";
    message += wrapped(htmlBody().toUtf8().toBase64());
    return message;
}

}  // namespace lumo
