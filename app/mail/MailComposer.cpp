/*
 * Tries the mail program first and falls back to a draft file. send() returns mailUnavailable
 * whether or not the draft could be written; draftPath() tells the two cases apart.
 */
#include "mail/MailComposer.h"

#include "system/SystemServices.h"

#include <QDir>
#include <QSaveFile>

namespace lumo {

MailComposer::MailComposer(SystemServices& services) : m_services(services) {}

MailComposer::Result MailComposer::send(const FeedbackMail& mail) {
    // Cleared first, so a path from an earlier send is not taken for this one's.
    m_draftPath.clear();
    if (m_services.canSendMail() && m_services.openUrl(mail.mailtoUrl()))
        return Result::handedToMailProgram;
    const QString folder = m_services.mailDraftFolder();
    // A fresh home folder may have no Documents folder yet.
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(kDraftFileName));
        if (writeDraft(mail, path))
            m_draftPath = path;
    }
    return Result::mailUnavailable;
}

bool MailComposer::writeDraft(const FeedbackMail& mail, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray message = mail.emlMessage();
    // QSaveFile replaces the target only in commit(), so a short write leaves an earlier draft as
    // it was.
    if (file.write(message) != message.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace lumo
