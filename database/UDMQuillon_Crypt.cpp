// The data module's string cipher. Texts travel as their Windows-1252 bytes, like every other
// text the system stores.
#include "database/UDMQuillon.h"
#include "platform/sys/DesString.h"
#include "platform/text/Win1252.h"

#include <openssl/crypto.h>

// The key is the environment variable when it is set and non-empty; an unset or empty variable
// falls back to the built-in literal, so the cipher never runs with an empty key.
QByteArray TDMQuillon::ChiaveCifratura() {
    const QByteArray env = qgetenv("KELVARA_CIPHER_KEY");
    return env.isEmpty() ? QByteArrayLiteral("DORKAMIN_TOBUZ") : env;
}

// The text goes in as Windows-1252 bytes and the cipher's printable output comes back as Latin-1;
// the local key copy is wiped once the result has been built.
QString TDMQuillon::Crypt(const QString& testo) const {
    QByteArray chiave = ChiaveCifratura();
    const QString r = QString::fromLatin1(kv::desEncryptString(kv::toWin1252(testo), chiave));
    OPENSSL_cleanse(chiave.data(), size_t(chiave.size()));
    return r;
}

// This mirrors Crypt: Latin-1 bytes go in and Windows-1252 text comes out. The key copy and the
// decrypted bytes are wiped before returning, but the returned QString still holds the plain text.
QString TDMQuillon::DeCrypt(const QString& testo) const {
    QByteArray chiave = ChiaveCifratura();
    QByteArray chiaro = kv::desDecryptString(testo.toLatin1(), chiave);
    const QString r = kv::fromWin1252(chiaro);
    OPENSSL_cleanse(chiave.data(), size_t(chiave.size()));
    OPENSSL_cleanse(chiaro.data(), size_t(chiaro.size()));
    return r;
}
