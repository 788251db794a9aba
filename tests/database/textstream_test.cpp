/*
 * Tests TTextStream, which reads a file line by line through a buffer whose size is a constructor
 * argument. Each input is read with buffers of 1, 2, 3 and 64K bytes, so line ends split across
 * buffer refills are covered. In the default mode only CR LF ends a line: a lone LF stays in the
 * text and a lone CR is dropped. Bytes decode as Windows-1252. In the Qualsiasi mode the first
 * line end found decides how a lone CR is treated.
 */
#include "database/UTextStream.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every call overwrites the same f.txt, so each case reads only its own data.
QString writeFile(const QTemporaryDir& dir, const QByteArray& data) {
    const QString path = dir.filePath("f.txt");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

// Calls ReadLn until Eof, so an empty file yields no lines at all.
QStringList readAll(const QString& path, qsizetype buffer = 64 * 1024) {
    TTextStream s(path, QIODevice::ReadOnly, buffer);
    QStringList lines;
    while (!s.Eof()) lines << s.ReadLn();
    return lines;
}

} // namespace

TEST(TTextStream, LineEndRules) {
    QTemporaryDir dir;
    struct Case {
        QByteArray data;
        QStringList lines;
    };
    // In "A\r\r\nB\n\r\n" the lone CR is dropped and the LF before CR LF stays, giving "A" and
    // "B\n". A final CR LF does not add an empty line, and 0xE8 and 0x80 decode to è and €.
    const Case cases[] = {
        {"AB\r\nCD", {"AB", "CD"}},
        {"A\nB\r\n", {"A\nB"}},
        {"A\rB\r\n", {"AB"}},
        {"A\r\r\nB\n\r\n", {"A", "B\n"}},
        {"\r\n\r\nX\r\n", {"", "", "X"}},
        {"L\xE8 \x80\r\n", {QString::fromUtf8("Lè €")}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const QString path = writeFile(dir, c.data);
        for (qsizetype buffer : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(64 * 1024)})
            EXPECT_EQ(readAll(path, buffer), c.lines) << c.data.toStdString() << " buffer " << buffer;
    }
    // After the last line a further call returns an empty line.
    TTextStream s(writeFile(dir, "AB\r\nCD"));
    EXPECT_EQ(s.ReadLn(), "AB");
    EXPECT_FALSE(s.Eof());
    EXPECT_EQ(s.ReadLn(), "CD");
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.ReadLn(), "");
}

TEST(TTextStream, LinesStraddlingTheBufferAndCrLfSplitAcrossIt) {
    QTemporaryDir dir;
    QByteArray data;
    QStringList expected;
    // The lines are 0 to 96 bytes long plus a number, so with 4096- and 7-byte buffers many lines
    // and CR LF pairs fall across refills.
    for (int i = 0; i < 3000; ++i) {
        const QByteArray line = QByteArray(i % 97, 'a' + i % 26) + QByteArray::number(i);
        data += line + "\r\n";
        expected << QString::fromLatin1(line);
    }
    const QString path = writeFile(dir, data);
    EXPECT_EQ(readAll(path), expected);
    EXPECT_EQ(readAll(path, 4096), expected);
    EXPECT_EQ(readAll(path, 7), expected);
}

TEST(TTextStream, PositionAsPercentage) {
    QTemporaryDir dir;
    // GetPos is the percentage of the 1000 bytes consumed, rounded down. After the first line, 501
    // bytes give 50; after Seek(999) the result is 99; after the last line it is 100.
    QByteArray data(1000, 'x'); // a line of 499 bytes and CR LF, then one of 499 bytes
    data[499] = '\r';
    data[500] = '\n';
    TTextStream s(writeFile(dir, data));
    EXPECT_EQ(s.GetPos(), 0);
    s.ReadLn();
    EXPECT_EQ(s.Position(), 501);
    EXPECT_EQ(s.GetPos(), 50);
    ASSERT_TRUE(s.Seek(999));
    EXPECT_EQ(s.GetPos(), 99);
    EXPECT_FALSE(s.Eof());
    s.ReadLn();
    EXPECT_EQ(s.GetPos(), 100);
    EXPECT_TRUE(s.Eof());

    TTextStream empty(writeFile(dir, ""));
    EXPECT_EQ(empty.GetPos(), 0);
    EXPECT_TRUE(empty.Eof());
    // Opening a missing file throws from the constructor instead of giving an empty stream.
    EXPECT_THROW(TTextStream(dir.filePath("missing.txt")), std::runtime_error);
}

TEST(TTextStream, AnyLineEndForTheMetelFiles) {
    QTemporaryDir dir;
    struct Case {
        QByteArray data;
        QStringList lines;
    };
    const Case cases[] = {
        {"H\r\nAB\r\nCD", {"H", "AB", "CD"}},
        {"H\nAB\nCD\n", {"H", "AB", "CD"}},
        {"H\rAB\rCD\r", {"H", "AB", "CD"}},
        // The first line end decides what a lone carriage return is: a blank in a record of a
        // file whose lines end in CR LF or LF, a line end in a file whose first one is CR alone.
        {"H\r\nA\rB\nC\r\n", {"H", "A B", "C"}},
        {"H\nA\rB\r\nC", {"H", "A B", "C"}},
        {"H\rA\r\nB\nC\rD", {"H", "A", "B", "C", "D"}},
        {"H\n\nX\r\n\r\n", {"H", "", "X", ""}},
        {"A\r", {"A"}},
        {"A\nB\r", {"A", "B "}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const QString path = writeFile(dir, c.data);
        for (qsizetype buffer : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(64 * 1024)}) {
            TTextStream s(path, TTextStream::FineRiga::Qualsiasi, QIODevice::ReadOnly, buffer);
            QStringList lines;
            while (!s.Eof()) lines << s.ReadLn();
            EXPECT_EQ(lines, c.lines) << c.data.toStdString() << " buffer " << buffer;
        }
    }
    TTextStream cr(writeFile(dir, "H\rA"), TTextStream::FineRiga::Qualsiasi);
    // The line-end kind is detected at construction without moving Position, which stays 0.
    EXPECT_TRUE(cr.CrFineRiga());
    EXPECT_EQ(cr.Position(), 0);
    TTextStream lf(writeFile(dir, "H\nA\rB"), TTextStream::FineRiga::Qualsiasi);
    EXPECT_FALSE(lf.CrFineRiga());
}
