/*
 * Encrypts byte strings with AES-256-GCM under a key made from a key string, and decrypts them
 * again. seal() and open() share one layout, nonce then ciphertext then tag, so a change to one
 * must be matched in the other. Both check sizes first, make the key anew on each call and return
 * either the bytes or an Error. The logging functions report outcomes to one category, by type
 * name and never by value.
 */
#include "storage/CryptoHelper.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace lumo {
namespace {

Q_LOGGING_CATEGORY(cryptoHelperLog, "StereoShooter.CryptoHelper")

struct CipherContextFree {
    // Frees the context, and the key material inside it, on every return path of seal() and
    // open().
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

Error cryptoError(const char* what) {
    return Error::make(ErrorKind::Internal, what);
}

// OpenSSL takes lengths as int.
bool fitsInt(qsizetype size) {
    // Subtracting the overhead keeps the whole blob, not just its text, within int range.
    return size >= 0 && size <= static_cast<qsizetype>(INT32_MAX) - CryptoHelper::kOverhead;
}

}  // namespace

SymmetricKey CryptoHelper::symmetricKey(const QString& keyString) {
    return SymmetricKey(keyString);
}

const QLoggingCategory& CryptoHelper::logger() {
    return cryptoHelperLog();
}

Result<QByteArray> CryptoHelper::seal(const QByteArray& plaintext, const QString& keyString) {
    if (!fitsInt(plaintext.size())) {
        return Error::make(ErrorKind::InvalidInput, "The value is too large to seal.");
    }
    // An empty key string is no secret: whatever is sealed with it anyone opens.
    if (keyString.isEmpty()) {
        return Error::make(ErrorKind::InvalidInput, "No key string was given.");
    }
    const SymmetricKey key = symmetricKey(keyString);
    if (!key.isValid()) {
        return cryptoError("The key could not be derived.");
    }
    // GCM ciphertext is as long as its plaintext, so the size is known beforehand: 100 bytes of
    // text give a 128-byte blob. The buffer can start uninitialized because the nonce, ciphertext
    // and tag together fill it.
    QByteArray blob(kNonceSize + plaintext.size() + kTagSize, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    // Never seal with a nonce that was not drawn.
    if (RAND_bytes(nonce, kNonceSize) != 1) {
        return cryptoError("No random nonce could be drawn.");
    }
    const CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    auto* ciphertext = nonce + kNonceSize;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce loaded. The tag exists only after the final step. The chain stops at the first
    // call that fails.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), ciphertext, &written, reinterpret_cast<const unsigned char*>(plaintext.constData()),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), ciphertext + written, &finalWritten) != 1 ||
        written + finalWritten != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, ciphertext + plaintext.size()) != 1) {
        wipe(blob);
        return cryptoError("The value could not be sealed.");
    }
    return blob;
}

Result<QByteArray> CryptoHelper::open(const QByteArray& blob, const QString& keyString) {
    // A blob of exactly the overhead passes: it holds an empty plaintext, and its tag is still
    // checked.
    if (blob.size() < kOverhead) {
        return Error::make(ErrorKind::InvalidInput, "Incorrect parameter size: a sealed box is at least 28 bytes.");
    }
    if (!fitsInt(blob.size() - kOverhead)) {
        return Error::make(ErrorKind::InvalidInput, "The sealed box is too large.");
    }
    const SymmetricKey key = symmetricKey(keyString);
    if (!key.isValid()) {
        return cryptoError("The key could not be derived.");
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData());
    const auto* ciphertext = nonce + kNonceSize;
    // The cast cannot truncate, since fitsInt() has already bounded this size.
    const int ciphertextSize = static_cast<int>(blob.size() - kOverhead);
    // OpenSSL reads the expected tag from a writable buffer.
    unsigned char tag[kTagSize];
    std::copy(ciphertext + ciphertextSize, ciphertext + ciphertextSize + kTagSize, tag);

    QByteArray plaintext(ciphertextSize, Qt::Uninitialized);
    const CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    // The expected tag must be set before the final step, which compares it.
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), nonce) != 1 ||
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plaintext.data()), &written, ciphertext,
                          ciphertextSize) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1) {
        wipe(plaintext);
        return cryptoError("The sealed box could not be opened.");
    }
    // The tag is compared by OpenSSL's own check, in the final step.
    if (EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plaintext.data()) + written,
                            &finalWritten) != 1 ||
        written + finalWritten != ciphertextSize) {
        // DecryptUpdate has already written text that is not yet authenticated, so it is erased
        // here and never reaches the caller.
        wipe(plaintext);
        return Error::make(ErrorKind::InvalidInput, "Authentication failed: wrong key or altered data.");
    }
    return plaintext;
}

// OPENSSL_cleanse is used because a compiler may drop a plain memset on a buffer about to be
// released. data() detaches a shared QByteArray first, so only this object's copy is overwritten.
void CryptoHelper::wipe(QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    }
    bytes.clear();
}

void CryptoHelper::logEncryptFailure(const char* typeName, const Error& error) {
    qCDebug(cryptoHelperLog, "%s 加密失败: %s", typeName, error.description.c_str());
}

// Logged as critical, while a failed encryption is only a debug message.
void CryptoHelper::logDecryptFailure(const char* typeName, const Error& error) {
    qCCritical(cryptoHelperLog, "%s 解密失败: %s", typeName, error.description.c_str());
}

void CryptoHelper::logStoreResult(const char* typeName, bool stored) {
    if (stored) {
        qCDebug(cryptoHelperLog, "存储加密 %s 成功", typeName);
    } else {
        qCCritical(cryptoHelperLog, "存储加密 %s 失败", typeName);
    }
}

}  // namespace lumo
