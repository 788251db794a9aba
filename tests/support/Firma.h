#pragma once
// Test helpers for signed downloads: a key pair made on the spot (Ed25519 by default, or
// "RSA"), with its public half as PEM and detached signatures made with its private half; and a
// zip archive written member by member with each member's Unix mode, and one damaged on purpose.
#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace kvtest {

class Chiave {
public:
    explicit Chiave(const char* tipo = "ED25519");
    ~Chiave();
    Chiave(const Chiave&) = delete;
    Chiave& operator=(const Chiave&) = delete;

    QByteArray pubblica() const;
    QByteArray firma(const QByteArray& dati) const;

private:
    EVP_PKEY* key_ = nullptr;
};

// One member of an archive: its name, its content and its Unix mode (0 for an archive member
// without one, as archives made on other systems have).
struct Membro {
    QByteArray nome;
    QByteArray dati;
    unsigned modo = 0644;
};
// Writes the archive; false when libzip refuses.
bool ScriviZip(const QString& path, const std::vector<Membro>& membri);
// Changes a field of the n-th member's record in the archive's central directory (`offset` from
// the record's start: 16 the checksum, 24 the expanded size) to the little-endian value.
constexpr int kZipChecksum = 16;
constexpr int kZipDimensione = 24;
bool AlteraMembroZip(const QString& path, int n, int offset, quint32 valore);

} // namespace kvtest
