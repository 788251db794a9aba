// Detached signatures on real files: RSA (a digest read a piece at a time) and Ed25519 (the file
// mapped) verify a file of several megabytes; a signature or a key file larger than any real one
// is refused without being read.
#include "platform/net/Signature.h"
#include "tests/support/Firma.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

} // namespace

TEST(Signature, LargeFilesVerifyWithEveryKindOfKey) {
    QTemporaryDir tmp;
    QByteArray dati(5 << 20, '\0');
    for (qsizetype i = 0; i < dati.size(); ++i) dati[i] = char((i * 7919) >> 3);
    writeFile(tmp.filePath("setup.bin"), dati);
    for (const char* tipo : {"RSA", "ED25519"}) {
        const kvtest::Chiave k(tipo);
        writeFile(tmp.filePath("k.pem"), k.pubblica());
        writeFile(tmp.filePath("setup.bin.sig"), k.firma(dati));
        QString error;
        EXPECT_TRUE(kv::verifyDetachedSignature(tmp.filePath("setup.bin"), tmp.filePath("setup.bin.sig"),
                                                tmp.filePath("k.pem"), &error))
            << tipo << ": " << error.toStdString();
        // One byte more and it no longer verifies.
        writeFile(tmp.filePath("altro.bin"), dati + "!");
        EXPECT_FALSE(kv::verifyDetachedSignature(tmp.filePath("altro.bin"), tmp.filePath("setup.bin.sig"),
                                                 tmp.filePath("k.pem"), &error))
            << tipo;
    }
}

TEST(Signature, ASignatureOrKeyLargerThanAnyRealOneIsRefusedUnread) {
    QTemporaryDir tmp;
    const kvtest::Chiave k("ED25519");
    writeFile(tmp.filePath("setup.bin"), "setup");
    writeFile(tmp.filePath("k.pem"), k.pubblica());
    // A gibibyte of signature: a sparse file, so the test costs no disk.
    QFile enorme(tmp.filePath("setup.bin.sig"));
    ASSERT_TRUE(enorme.open(QIODevice::WriteOnly));
    ASSERT_TRUE(enorme.write(k.firma("setup")) > 0);
    ASSERT_TRUE(enorme.resize(qint64(1) << 30));
    enorme.close();
    QString error;
    EXPECT_FALSE(kv::verifyDetachedSignature(tmp.filePath("setup.bin"), tmp.filePath("setup.bin.sig"),
                                             tmp.filePath("k.pem"), &error));
    EXPECT_TRUE(error.contains(QString::number(kv::kMaxSignatureBytes))) << error.toStdString();

    writeFile(tmp.filePath("setup.bin.sig"), k.firma("setup"));
    QFile chiave(tmp.filePath("grande.pem"));
    ASSERT_TRUE(chiave.open(QIODevice::WriteOnly));
    chiave.write(k.pubblica());
    ASSERT_TRUE(chiave.resize(kv::kMaxPublicKeyBytes + 1));
    chiave.close();
    EXPECT_FALSE(kv::verifyDetachedSignature(tmp.filePath("setup.bin"), tmp.filePath("setup.bin.sig"),
                                             tmp.filePath("grande.pem"), &error));
    EXPECT_TRUE(error.contains(QString::number(kv::kMaxPublicKeyBytes))) << error.toStdString();
    EXPECT_TRUE(kv::verifyDetachedSignature(tmp.filePath("setup.bin"), tmp.filePath("setup.bin.sig"),
                                            tmp.filePath("k.pem"), &error))
        << error.toStdString();
}
