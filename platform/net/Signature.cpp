// Detached signatures of downloaded files: the check (OpenSSL), the download of a signature and
// the signed download.
#include "platform/net/Signature.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace kv {

bool verifyDetachedSignature(const QString& file, const QString& sigFile, const QString& publicKey, QString* error) {
    auto fallito = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    QFile dati(file), firma(sigFile), chiave(publicKey);
    if (!dati.open(QIODevice::ReadOnly)) return fallito(QStringLiteral("File non leggibile: ") + file);
    if (!firma.open(QIODevice::ReadOnly)) return fallito(QStringLiteral("Firma mancante: ") + sigFile);
    if (!chiave.open(QIODevice::ReadOnly)) return fallito(QStringLiteral("Chiave pubblica mancante: ") + publicKey);
    const QByteArray pem = chiave.readAll();
    const QByteArray sig = firma.readAll();
    const QByteArray contenuto = dati.readAll();

    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())),
                                                   &BIO_free);
    if (!bio) return fallito(QStringLiteral("Chiave pubblica non leggibile"));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                             &EVP_PKEY_free);
    if (!key) return fallito(QStringLiteral("Chiave pubblica non valida"));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx) return fallito(QStringLiteral("Verifica non disponibile"));
    const int id = EVP_PKEY_get_base_id(key.get());
    const EVP_MD* md = (id == EVP_PKEY_ED25519 || id == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key.get()) != 1)
        return fallito(QStringLiteral("Verifica non disponibile"));
    const int r = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()),
                                   static_cast<size_t>(sig.size()),
                                   reinterpret_cast<const unsigned char*>(contenuto.constData()),
                                   static_cast<size_t>(contenuto.size()));
    if (r != 1) return fallito(QStringLiteral("Firma non valida"));
    if (error) error->clear();
    return true;
}

bool checkDownloadSignature(const DownloadToFile& download, const QString& url, const QString& file,
                            const QString& publicKey, QString* error) {
    const QString sig = file + QStringLiteral(".sig");
    QFile::remove(sig);
    if (!QFile::exists(file)) {
        if (error) *error = QStringLiteral("File non scaricato: ") + file;
        return false;
    }
    const bool firmaScaricata = download && download(url + QStringLiteral(".sig"), sig) && QFile::exists(sig);
    bool ok = false;
    if (!firmaScaricata) {
        if (error) *error = QStringLiteral("Firma mancante");
    } else {
        ok = verifyDetachedSignature(file, sig, publicKey, error);
    }
    if (!ok) QFile::remove(file);
    QFile::remove(sig);
    return ok;
}

SignedDownload downloadSigned(const DownloadToFile& download, const QString& url, const QString& file,
                              const QString& publicKey, QString* error) {
    if (!download || !download(url, file)) return SignedDownload::NotDownloaded;
    return checkDownloadSignature(download, url, file, publicKey, error) ? SignedDownload::Verified
                                                                         : SignedDownload::NotVerified;
}

} // namespace kv
