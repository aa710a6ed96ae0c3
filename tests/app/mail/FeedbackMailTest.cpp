// The feedback message: its subject, its body on known and unknown devices
// and without a version, the "mailto:" address, and the .eml draft as a
// standard mail parser reads it back.

#include "mail/FeedbackMail.h"
#include "mail/MailComposer.h"

#include "app/support/FakeSystemServices.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace lumo {
namespace {

// The version is a QVariant so that a test can also store a number where a text is expected. The
// build number 45 is always there and must not show up as the version.
QVariantMap infoWithVersion(const QVariant& version) {
    return {{QStringLiteral("CFBundleShortVersionString"), version}, {QStringLiteral("CFBundleVersion"), "45"}};
}

TEST(FeedbackMail, Subject) {
    EXPECT_EQ(FeedbackMail::subjectText(), QStringLiteral("[StereoShooter] Feedback"));
}

TEST(FeedbackMail, Body) {
    struct Case {
        const char* identifier;
        std::optional<QVariantMap> info;
        QString body;
    };
    // The body is device name, system version and app version. An identifier without a known name,
    // such as iPhone99,9, is shown as it stands. The last three rows all end in "Unknown": the
    // short version is absent, is the number 210 rather than a text, or there is no info at all.
    // The build number 45 never takes its place.
    const Case table[] = {
        {"iPhone16,2", infoWithVersion("2.1.0"), "iPhone 15 Pro Max, 17.5.1, 2.1.0"},
        {"iPhone99,9", infoWithVersion("2.1.0"), "iPhone99,9, 17.5.1, 2.1.0"},
        {"iPhone16,2", QVariantMap{{QStringLiteral("CFBundleVersion"), "45"}}, "iPhone 15 Pro Max, 17.5.1, Unknown"},
        {"iPhone16,2", infoWithVersion(210), "iPhone 15 Pro Max, 17.5.1, Unknown"},
        {"iPhone16,2", std::nullopt, "iPhone 15 Pro Max, 17.5.1, Unknown"},
    };
    for (const Case& c : table) {
        EXPECT_EQ(FeedbackMail::bodyText(QString::fromLatin1(c.identifier), QStringLiteral("17.5.1"), c.info), c.body)
            << c.identifier;
    }
}

TEST(FeedbackMail, HtmlBodyEscapesTheText) {
    // The text holds each of the characters <, >, & and the double quote, so leaving out the
    // escape for one of them fails the test.
    const FeedbackMail mail{"support@example.org", "s", "<b>Pro</b> & \"Max\", 1, 2"};
    EXPECT_TRUE(mail.htmlBody().contains("&lt;b&gt;Pro&lt;/b&gt; &amp; &quot;Max&quot;, 1, 2"));
    EXPECT_FALSE(mail.htmlBody().contains("<b>"));
}

TEST(FeedbackMail, MailtoAddressIsPercentEncoded) {
    // The body is chosen to break a careless query: an unescaped & would end the body field at
    // "17.5" and start a new one. It has to become %26, and = and ? become %3D and %3F. The letter
    // ä is two bytes in UTF-8, hence %C3%A4. Spaces are %20 and not +, which a mailto address does
    // not read as a space.
    const FeedbackMail mail{"support@example.org", "[StereoShooter] Feedback", "Gerät 15, 17.5&x=1?, 2.1.0"};
    const QByteArray encoded = mail.mailtoUrl().toEncoded();
    EXPECT_EQ(encoded, QByteArray("mailto:support@example.org?subject=%5BStereoShooter%5D%20Feedback"
                                  "&body=Ger%C3%A4t%2015%2C%2017.5%26x%3D1%3F%2C%202.1.0"));
    EXPECT_FALSE(encoded.contains(' '));
}

// Reads a message file with Python's email package; the fields as JSON.
QJsonObject parsedByPython(const QString& path) {
    // The default policy is what makes get_body() available and decodes encoded headers into plain
    // text. str() turns an absent header into the word "None", so a missing field arrives as a
    // wrong text and fails the comparison.
    const char* script = R"(
import email, email.policy, json, sys
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=email.policy.default)
body = m.get_body(('html',))
print(json.dumps({'to': str(m['To']), 'subject': str(m['Subject']), 'type': m.get_content_type(),
                  'unsent': str(m['X-Unsent']), 'html': body.get_content() if body else None,
                  'defects': len(m.defects)}))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // waitForFinished() is also false when the interpreter could not be started. The failure is
    // recorded without ending the test, and the empty object returned then fails the caller's
    // comparisons of texts as well.
    if (!python.waitForFinished(test::kHangMs) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

TEST(FeedbackMail, DraftReadsBackWithPythonsEmailPackage) {
    test::TemporaryDirectory folder;
    const QString path = QString::fromStdString(folder.file("feedback.eml"));
    // The ü forces the subject through header encoding, and the <x> shows that the HTML part holds
    // the escaped text and not the raw one.
    const FeedbackMail mail{"support@example.org", "[StereoShooter] Rückmeldung", "iPhone 15 Pro Max <x>, 17.5.1, 2.1.0"};
    ASSERT_TRUE(MailComposer::writeDraft(mail, path));

    const QJsonObject parsed = parsedByPython(path);
    EXPECT_EQ(parsed["to"].toString(), QStringLiteral("support@example.org"));
    EXPECT_EQ(parsed["subject"].toString(), QStringLiteral("[StereoShooter] Rückmeldung"));
    EXPECT_EQ(parsed["type"].toString(), QStringLiteral("text/html"));
    EXPECT_EQ(parsed["unsent"].toString(), QStringLiteral("1"));
    // A missing key also reads as 0 here, so this line proves something only together with the
    // text comparisons around it.
    EXPECT_EQ(parsed["defects"].toInt(), 0);
    // The whole part is compared, so whatever transfer encoding the draft uses has to give back
    // the exact HTML.
    EXPECT_EQ(parsed["html"].toString(), mail.htmlBody());
    EXPECT_TRUE(parsed["html"].toString().contains(QStringLiteral("iPhone 15 Pro Max &lt;x&gt;, 17.5.1, 2.1.0")));
}

TEST(FeedbackMail, HeaderTextCannotAddHeaders) {
    test::TemporaryDirectory folder;
    const QString path = QString::fromStdString(folder.file("feedback.eml"));
    // Both the address and the subject carry a line break followed by a header name, since each is
    // written into a header of its own.
    const FeedbackMail mail{"support@example.org\r\nBcc: someone@example.org", "x\r\nBcc: b@example.org", "b"};
    ASSERT_TRUE(MailComposer::writeDraft(mail, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes are searched, not the parsed message. The word Bcc may survive inside another
    // header's value; what must not occur is a line that begins with it.
    EXPECT_FALSE(file.readAll().contains("\r\nBcc:"));
}

TEST(MailComposer, NoMailProgramKeepsADraftAndSaysUnavailable) {
    test::TemporaryDirectory folder;
    test::FakeSystemServices services;
    // With no scheme that can be opened, the composer has no mail program to hand the message to
    // and falls back to the draft.
    services.openableSchemes.clear();
    services.draftFolder = QString::fromStdString(folder.path().string());
    MailComposer composer(services);
    const FeedbackMail mail = FeedbackMail::compose(QStringLiteral("support@example.org"), QStringLiteral("iPhone16,2"),
                                                    QStringLiteral("17.5.1"), infoWithVersion("2.1.0"));
    EXPECT_EQ(composer.send(mail), MailComposer::Result::mailUnavailable);
    EXPECT_TRUE(services.opened.isEmpty());
    // An assertion rather than an expectation, because the next line reads the file at this path.
    ASSERT_FALSE(composer.draftPath().isEmpty());
    EXPECT_EQ(parsedByPython(composer.draftPath())["subject"].toString(), QStringLiteral("[StereoShooter] Feedback"));
}

TEST(MailComposer, AMissingDraftFolderIsMade) {
    test::TemporaryDirectory folder;
    test::FakeSystemServices services;
    services.openableSchemes.clear();
    // A fresh home folder without its Documents folder.
    services.draftFolder = QString::fromStdString((folder.path() / "home" / "Documents").string());
    MailComposer composer(services);
    EXPECT_EQ(composer.send(FeedbackMail{"a@example.org", "s", "b"}), MailComposer::Result::mailUnavailable);
    EXPECT_EQ(composer.draftPath(), services.draftFolder + QStringLiteral("/") + MailComposer::kDraftFileName);
    EXPECT_TRUE(QFile::exists(composer.draftPath()));
}

TEST(MailComposer, AnUnwritableDraftFolderStillSaysUnavailable) {
    test::TemporaryDirectory folder;
    // A folder below a file can be made by nobody, root included.
    const std::string file = folder.file("a-file");
    std::ofstream(file) << "x";
    test::FakeSystemServices services;
    services.openableSchemes.clear();
    services.draftFolder = QString::fromStdString(file + "/folder");
    MailComposer composer(services);
    EXPECT_EQ(composer.send(FeedbackMail{"a@example.org", "s", "b"}), MailComposer::Result::mailUnavailable);
    // The result is the same with and without a draft, so the empty path is how a caller learns
    // that none was kept.
    EXPECT_TRUE(composer.draftPath().isEmpty());
    EXPECT_FALSE(QFile::exists(services.draftFolder));
}

}  // namespace
}  // namespace lumo
