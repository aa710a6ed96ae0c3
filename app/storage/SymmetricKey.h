#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumo {

// A 256-bit key for AES-256-GCM: the SHA-256 digest of a key string's UTF-8
// bytes. The bytes are wiped when the key goes; a key is not copied.
//
// The derivation is one unsalted hash: sound for a random key string of high
// entropy (32 random bytes as text, say), weak for a passphrase, which it
// would not slow an attacker's guessing of. Callers supply a random key.
class SymmetricKey {
public:
    static constexpr std::size_t kSize = 32;

    explicit SymmetricKey(const QString& keyString);
    ~SymmetricKey();
    SymmetricKey(const SymmetricKey&) = delete;
    SymmetricKey& operator=(const SymmetricKey&) = delete;

    // False when the digest could not be computed; such a key seals nothing.
    bool isValid() const { return m_valid; }
    const std::array<uint8_t, kSize>& bytes() const { return m_bytes; }

private:
    std::array<uint8_t, kSize> m_bytes{};
    bool m_valid = false;
};

}  // namespace lumo
