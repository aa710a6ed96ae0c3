#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct evp_md_ctx_st;

namespace lumo {

// An MD5 digest (RFC 1321) fed in pieces, written as 32 lower-case hexadecimal
// digits. Used for file and text fingerprints, not for security.
class Md5Digest {
public:
    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;

    void update(const char* data, qsizetype size);
    void update(const QByteArray& data) { update(data.constData(), data.size()); }

    // The digest of everything fed so far; the object is spent afterwards. Empty
    // when the crypto library could not compute it (no MD5 available).
    QString finalHex();

    // The digest of bytes in one call.
    static QString hex(const QByteArray& bytes);

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> m_context;
    bool m_failed = false;
};

}  // namespace lumo
