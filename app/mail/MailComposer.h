#pragma once

#include "mail/FeedbackMail.h"

#include <QString>

namespace lumo {

class SystemServices;

// Hands the feedback message to the desktop. With a mail program registered
// for "mailto:" the message goes to it as an address; without one, or when the
// desktop refuses the address, the message is kept as an unsent .eml draft
// (HTML body) in the services' draft folder, made when missing, and the
// result says the mail is unavailable, so the screen can tell the user.
class MailComposer {
public:
    enum class Result { handedToMailProgram, mailUnavailable };

    static constexpr const char* kDraftFileName = "StereoShooter Feedback.eml";

    explicit MailComposer(SystemServices& services);

    Result send(const FeedbackMail& mail);
    // The draft the last unavailable send wrote; empty when none was written.
    const QString& draftPath() const { return m_draftPath; }

    // Writes the draft as a whole (never a half-written file); false on failure.
    static bool writeDraft(const FeedbackMail& mail, const QString& path);

private:
    SystemServices& m_services;
    QString m_draftPath;
};

}  // namespace lumo
