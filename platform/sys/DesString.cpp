/*
 * DES in 8-bit cipher feedback under a key derived from a key text, with Base64 for the printable
 * string form. One Cfb8 object serves one call: its constructor derives the key schedule and the
 * starting chaining value, run() advances that value byte by byte, and its destructor wipes both.
 * Encryption and decryption share run() and differ only in which byte is fed back.
 * desEncryptBlock() is a separate single-block DES encryption under a raw 8-byte key.
 */
#include "platform/sys/DesString.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstring>

namespace kv {
namespace {

// Key schedule and chaining value of one use; wiped when it goes.
class Cfb8 {
public:
    // The MD5 digest is 16 bytes and only its first 8 become the DES key; the unchecked setter
    // takes them whatever their parity bits.
    explicit Cfb8(const QByteArray& keyText) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_Digest(keyText.constData(), size_t(keyText.size()), digest, &len, EVP_md5(), nullptr);
        DES_cblock key;
        std::memcpy(key, digest, sizeof key);
        DES_set_key_unchecked(&key, &schedule_);
        OPENSSL_cleanse(digest, sizeof digest);
        OPENSSL_cleanse(key, sizeof key);
        // The chaining value starts as eight 0xFF bytes and is encrypted in place once, so it
        // depends on the key; encrypt() copies through locals, so in and out may be the same
        // buffer.
        std::memset(cv_, 0xFF, sizeof cv_);
        encrypt(cv_, cv_);
    }
    ~Cfb8() {
        OPENSSL_cleanse(&schedule_, sizeof schedule_);
        OPENSSL_cleanse(cv_, sizeof cv_);
    }
    Cfb8(const Cfb8&) = delete;
    Cfb8& operator=(const Cfb8&) = delete;

    // Per byte: the chaining value is encrypted, its first byte is XORed with the input byte, the
    // register shifts left by one byte and the ciphertext byte goes in last. Encrypting feeds back
    // the output r, decrypting the input c, so both directions push the same ciphertext bytes and
    // stay in step.
    QByteArray run(const QByteArray& in, bool decrypting) {
        QByteArray out(in.size(), Qt::Uninitialized);
        unsigned char t[8];
        for (qsizetype i = 0; i < in.size(); ++i) {
            encrypt(cv_, t);
            const auto c = static_cast<unsigned char>(in[i]);
            const unsigned char r = c ^ t[0];
            out[i] = static_cast<char>(r);
            std::memmove(cv_, cv_ + 1, 7);
            cv_[7] = decrypting ? c : r;
        }
        OPENSSL_cleanse(t, sizeof t);
        return out;
    }

private:
    void encrypt(const unsigned char* in, unsigned char* out) {
        DES_cblock a, b;
        std::memcpy(a, in, 8);
        DES_ecb_encrypt(&a, &b, &schedule_, DES_ENCRYPT);
        std::memcpy(out, b, 8);
        OPENSSL_cleanse(a, sizeof a);
        OPENSSL_cleanse(b, sizeof b);
    }

    DES_key_schedule schedule_{};
    unsigned char cv_[8]{};
};

} // namespace

QByteArray desEncryptString(const QByteArray& plain, const QByteArray& keyText) {
    // No Cfb8 is built for empty input, and the result is empty, not the Base64 of nothing.
    if (plain.isEmpty()) return {};
    Cfb8 c(keyText);
    return c.run(plain, false).toBase64();
}

QByteArray desDecryptString(const QByteArray& printable, const QByteArray& keyText) {
    if (printable.isEmpty()) return {};
    // Strict decoding: any character outside Base64 makes the result false, and the function
    // returns empty instead of decrypting partial bytes.
    auto decoded = QByteArray::fromBase64Encoding(printable, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    Cfb8 c(keyText);
    return c.run(*decoded, true);
}

// The schedule is built for this call only and wiped with the key copy before returning.
void desEncryptBlock(const unsigned char key[8], const unsigned char in[8], unsigned char out[8]) {
    DES_cblock k, a, b;
    std::memcpy(k, key, 8);
    std::memcpy(a, in, 8);
    DES_key_schedule s;
    DES_set_key_unchecked(&k, &s);
    DES_ecb_encrypt(&a, &b, &s, DES_ENCRYPT);
    std::memcpy(out, b, 8);
    OPENSSL_cleanse(&s, sizeof s);
    OPENSSL_cleanse(k, sizeof k);
}

} // namespace kv
