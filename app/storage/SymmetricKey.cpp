/*
 * Hashes the UTF-8 bytes of a string once with SHA-256 into a member array, and clears both the
 * temporary text and the digest when done.
 */
#include "storage/SymmetricKey.h"

#include <QByteArray>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace lumo {

SymmetricKey::SymmetricKey(const QString& keyString) {
    QByteArray utf8 = keyString.toUtf8();
    unsigned int length = 0;
    // Valid only when OpenSSL returns 1 and reports exactly 32 bytes written.
    m_valid = EVP_Digest(utf8.constData(), static_cast<size_t>(utf8.size()), m_bytes.data(), &length, EVP_sha256(),
                         nullptr) == 1 &&
              length == kSize;
    OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
}

SymmetricKey::~SymmetricKey() {
    OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

}  // namespace lumo
