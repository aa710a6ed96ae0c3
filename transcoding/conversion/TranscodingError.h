#pragma once
#include "media/Error.h"
#include <QException>

namespace lumo {

// The error a conversion's future throws: the engine's or the depth stack's
// error object unchanged, or one of the entry's own in kDomain.
class TranscodingError : public QException {
public:
    static constexpr const char* kDomain = "TranscodingTaskModel";
    // The 2D road found no depth model.
    static constexpr int64_t kModelMissing = -1;
    // The forms never offer these: the engine cannot honour the combination.
    static constexpr int64_t kUnsupportedCombination = -2;
    // A size, frame rate or bit rate that is zero, not finite or too large.
    static constexpr int64_t kInvalidParameter = -3;
    // The conversion reported success but wrote nothing.
    static constexpr int64_t kOutputMissing = -4;
    // No free output name in the temporary directory.
    static constexpr int64_t kOutputUnavailable = -5;
    // The source photo cannot be read (gone, no permission, not a file, no
    // picture); the text names it and says why.
    static constexpr int64_t kSourceUnreadable = -6;

    explicit TranscodingError(Error error) : m_error(std::move(error)) {}
    static TranscodingError make(ErrorKind kind, int64_t code, std::string description);

    const Error& error() const { return m_error; }
    const char* what() const noexcept override { return m_error.description.c_str(); }
    void raise() const override { throw *this; }
    TranscodingError* clone() const override { return new TranscodingError(*this); }

private:
    Error m_error;
};

}  // namespace lumo
