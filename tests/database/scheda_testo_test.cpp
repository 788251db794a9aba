// The discount-sheet exchange text without the database: numbers, the example row, reading.
#include "database/USchedeScontoTesto.h"

#include <gtest/gtest.h>

// The expected strings show each value times 100, with an exact half rounded to the even
// neighbour. For example, 0.125 becomes 12.5 and is written 12, while 0.375 becomes 37.5 and is
// written 38. A value like 33.333333 becomes 3333.33, and the fraction is simply dropped: 3333.
TEST(SchedaTesto, PercentagesAreWrittenTimesHundredHalvesToEven) {
    struct Case { double in; const char* out; };
    for (const Case& c : {Case{12.5, "1250"}, Case{0.125, "12"}, Case{0.375, "38"}, Case{-3.5, "-350"},
                          Case{14.5, "1450"}, Case{0, "0"}, Case{33.333333, "3333"}})
        EXPECT_EQ(PercentualeInTesto(c.in), c.out) << c.in;
}

// Only an integer text, with spaces around it allowed, is divided by 100. A decimal point, a
// comma, an exponent, a "$" prefix, letters or an empty text all read as 0, not as an error.
TEST(SchedaTesto, OnlyPlainIntegersAreReadBack) {
    struct Case { const char* in; double out; };
    for (const Case& c : {Case{"1250", 12.5}, Case{" -350 ", -3.5}, Case{"12.5", 0}, Case{"12,5", 0}, Case{"abc", 0},
                          Case{"", 0}, Case{"1e3", 0}, Case{"$FF", 0}})
        EXPECT_DOUBLE_EQ(PercentualeDaTesto(c.in), c.out) << c.in;
}

TEST(SchedaTesto, ExampleRowAndItsReadingBack) {
    RigaTestoScheda r;
    r.idScheda = "BASE";
    r.listino = "LISTINI_METEL";
    r.sigla = "QZX";
    r.sc = {10, 5, 0, 0, 0, 14.5};
    r.substBase = "N";
    r.substExtra = "N";
    r.ric = {20, 0, 0, 0, 0, 20};
    const QString testo = ScriviRigaTestoScheda(r);
    // The expected text holds the three names, three empty fields, six discounts, the base flag,
    // six zeros, the extra flag and six markups. That makes 26 values, each followed by ";", and
    // the row ends with "|".
    EXPECT_EQ(testo, "BASE;LISTINI_METEL;QZX;;;;1000;500;0;0;0;1450;N;0;0;0;0;0;0;N;2000;0;0;0;0;2000;|");
    // Reading the same row twice in a row checks that "|" alone separates rows and that the row
    // compares equal after writing and reading.
    const auto righe = LeggiTestoSchedaSconti(testo + testo);
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(righe[0], r);
    EXPECT_EQ(righe[0].valori().size(), 26);
}

TEST(SchedaTesto, ReadingCutsTrimsSkipsEmptyRowsAndFillsShortOnes) {
    const QString nome26 = QString(26, 'X');
    // The 26-character id comes back as 25 characters and ABCDEFG as ABCDE, so reading cuts each
    // field to a width. Spaces around fields are trimmed, the blank row between the two "|" is
    // skipped, and the short second row leaves its missing fields empty or zero. The seventh field
    // "100" is read as the first discount, 1.0.
    const auto righe = LeggiTestoSchedaSconti(" " + nome26 + " ; G ;ABCDEFG;;;;100;|  | S2;G2;|");
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(righe[0].idScheda, QString(25, 'X'));
    EXPECT_EQ(righe[0].listino, "G");
    EXPECT_EQ(righe[0].sigla, "ABCDE");
    EXPECT_DOUBLE_EQ(righe[0].sc[0], 1.0);
    EXPECT_EQ(righe[1].idScheda, "S2");
    EXPECT_EQ(righe[1].articolo, "");
    EXPECT_EQ(righe[1].substExtra, "");
    EXPECT_DOUBLE_EQ(righe[1].ric[5], 0.0);
}

TEST(SchedaTesto, SeparatorsInsideAValueDoNotSplitTheRow) {
    RigaTestoScheda r;
    r.idScheda = "S";
    // Written as they are, ";" and "|" would split the value, so writing turns each of them into a
    // comma and the value comes back as A,B,C.
    r.articolo = "A;B|C";
    const auto righe = LeggiTestoSchedaSconti(ScriviRigaTestoScheda(r));
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0].articolo, "A,B,C");
}
