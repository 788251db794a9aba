// Test helpers for signed downloads: key pairs, detached signatures, archives with Unix modes.
#include "tests/support/Firma.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zip.h>

namespace kvtest {

Chiave::Chiave(const char* tipo) {
    // The quick keygen call needs a bit size for RSA (2048 here); other types such as ED25519 take
    // no extra argument.
    if (QByteArray(tipo) == "RSA") key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048));
    else key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, tipo);
}

Chiave::~Chiave() { EVP_PKEY_free(key_); }

QByteArray Chiave::pubblica() const {
    // The public key is written as PEM into a memory BIO, and its bytes are copied out before the
    // BIO is freed.
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(b, key_);
    char* p = nullptr;
    const long n = BIO_get_mem_data(b, &p);
    QByteArray out(p, n);
    BIO_free(b);
    return out;
}

QByteArray Chiave::firma(const QByteArray& dati) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 signs the message itself and takes no digest; any other key signs its SHA-256
    // digest.
    const bool ed = EVP_PKEY_get_base_id(key_) == EVP_PKEY_ED25519;
    EVP_DigestSignInit(ctx, nullptr, ed ? nullptr : EVP_sha256(), nullptr, key_);
    size_t len = 0;
    // With a null buffer the call only reports the largest signature size; the second call writes
    // the signature and sets the real length, which the resize keeps.
    EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(dati.constData()), dati.size());
    QByteArray sig(static_cast<int>(len), '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(dati.constData()), dati.size());
    sig.resize(static_cast<int>(len));
    EVP_MD_CTX_free(ctx);
    return sig;
}

bool ScriviZip(const QString& path, const std::vector<Membro>& membri) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) return false;
    for (const Membro& m : membri) {
        // With freep 0, libzip neither copies nor frees the buffer, so each member's bytes must
        // stay alive until zip_close below; membri outlives this call.
        zip_source_t* src = zip_source_buffer(z, m.dati.constData(), static_cast<zip_uint64_t>(m.dati.size()), 0);
        const zip_int64_t i = src ? zip_file_add(z, m.nome.constData(), src, ZIP_FL_OVERWRITE) : -1;
        if (i < 0) {
            if (src) zip_source_free(src);
            zip_discard(z);
            return false;
        }
        // The Unix mode goes in the high 16 bits, with 0100000 marking a regular file: 0644
        // becomes 0100644 << 16. A mode of 0 records DOS attributes with no mode.
        const bool ok = m.modo ? zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                                                  (0100000u | m.modo) << 16) == 0
                               : zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_DOS, 0) == 0;
        if (!ok) {
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

bool AlteraMembroZip(const QString& path, int n, int offset, quint32 valore) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray b = f.readAll();
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i) {
        // Each search starts just past the previous hit, so n = 0 finds the first central
        // directory record and n = 1 the second.
        at = b.indexOf(QByteArray("PK\x01\x02", 4), at + 1);
        if (at < 0) return false;
    }
    // The value is written little-endian: 0x11223344 becomes the bytes 44 33 22 11.
    for (int k = 0; k < 4; ++k) b[at + offset + k] = char((valore >> (8 * k)) & 0xFF);
    return f.seek(0) && f.write(b) == b.size();
}

} // namespace kvtest
