// Damaged workbooks at random: a few thousand copies of the test workbooks (Excel 97 ones,
// and Excel 95 ones in a code page of one byte and of two bytes a character), each with bit
// flips, a cut, byte runs repeated elsewhere or zeroed (in the file, or in the workbook
// stream inside a sound container), must each be either read (every sheet, every accessor)
// or refused with an error that names the file; never a crash, never a hang. The rounds are
// seeded and so repeatable; KELVARA_XLS_ROUNDS and KELVARA_XLS_SEED change them for a longer
// run by hand. The file of the round under way stays in the folder printed at the start, so
// a crash leaves it behind.
#include "platform/xls/CompoundReader.h"
#include "platform/xls/XlsReader.h"
#include "platform/xls/XlsWriter.h"
#include "tests/support/BiffBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace kv;
using namespace kvtest;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A workbook to damage: the file, and its workbook stream with the container's layout, so
// that the stream can be damaged alone and put in a sound container.
struct Base {
    QByteArray file;
    QByteArray stream;
    CfbOptions cfb;
};

// The workbooks to damage: small, so that the damage falls on their structures.
std::vector<Base> workbooks(const QString& dir) {
    std::vector<Base> out;
    {
        XlsWriter w;
        const QString p = QDir(dir).filePath(QStringLiteral("listino.xls"));
        w.create(p);
        for (int r = 0; r < 40; ++r) {
            w.setText(r, 0, QStringLiteral("ABB%1").arg(r));
            w.setText(r, 1, QString::fromUtf8("Descrizione è %1 €").arg(r));
            w.setNumber(r, 2, r * 1.25);
            w.setNumber(r, 3, r);
            w.setDate(r, 4, QDate(2020, 1, 1).addDays(r * 30));
            w.setDateTime(r, 5, QDateTime(QDate(2024, 5, 1), QTime(8, r % 60)));
        }
        w.addSheet(QStringLiteral("Due"));
        w.setNumber(0, 0, 7);
        w.close();
        CompoundReader cfb;
        CfbStream st;
        QByteArray stream;
        if (cfb.open(p).isEmpty() && cfb.stream(QStringLiteral("Workbook"), st).isEmpty()) {
            stream.resize(qsizetype(st.size()));
            if (!st.read(0, stream.data(), size_t(stream.size()))) stream.clear();
        }
        out.push_back({readFile(p), stream, {}});
    }
    auto builder = [](bool date1904, int rows, int biff = 8, unsigned codePage = 1252) {
        WorkbookBuilder w;
        w.biff = biff;
        w.codePage = codePage;
        w.date1904 = date1904;
        w.richStrings = true;
        w.sstRecordLimit = 48;
        w.format(164, QStringLiteral("dd/mm/yyyy hh:mm"));
        const int dt = w.xf(164), d = w.xf(14);
        w.sheet(QStringLiteral("Uno"));
        for (int r = 0; r < rows; ++r) {
            w.text(r, 0, QStringLiteral("testo %1").arg(r));
            w.mulrk(r, 1, {{double(r), 15}, {41699.0 + r, d}, {r / 4.0, 15}});
            w.number(r, 4, 41699.5 + r, dt);
            w.label(r, 5, QString::fromUtf8(codePage == 1252 && biff < 8 ? "è € %1" : "Ж %1").arg(r));
            if (biff < 8) w.richLabel(r, 11, QStringLiteral("r%1").arg(r));
            w.formulaText(r, 6, QString::fromUtf8(codePage == 932 ? "テキ%1" : "f%1").arg(r), 15, r % 3 + 1);
            w.formulaNumber(r, 7, r * 3.0);
            w.boolean(r, 8, r % 2);
            w.error(r, 9, 7);
            w.mulblank(r, 10, 2);
        }
        w.embeddedChart();
        w.sheet(QStringLiteral("Grafico"), 2);
        w.sheet(QStringLiteral("Due"));
        w.number(0, 0, 1);
        return w.stream();
    };
    CfbOptions v4;
    v4.sectorShift = 12;
    v4.shuffleSeed = 3;
    CfbOptions shuffled;
    shuffled.shuffleSeed = 5;
    CfbOptions book;
    book.streamName = QStringLiteral("Book");
    CfbOptions bookShuffled = book;
    bookShuffled.shuffleSeed = 9;
    for (const auto& [stream, cfb] : {std::pair{builder(false, 3), CfbOptions{}}, // in the mini stream
                                      std::pair{builder(true, 30), shuffled},     // sectors out of order
                                      std::pair{builder(false, 20), v4},          // 4,096-byte sectors
                                      std::pair{builder(true, 12, 5), book},      // Excel 95, Windows-1252
                                      std::pair{builder(false, 25, 5, 932), bookShuffled}}) // Excel 95, Japanese
        out.push_back({compoundFile(stream, cfb), stream, cfb});
    return out;
}

// Reads everything an importer would: every sheet, every cell through every accessor (within
// a window, plus the far corners, so that a damaged used range does not make the round long).
int readAll(XlsReader& r) {
    int cells = 0;
    for (int s = 0; s < r.sheetCount(); ++s) {
        if (!r.selectSheet(s)) {
            EXPECT_FALSE(r.lastError().isEmpty());
            continue;
        }
        auto touch = [&](int row, int col) {
            bool ok = false;
            cells += r.cellType(row, col) != XlsReader::CellType::Empty;
            r.number(row, col, &ok);
            r.cellText(row, col);
            r.date(row, col);
            r.dateTime(row, col);
            r.value(row, col);
        };
        for (int row = 0; row < std::min(r.rowCount(), 120); ++row)
            for (int col = 0; col < std::min(r.columnCount(), 40); ++col) touch(row, col);
        touch(r.rowCount() - 1, r.columnCount() - 1);
        touch(r.rowCount(), r.columnCount());
    }
    return cells;
}

int envInt(const char* name, int fallback) {
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

} // namespace

TEST(XlsMutation, DamagedCopiesAreReadOrRefusedNeverCrash) {
    // Thousands of small files: in memory where the system offers a folder there.
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/kelvara-xls-XXXXXX")
                                                                 : QDir::tempPath() + QStringLiteral("/kelvara-xls-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const std::vector<Base> bases = workbooks(dir.path());
    for (const Base& b : bases) {
        ASSERT_GT(b.file.size(), 1024);
        ASSERT_GT(b.stream.size(), 100);
    }
    {
        // The undamaged ones read.
        int i = 0;
        for (const Base& base : bases) {
            const QByteArray& b = base.file;
            const QString p = dir.filePath(QStringLiteral("base%1.xls").arg(i++));
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(b);
            f.close();
            XlsReader r;
            ASSERT_EQ(r.open(p), "");
            EXPECT_GT(readAll(r), 10);
        }
    }
    const int rounds = envInt("KELVARA_XLS_ROUNDS", 6000);
    const unsigned seed = unsigned(envInt("KELVARA_XLS_SEED", 20240611));
    std::printf("mutation rounds %d, seed %u, files in %s\n", rounds, seed, qPrintable(dir.path()));
    std::mt19937 rng(seed);
    auto pick = [&](qsizetype n) { return qsizetype(std::uniform_int_distribution<qint64>(0, std::max<qint64>(0, n - 1))(rng)); };
    const QString path = dir.filePath(QStringLiteral("danneggiato.xls"));
    int read = 0, refused = 0;
    auto mutate = [&](QByteArray& b) {
        const int kinds = 1 + int(pick(3));
        for (int k = 0; k < kinds; ++k) {
            switch (pick(5)) {
            case 0: // bit flips
                for (int i = 0, n = 1 + int(pick(8)); i < n; ++i) b[pick(b.size())] ^= char(1 << pick(8));
                break;
            case 1: // cut
                b.truncate(pick(b.size()));
                break;
            case 2: { // a run of bytes repeated elsewhere
                const qsizetype len = 1 + pick(600), from = pick(b.size()), to = pick(b.size());
                const QByteArray run = b.mid(from, len);
                b.replace(to, run.size(), run);
                break;
            }
            case 3: { // a run zeroed (or all ones)
                const qsizetype len = 1 + pick(600), at = pick(b.size());
                const char fill = pick(4) == 0 ? char(0xFF) : char(0);
                for (qsizetype i = at; i < std::min(b.size(), at + len); ++i) b[i] = fill;
                break;
            }
            default: { // a 32-bit field set to an extreme
                if (b.size() < 4) break;
                const qsizetype at = pick(b.size() - 3);
                const uint32_t values[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFF, 0x10000, 4096};
                const uint32_t v = values[pick(8)];
                for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
                break;
            }
            }
            if (b.isEmpty()) break;
        }
    };
    for (int round = 0; round < rounds; ++round) {
        const Base& base = bases[size_t(round) % bases.size()];
        // Two rounds in three damage the file; the third damages the workbook stream alone
        // and puts it in a sound container, so that the damage reaches the records.
        QByteArray b;
        if (round % 3 == 2) {
            QByteArray stream = base.stream;
            mutate(stream);
            b = compoundFile(stream, base.cfb);
        } else {
            b = base.file;
            mutate(b);
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
        f.close();
        XlsReader r;
        const QString e = r.open(path);
        if (e.isEmpty()) {
            ++read;
            readAll(r);
        } else {
            ++refused;
            ASSERT_TRUE(e.contains(QStringLiteral("danneggiato.xls"))) << "round " << round << ": " << e.toStdString();
            ASSERT_FALSE(r.isOpen()) << "round " << round;
        }
    }
    std::printf("read %d, refused %d\n", read, refused);
    EXPECT_GT(read, rounds / 20);
    EXPECT_GT(refused, rounds / 20);
}
