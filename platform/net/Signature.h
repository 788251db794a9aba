#pragma once
// Detached signatures of downloaded files: the check, the download of a file's signature (its
// address followed by ".sig") beside it, and the signed download of a file and its signature. Nothing downloaded runs, and no downloaded archive
// is unpacked, unless its signature verifies with the public key of the settings.
#include <QString>

#include <functional>

namespace kv {

// The most of a signature and of a public key that is ever read: anything larger is refused
// unread (a signature is a few hundred bytes, a PEM key a few kilobytes).
constexpr qint64 kMaxSignatureBytes = 16 * 1024;
constexpr qint64 kMaxPublicKeyBytes = 64 * 1024;

// True when sigFile is a valid detached signature of file under the public key (a PEM file).
// RSA and EC keys sign a SHA-256 digest (the file read a piece at a time); Ed25519 keys sign the
// file itself (mapped, not read into memory). Any error (missing
// file, key or signature, a damaged key) answers false, with its text in error.
bool verifyDetachedSignature(const QString& file, const QString& sigFile, const QString& publicKey,
                             QString* error = nullptr);

// Fetches an address into a file; true when the file is there afterwards.
using DownloadToFile = std::function<bool(const QString& url, const QString& dest)>;

// For a file already downloaded from url: downloads url + ".sig" beside it (file + ".sig") with
// `download` and verifies it. A file that fails (no signature, a wrong one) is deleted; the
// signature is deleted in every case. True when the file is there and verified.
bool checkDownloadSignature(const DownloadToFile& download, const QString& url, const QString& file,
                            const QString& publicKey, QString* error = nullptr);

enum class SignedDownload {
    Verified,      // the file is there and its signature verified
    NotDownloaded, // `download` of the file itself failed; error is left as it was
    NotVerified,   // checkDownloadSignature refused it (the file deleted), the reason in error
};

// The signed download: url into file with `download`, then checkDownloadSignature with the same
// `download`. The one routine of everything downloaded to run or to unpack.
SignedDownload downloadSigned(const DownloadToFile& download, const QString& url, const QString& file,
                              const QString& publicKey, QString* error = nullptr);

} // namespace kv
