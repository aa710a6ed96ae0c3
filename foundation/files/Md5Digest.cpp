/*
 * Wraps an OpenSSL digest context: construct, update any number of times, then call finalHex once.
 * m_failed is set by the first error or by finishing, and from then on updates do nothing and
 * finalHex gives an empty string.
 */
#include "files/Md5Digest.h"

#include <openssl/evp.h>


namespace lumo {

// Defined here because the header only declares the context type.
void Md5Digest::ContextDeleter::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Md5Digest::Md5Digest() : m_context(EVP_MD_CTX_new()) {
    // Fails only without memory or with a crypto library configured without MD5.
    m_failed = !m_context || EVP_DigestInit_ex(m_context.get(), EVP_md5(), nullptr) != 1;
}

Md5Digest::~Md5Digest() = default;

void Md5Digest::update(const char* data, qsizetype size) {
    // Empty pieces are skipped; they would not change the digest.
    if (!m_failed && size > 0 && EVP_DigestUpdate(m_context.get(), data, static_cast<size_t>(size)) != 1) {
        m_failed = true;
    }
}

QString Md5Digest::finalHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (m_failed || EVP_DigestFinal_ex(m_context.get(), digest, &length) != 1) {
        m_failed = true;
        return {};
    }
    m_failed = true;  // spent
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}

QString Md5Digest::hex(const QByteArray& bytes) {
    Md5Digest digest;
    digest.update(bytes);
    return digest.finalHex();
}

}  // namespace lumo
