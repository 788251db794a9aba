#pragma once
// The string cipher: single DES keyed by the MD5 digest of a key text (its first 8 bytes),
// 8-bit cipher feedback over the bytes of the text, the result carried as Base64 so that it
// stays printable. The chaining value starts from the block of all 0xFF bits encrypted once
// under the key. Key material is wiped before the routines return.
#include <QByteArray>

namespace kv {

// Printable (Base64) form of the encrypted bytes; empty for empty input.
QByteArray desEncryptString(const QByteArray& plain, const QByteArray& keyText);
// The bytes back from the printable form; empty for empty or malformed input.
QByteArray desDecryptString(const QByteArray& printable, const QByteArray& keyText);

// One DES block under an 8-byte key (parity bits ignored); exposed for the known-answer check.
void desEncryptBlock(const unsigned char key[8], const unsigned char in[8], unsigned char out[8]);

} // namespace kv
