// Detached signatures of downloaded files: the check (OpenSSL), the download of a signature and
// the signed download.
#include "platform/net/Signature.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace kv {

namespace {

// Reads a small file whole: false when it is missing or larger than `limit` (nothing of a larger
// one is read).
bool readSmall(const QString& path, qint64 limit, QByteArray& out, bool* tooLarge) {
    *tooLarge = false;
    // The file is read for at most limit + 1 bytes, so one byte past the limit shows it is too
    // large without reading the rest. With a limit of 16384, a 20000-byte file yields 16385 bytes
    // and is refused. A missing file answers false with tooLarge still false.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    out = f.read(limit + 1);
    if (out.size() > limit) {
        *tooLarge = true;
        out.clear();
        return false;
    }
    return true;
}

} // namespace

bool verifyDetachedSignature(const QString& file, const QString& sigFile, const QString& publicKey, QString* error) {
    // Stores the text only when the caller passed an error string, and always answers false, so
    // each failure below is a single return.
    auto fallito = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    QFile dati(file);
    if (!dati.open(QIODevice::ReadOnly)) return fallito(QStringLiteral("File non leggibile: ") + file);
    QByteArray sig, pem;
    bool troppo = false;
    // troppo tells the two failures of readSmall apart: a file that is too large is reported as an
    // invalid signature, a file that cannot be opened as a missing one.
    if (!readSmall(sigFile, kMaxSignatureBytes, sig, &troppo))
        return fallito(troppo ? QStringLiteral("Firma non valida: il file della firma supera %1 byte").arg(kMaxSignatureBytes)
                              : QStringLiteral("Firma mancante: ") + sigFile);
    if (!readSmall(publicKey, kMaxPublicKeyBytes, pem, &troppo))
        return fallito(troppo ? QStringLiteral("Chiave pubblica non valida: il file supera %1 byte").arg(kMaxPublicKeyBytes)
                              : QStringLiteral("Chiave pubblica mancante: ") + publicKey);

    // The PEM key is parsed from the bytes already in memory. Each unique_ptr frees its OpenSSL
    // object on every return below.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())),
                                                   &BIO_free);
    if (!bio) return fallito(QStringLiteral("Chiave pubblica non leggibile"));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                             &EVP_PKEY_free);
    if (!key) return fallito(QStringLiteral("Chiave pubblica non valida"));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx) return fallito(QStringLiteral("Verifica non disponibile"));
    // Edwards keys are set up with no digest, because EVP_DigestVerifyInit takes a null digest for
    // them. Every other key type is given SHA-256.
    const int id = EVP_PKEY_get_base_id(key.get());
    const bool edwards = id == EVP_PKEY_ED25519 || id == EVP_PKEY_ED448;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, edwards ? nullptr : EVP_sha256(), nullptr, key.get()) != 1)
        return fallito(QStringLiteral("Verifica non disponibile"));
    const auto* s = reinterpret_cast<const unsigned char*>(sig.constData());
    int r = 0;
    if (edwards) {
        // Ed25519 and Ed448 sign the message itself, in one piece: the file is mapped, not read.
        const qint64 size = dati.size();
        uchar* m = size > 0 ? dati.map(0, size) : nullptr;
        if (size > 0 && !m) return fallito(QStringLiteral("File non leggibile: ") + file);
        // An empty file has no mapping. A static byte gives EVP_DigestVerify a non-null message
        // pointer, while the length stays 0.
        static const unsigned char vuoto = 0;
        r = EVP_DigestVerify(ctx.get(), s, static_cast<size_t>(sig.size()), m ? m : &vuoto, static_cast<size_t>(size));
        if (m) dati.unmap(m);
    } else {
        // A digest of the file, read a piece at a time.
        QByteArray chunk;
        // Pieces of 1 MiB are read. An empty read ends the loop both at the end of the file and on
        // a read error, so the error check after the loop tells the two apart.
        while (!(chunk = dati.read(1 << 20)).isEmpty())
            if (EVP_DigestVerifyUpdate(ctx.get(), chunk.constData(), static_cast<size_t>(chunk.size())) != 1)
                return fallito(QStringLiteral("Verifica non disponibile"));
        if (dati.error() != QFileDevice::NoError) return fallito(QStringLiteral("File non leggibile: ") + file);
        r = EVP_DigestVerifyFinal(ctx.get(), s, static_cast<size_t>(sig.size()));
    }
    // Only 1 means a verified signature. 0, and the negative values of an internal error, are both
    // reported as an invalid signature.
    if (r != 1) return fallito(QStringLiteral("Firma non valida"));
    if (error) error->clear();
    return true;
}

bool checkDownloadSignature(const DownloadToFile& download, const QString& url, const QString& file,
                            const QString& publicKey, QString* error) {
    const QString sig = file + QStringLiteral(".sig");
    // A signature left from an earlier run is removed first, so the existence check after the
    // download reflects only this download.
    QFile::remove(sig);
    if (!QFile::exists(file)) {
        if (error) *error = QStringLiteral("File non scaricato: ") + file;
        return false;
    }
    // Short-circuiting makes an empty download function count the same as a failed download:
    // "Firma mancante".
    const bool firmaScaricata = download && download(url + QStringLiteral(".sig"), sig) && QFile::exists(sig);
    bool ok = false;
    if (!firmaScaricata) {
        if (error) *error = QStringLiteral("Firma mancante");
    } else {
        ok = verifyDetachedSignature(file, sig, publicKey, error);
    }
    // A file that did not verify is deleted, so after this call file is present only when
    // verified. The signature is removed on both paths.
    if (!ok) QFile::remove(file);
    QFile::remove(sig);
    return ok;
}

SignedDownload downloadSigned(const DownloadToFile& download, const QString& url, const QString& file,
                              const QString& publicKey, QString* error) {
    // When the file itself is not downloaded, error is left untouched and no signature is fetched.
    if (!download || !download(url, file)) return SignedDownload::NotDownloaded;
    return checkDownloadSignature(download, url, file, publicKey, error) ? SignedDownload::Verified
                                                                         : SignedDownload::NotVerified;
}

} // namespace kv
