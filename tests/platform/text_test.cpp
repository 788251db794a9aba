/*
 * Checks the Windows-1252 conversions, Italian number and date formatting, and the INI file reader
 * and writer. It covers round trips, what becomes "?", Italian separators and two-digit years,
 * serial dates counted as spreadsheets count them, and keys looked up in any case.
 */
#include "platform/text/IniFile.h"
#include "platform/text/ItFormat.h"
#include "platform/text/Win1252.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

TEST(Win1252, RoundTripsTheHighHalfAndReplacesWhatItCannotCarry) {
    const QString text = QString::fromUtf8("àèìòù €“”ŠŽ");
    EXPECT_EQ(fromWin1252(toWin1252(text)), text);
    // A character with no Windows-1252 byte, here Cyrillic, becomes a single "?".
    EXPECT_EQ(toWin1252(QString::fromUtf8("Ж")), QByteArray("?"));
    EXPECT_EQ(static_cast<unsigned char>(toWin1252(QString::fromUtf8("€"))[0]), 0x80);
    EXPECT_FALSE(fitsWin1252(QString::fromUtf8("日本")));
}

// Six C1 code points each become "?": 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in the
// code page, and U+0085 is not the byte 0x85 (the ellipsis). An emoji is two UTF-16 units but only
// one "?", and an empty string stays empty.
TEST(Win1252, WhatADatabaseOfTheCodePageCannotHoldBecomesAQuestionMark) {
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {QString::fromUtf8("àèìòù €“”ŠŽ «»°"), QString::fromUtf8("àèìòù €“”ŠŽ «»°")},
        {QString::fromUtf8("10 Ω"), QStringLiteral("10 ?")},
        {QString::fromUtf8("a😀b"), QStringLiteral("a?b")}, // one character, two UTF-16 units
        {QStringLiteral("x") + QChar(0x81) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D) + QChar(0x85),
         QStringLiteral("x??????")},
        {QString(QChar(0xD800)), QStringLiteral("?")}, // a lone surrogate
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(holdableInWin1252(c.in), c.out) << c.in.toStdString();
    // The unassigned bytes still go through the file codec unchanged.
    EXPECT_EQ(toWin1252(fromWin1252(QByteArray("\x81\x9D"))), QByteArray("\x81\x9D"));
}

TEST(ItFormat, NumbersAndDates) {
    // The third argument adds thousands dots, and the second fixes the decimals: 12.5 with 5 gives
    // "12,50000".
    EXPECT_EQ(it::formatNumber(1234567.891, 2, true), "1.234.567,89");
    EXPECT_EQ(it::formatNumber(-0.5, 2), "-0,50");
    EXPECT_EQ(it::formatNumber(12.5, 5), "12,50000");
    struct Case { const char* in; double out; bool ok; };
    // A lone dot followed by three digits is read as thousands ("1.234" gives 1234), while "12.5"
    // is read as a decimal. A failed parse gives 0 with ok set to false.
    for (const Case& c : {Case{"1.234,56", 1234.56, true}, Case{" 12,5 ", 12.5, true}, Case{"1.234", 1234, true},
                          Case{"12.5", 12.5, true}, Case{"abc", 0, false}, Case{"1,2,3", 0, false}}) {
        bool ok = false;
        double v = it::parseNumber(c.in, &ok);
        EXPECT_EQ(ok, c.ok) << c.in;
        EXPECT_DOUBLE_EQ(v, c.out) << c.in;
    }
    EXPECT_EQ(it::formatDate(QDate(2014, 3, 1)), "01/03/2014");
    // The two-digit year 14 is read as 2014, and a day that does not exist gives an invalid date.
    EXPECT_EQ(it::parseDate("1/3/14"), QDate(2014, 3, 1));
    EXPECT_FALSE(it::parseDate("31/02/2014").isValid());
    // Serial dates count days from 30/12/1899, so 1/1/1900 is day 2.
    EXPECT_EQ(it::fromSerialDate(0), QDate(1899, 12, 30));
    EXPECT_EQ(it::toSerialDate(QDate(1900, 1, 1)), 2.0);
}

// Section and key lookups ignore case, but keys keep their file order and spelling. Writing
// "USER_NAME" updates the existing "User_name". A new section goes at the end and an erased one
// disappears. Save writes CRLF line ends with a blank line after each section, and "v=1" keeps its
// own "=".
TEST(IniFile, CaseInsensitiveKeysOrderAndCrLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Listini]\nProtocol=TCPIP\nDatabase=C:\\a b\\Q.FDB\n[Generale]\nUser_name=SYSDBA\n");
    }
    IniFile ini(path);
    EXPECT_EQ(ini.read("LISTINI", "database"), "C:\\a b\\Q.FDB");
    EXPECT_EQ(ini.keys("listini"), QStringList({"Protocol", "Database"}));
    ini.write("generale", "USER_NAME", "X");
    ini.write("Nuova", "K", "v=1");
    ini.eraseSection("Listini");
    ASSERT_TRUE(ini.save());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Generale]\r\nUser_name=X\r\n\r\n[Nuova]\r\nK=v=1\r\n\r\n"));
}
