// Dotted versions compared number by number (the program's update offers a newer version).
#include "platform/sys/VersionInfo.h"

#include <gtest/gtest.h>

TEST(CompareVersions, NumberByNumberNotAsText) {
    struct Caso {
        const char* a;
        const char* b;
        int atteso;
    };
    const Caso casi[] = {
        {"10.0.0.0", "4.0.0.0", 1},  // as texts "1" < "4"
        {"1.9.10.0", "1.9.2.0", 1},  // as texts "1" < "2"
        {"4.0.0.0", "4.0.0.0", 0},
        {"4.0", "4.0.0.0", 0},       // missing numbers count as 0
        {"4.0.0.1", "4.0", 1},
        {" 4.0.0.0 ", "4.0.0.0", 0}, // blanks around
        {"3.99.0.0", "4.0.0.0", -1},
        {"4.0.0.0.1", "4.0.0.0", 1},
        {"04.0.0.0", "4.0.0.0", 0},  // leading zeros are the same number
        {"4.0.0.0b", "4.0.0.0", 1},  // a part that is not a number comes after the numbers
    };
    for (const Caso& c : casi) {
        const int r = kv::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.atteso) << c.a << " vs " << c.b;
        const int inversa = kv::compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a));
        EXPECT_EQ((inversa > 0) - (inversa < 0), -c.atteso) << c.b << " vs " << c.a;
    }
}
