#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace lumo {

// The feedback message to support: one recipient, the subject
// "[StereoShooter] Feedback" and a body naming the device, the system version
// and the application version. The body is plain text; it is escaped for the
// HTML part of a draft and percent-encoded for a "mailto:" address.
struct FeedbackMail {
    QString recipient;
    QString subject;
    QString body;

    // The message for the running device and the application's information dictionary.
    static FeedbackMail compose(const QString& recipient);
    // The message for a given machine identifier, system version and dictionary.
    static FeedbackMail compose(const QString& recipient, const QString& machineIdentifier,
                                const QString& systemVersion, const std::optional<QVariantMap>& info);

    static QString subjectText();
    // Marketing name (or the identifier the device table lacks), system
    // version, short version (or "Unknown"), joined by ", ".
    static QString bodyText(const QString& machineIdentifier, const QString& systemVersion,
                            const std::optional<QVariantMap>& info);

    // The body as an HTML document, its text escaped.
    QString htmlBody() const;
    // "mailto:" address with subject and body (RFC 6068): every octet of the
    // UTF-8 text outside the unreserved characters percent-encoded.
    QUrl mailtoUrl() const;
    // A complete unsent message (RFC 5322, MIME) with the HTML body, for a
    // mail program to open later.
    QByteArray emlMessage() const;
};

}  // namespace lumo
