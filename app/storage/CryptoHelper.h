#pragma once

#include "json/JsonCodec.h"
#include "media/Error.h"
#include "storage/SymmetricKey.h"
#include "system/SettingsStore.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMetaType>
#include <QString>

#include <optional>

namespace lumo {

// Seals values into authenticated, encrypted blobs and opens them again,
// under a key derived from a key string the caller supplies at run time, and
// keeps such blobs in the settings store. Nothing is stored but the blobs:
// the key is derived again for every call (SHA-256 of the key string, see
// SymmetricKey) and wiped afterwards.
//
// The key string must be a random, high-entropy secret the application holds
// at run time, never a passphrase a person chooses (one unsalted SHA-256 does
// not slow guessing), and never a string written into the application's code,
// resources or configuration.
//
// A blob is AES-256-GCM over the value's compact JSON text (JsonCodec): the
// 12-byte random nonce, the ciphertext (as long as the JSON) and the 16-byte
// tag, no additional authenticated data; 28 bytes longer than the JSON.
//
// Failures end in an absent result and one line of the logger (category
// "StereoShooter.CryptoHelper"): sealing failures at debug level, opening,
// authentication and decoding failures at error level (critical). Lines name
// the value's type and the failure, never a key string, a key or a value.
//
// encrypt and decrypt run on any thread; the store operations on the store's
// thread (SettingsStore is used on the GUI thread).
class CryptoHelper {
public:
    CryptoHelper() = delete;

    static const QLoggingCategory& logger();

    static constexpr int kNonceSize = 12;
    static constexpr int kTagSize = 16;
    static constexpr int kOverhead = kNonceSize + kTagSize;

    // The key a key string gives: the SHA-256 digest of its UTF-8 bytes.
    // The same string always gives the same key.
    static SymmetricKey symmetricKey(const QString& keyString);

    // The value sealed under the key string, or nothing.
    template <typename T>
    static std::optional<QByteArray> encrypt(const T& value, const QString& keyString) {
        Result<QByteArray> json = encodeJson(value);
        Result<QByteArray> blob = json.ok() ? seal(json.value(), keyString) : Result<QByteArray>(json.error());
        if (json.ok()) {
            wipe(json.value());
        }
        if (!blob.ok()) {
            logEncryptFailure(JsonCodec<T>::typeName, blob.error());
            return std::nullopt;
        }
        return std::move(blob.value());
    }

    // The value a blob holds, opened under the key string and read as a T,
    // or nothing.
    template <typename T>
    static std::optional<T> decrypt(const QByteArray& blob, const QString& keyString) {
        Result<QByteArray> json = open(blob, keyString);
        if (!json.ok()) {
            logDecryptFailure(JsonCodec<T>::typeName, json.error());
            return std::nullopt;
        }
        Result<T> value = decodeJson<T>(json.value());
        wipe(json.value());
        if (!value.ok()) {
            logDecryptFailure(JsonCodec<T>::typeName, value.error());
            return std::nullopt;
        }
        return std::move(value.value());
    }

    // Seals the value and writes the blob under `defaultsKey`; whether it
    // was stored. When sealing fails nothing is written: the key keeps what
    // it held. A store that cannot write its file fails too.
    template <typename T>
    static bool setEncrypted(SettingsStore& defaults, const T& value, const QString& defaultsKey,
                             const QString& keyString) {
        const std::optional<QByteArray> blob = encrypt(value, keyString);
        if (!blob) {
            logStoreResult(JsonCodec<T>::typeName, false);
            return false;
        }
        const bool stored = defaults.setValue(defaultsKey, *blob);
        logStoreResult(JsonCodec<T>::typeName, stored);
        return stored;
    }

    // The value sealed under `defaultsKey`; nothing, without a log line, when
    // the key holds no data.
    template <typename T>
    static std::optional<T> decryptedValue(const SettingsStore& defaults, const QString& defaultsKey,
                                           const QString& keyString) {
        const QVariant stored = defaults.value(defaultsKey);
        if (stored.typeId() != QMetaType::QByteArray) {
            return std::nullopt;
        }
        return decrypt<T>(stored.toByteArray(), keyString);
    }

    // The untyped steps: JSON bytes sealed into a blob, and a blob opened back
    // into JSON bytes.
    static Result<QByteArray> seal(const QByteArray& plaintext, const QString& keyString);
    static Result<QByteArray> open(const QByteArray& blob, const QString& keyString);

private:
    static void wipe(QByteArray& bytes);
    static void logEncryptFailure(const char* typeName, const Error& error);
    static void logDecryptFailure(const char* typeName, const Error& error);
    static void logStoreResult(const char* typeName, bool stored);
};

}  // namespace lumo
