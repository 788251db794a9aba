// Figures of the XLS workbooks: a price list of 200,000 article rows of 52 columns exported
// as TableToXLS does (workbooks of 50,000 rows), then read back cell by cell; rows per second
// and the peak memory of each phase. The peak of a 50,000-row export is printed beside the
// 200,000-row one: the writer streams, so they should match. When LibreOffice is installed,
// the same rows as CSV files are converted by "soffice --headless --convert-to xls" in the
// same run, for comparison. bench_xls_read sets the reading beside other readers.
//
//     bench_xls_write_read [rows] [folder]
#include "bench/support/ArticoliXls.h"
#include "platform/xls/XlsReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace kv;
using namespace kvbench;


int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    QTemporaryDir tmp;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    QDir().mkpath(dir);
    std::printf("XLS workbooks: %d rows x 52 columns, folder %s, base memory %ld kB\n", rows, qPrintable(dir), peakKb());

    const XlsFigures small = ScriviListinoXls(std::min(rows, 50000), dir, QStringLiteral("piccolo.xls"));
    const XlsFigures big = ScriviListinoXls(rows, dir, QStringLiteral("listino.xls"));
    qint64 bytes = 0;
    for (const QString& f : big.files) bytes += QFileInfo(f).size();
    std::printf("write  %7d rows: %6.2f s  %9.0f rows/s  %d files  %.1f MB  peak %ld kB\n", rows, big.seconds,
                rows / big.seconds, int(big.files.size()), bytes / 1048576.0, big.peak);
    std::printf("write  %7d rows: %6.2f s  %9.0f rows/s  peak %ld kB (peak should not grow with the rows)\n",
                std::min(rows, 50000), small.seconds, std::min(rows, 50000) / small.seconds, small.peak);

    resetPeak();
    QElapsedTimer t;
    t.start();
    qint64 cells = 0, letti = 0;
    for (const QString& f : big.files) {
        XlsReader x;
        const QString e = x.open(f);
        if (!e.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(e));
            return 1;
        }
        for (int r = 1; r < x.rowCount(); ++r, ++letti)
            for (int c = 0; c < x.columnCount(); ++c) {
                switch (x.cellType(r, c)) {
                case XlsReader::CellType::Number: cells += x.number(r, c) != 0; break;
                case XlsReader::CellType::Date: cells += x.date(r, c).isValid(); break;
                case XlsReader::CellType::Text: cells += !x.cellText(r, c).isEmpty(); break;
                default: break;
                }
            }
    }
    const double rs = t.nsecsElapsed() / 1e9;
    std::printf("read   %7lld rows: %6.2f s  %9.0f rows/s  %lld cells  peak %ld kB\n", letti, rs, letti / rs, cells,
                peakKb());

    // The same rows through LibreOffice, as CSV files of 50,000 rows converted to xls.
    QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) soffice = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (soffice.isEmpty()) {
        std::printf("libreoffice: not installed, comparison skipped\n");
        return 0;
    }
    QDir(dir).mkpath(QStringLiteral("csv"));
    const QString csvDir = QDir(dir).filePath(QStringLiteral("csv"));
    QStringList csvs;
    Articoli a(rows);
    int n = 0;
    QFile out;
    for (bool ok = a.first(); ok; ok = a.next(), ++n) {
        if (n % 50000 == 0) {
            out.close();
            csvs << QDir(csvDir).filePath(QStringLiteral("listino_%1.csv").arg(csvs.size() + 1));
            out.setFileName(csvs.last());
            if (!out.open(QIODevice::WriteOnly)) return 1;
            QStringList h;
            for (const char* c : kColonne) h << QString::fromLatin1(c);
            out.write(h.join(QLatin1Char(',')).toUtf8() + "\n");
        }
        QStringList v;
        for (int c = 0; c < 52; ++c) {
            const QVariant x = a.value(c);
            v << (x.typeId() == QMetaType::QDate ? x.toDate().toString(Qt::ISODate) : x.toString());
        }
        out.write(v.join(QLatin1Char(',')).toUtf8() + "\n");
    }
    out.close();
    t.restart();
    QProcess p;
    QStringList args{QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xls"),
                     QStringLiteral("--outdir"), csvDir};
    args << csvs;
    p.start(soffice, args);
    p.waitForFinished(-1);
    const double lo = t.nsecsElapsed() / 1e9;
    std::printf("libreoffice --convert-to xls: %6.2f s  %9.0f rows/s  (ours %.1fx faster)\n", lo, rows / lo,
                lo / big.seconds);
    return 0;
}
