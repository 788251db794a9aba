#include "platform/sys/DesString.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(DesString, BlockCipherKnownAnswer) {
    // The classic worked example of the DES standard.
    const unsigned char key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    const unsigned char in[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    unsigned char out[8];
    desEncryptBlock(key, in, out);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 8).toHex(), QByteArray("85e813540f0ab405"));
}

TEST(DesString, RoundTripPrintableAndKeyed) {
    const QByteArray key = "DORKAMIN_TOBUZ";
    for (const QByteArray& plain : {QByteArray("a"), QByteArray("Password segreta 123"),
                                    QByteArray("\xE8 perch\xE9 \x80 100"), QByteArray(300, 'x')}) {
        const QByteArray c = desEncryptString(plain, key);
        ASSERT_FALSE(c.isEmpty());
        for (char ch : c) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << int(ch);
        EXPECT_NE(QByteArray::fromBase64(c), plain);
        EXPECT_EQ(QByteArray::fromBase64(c).size(), plain.size());
        EXPECT_EQ(desDecryptString(c, key), plain);
        EXPECT_NE(desDecryptString(c, "ALTRA_CHIAVE"), plain);
    }
    // Cipher feedback of 8 bits: a text's encryption begins with that of its prefix, and the
    // same text under the same key gives the same form each time.
    EXPECT_TRUE(QByteArray::fromBase64(desEncryptString("abcdef", key))
                    .startsWith(QByteArray::fromBase64(desEncryptString("abc", key))));
    EXPECT_EQ(desEncryptString("abc", key), desEncryptString("abc", key));
    EXPECT_NE(desEncryptString("abc", key), desEncryptString("abc", "DORKAMIN_TOBUY"));
}

TEST(DesString, EmptyAndMalformedInput) {
    EXPECT_TRUE(desEncryptString({}, "k").isEmpty());
    EXPECT_TRUE(desDecryptString({}, "k").isEmpty());
    EXPECT_TRUE(desDecryptString("not base64 !!", "k").isEmpty());
}
