#pragma once
#include <QString>

namespace lumo {

// What the end of a batch run that was not stopped tells the user: every
// output saved, some tasks failed, or nothing saved at all.
class BatchOutcome {
public:
    enum class Kind { allSaved, someFailed, noneSaved };

    BatchOutcome(int saved, int total);

    Kind kind() const { return m_kind; }
    int failed() const { return m_total - m_saved; }
    // The success style only when everything was saved.
    bool isSuccess() const { return m_kind == Kind::allSaved; }
    // "Saved To Photo Album", "2 Failed" or "Nothing Saved".
    QString message() const;

    // Shown, and the page stays, when the sources of a run could not be deleted.
    static QString deletionFailedText();

private:
    int m_saved;
    int m_total;
    Kind m_kind;
};

}  // namespace lumo
