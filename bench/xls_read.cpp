// Reading price-list workbooks: 200,000 article rows of 52 columns with three date columns,
// written by the project's writer as TableToXLS does (workbooks of 50,000 rows), read cell by
// cell as the importer reads them, by the project's reader, by FreeXL behind the same
// accessors (as the project read workbooks before), and by Debian's xlrd when python3-xlrd is
// installed (the same cells, dates turned into dates). Each reader runs `runs` times; the
// medians go side by side, with the peak memory of reading one workbook and all of them (the
// readers free a workbook before the next: the peak should not grow with the rows). The
// ratio against the goal, at least 5 times faster than xlrd, comes last. Then the same rows
// (at most 64,000) as Excel 95 workbooks of 16,000 rows, made record by record (texts in
// LABEL records, in Windows-1252), read by the project's reader and by xlrd.
//
//     bench_xls_read [rows] [runs] [folder]
#include "bench/support/ArticoliXls.h"
#include "platform/xls/XlsReader.h"
#include "tests/freexl/FreeXlReference.h"
#include "tests/support/BiffBuilder.h"
#include "tests/support/Xlrd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace kv;
using namespace kvbench;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

struct Reading {
    double seconds = 0;
    double cpu = 0;    // processor time: the figure to trust on a busy machine
    long peakOne = 0;  // kB, reading the first workbook
    long peakAll = 0;  // kB, reading all of them
    qint64 rows = 0;
    qint64 cells = 0;  // cells holding a value
};

// Reads every data cell of every workbook as the importer does: by type, numbers as numbers,
// dates as dates, texts as texts.
template <class Reader, class Type>
Reading readAll(const QStringList& files) {
    Reading out;
    resetPeak();
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuSeconds();
    for (int i = 0; i < files.size(); ++i) {
        Reader x;
        const QString e = x.open(files[i]);
        if (!e.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(e));
            return {};
        }
        for (int r = 1; r < x.rowCount(); ++r, ++out.rows)
            for (int c = 0; c < x.columnCount(); ++c) {
                switch (x.cellType(r, c)) {
                case Type::Number: out.cells += x.number(r, c) != 0; break;
                case Type::Date: out.cells += x.date(r, c).isValid(); break;
                case Type::Text: out.cells += !x.cellText(r, c).isEmpty(); break;
                default: break;
                }
            }
        if (i == 0) out.peakOne = peakKb();
    }
    out.seconds = t.nsecsElapsed() / 1e9;
    out.cpu = cpuSeconds() - cpu0;
    out.peakAll = peakKb();
    return out;
}

const char* const kXlrdScript = R"(
import sys, time, resource, xlrd
t = time.perf_counter()
cpu = time.process_time()
rows = cells = 0
for f in sys.argv[1:]:
    b = xlrd.open_workbook(f, on_demand=True)
    s = b.sheet_by_index(0)
    for r in range(1, s.nrows):
        rows += 1
        for c in range(s.ncols):
            ct = s.cell_type(r, c)
            v = s.cell_value(r, c)
            if ct == xlrd.XL_CELL_DATE:
                cells += xlrd.xldate_as_datetime(v, b.datemode) is not None
            elif ct == xlrd.XL_CELL_NUMBER:
                cells += v != 0
            elif ct == xlrd.XL_CELL_TEXT:
                cells += v != ''
    b.release_resources()
print(time.perf_counter() - t, time.process_time() - cpu, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, rows, cells)
)";

Reading readXlrd(const QString& python, const QStringList& files) {
    QProcess q;
    q.start(python, QStringList{QStringLiteral("-c"), QString::fromLatin1(kXlrdScript)} + files);
    if (!q.waitForFinished(-1) || q.exitCode() != 0) {
        std::fprintf(stderr, "xlrd failed: %s\n", q.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> f = q.readAllStandardOutput().trimmed().split(' ');
    Reading out;
    if (f.size() == 5) {
        out.seconds = f[0].toDouble();
        out.cpu = f[1].toDouble();
        out.peakAll = f[2].toLong();
        out.rows = f[3].toLongLong();
        out.cells = f[4].toLongLong();
    }
    return out;
}

// The rows as Excel 95 workbooks of 16,000 rows (Excel 95 holds 16,384), in dir.
QStringList writeExcel95(int rows, const QString& dir) {
    QStringList files;
    Articoli a(rows);
    bool more = a.first();
    kvtest::CfbOptions book;
    book.streamName = QStringLiteral("Book");
    for (int part = 1; more; ++part) {
        kvtest::WorkbookBuilder w;
        w.biff = 5;
        const int dateXf = w.xf(14);
        w.sheet(QStringLiteral("Articoli"));
        for (int c = 0; c < 52; ++c) w.label(0, c, QString::fromLatin1(kColonne[c]));
        for (int r = 1; r <= 16000 && more; ++r, more = a.next())
            for (int c = 0; c < 52; ++c) {
                const QVariant v = a.value(c);
                if (v.typeId() == QMetaType::QDate) w.number(r, c, double(QDate(1899, 12, 30).daysTo(v.toDate())), dateXf);
                else if (v.typeId() == QMetaType::QString && !v.toString().isEmpty()) w.label(r, c, v.toString());
                else if (v.isValid() && v.typeId() != QMetaType::QString) w.number(r, c, v.toDouble());
            }
        const QString f = QDir(dir).filePath(QStringLiteral("listino95_%1.xls").arg(part));
        QFile out(f);
        if (!out.open(QIODevice::WriteOnly) || out.write(kvtest::compoundFile(w.stream(), book)) < 0) break;
        files << f;
    }
    return files;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir tmp;
    const QString dir = argc > 3 ? QString::fromLocal8Bit(argv[3]) : tmp.path();
    QDir().mkpath(dir);
    const XlsFigures written = ScriviListinoXls(rows, dir, QStringLiteral("listino.xls"));
    qint64 bytes = 0;
    for (const QString& f : written.files) bytes += QFileInfo(f).size();
    std::printf("XLS reading: %d rows x 52 columns (3 date columns) in %d workbooks, %.1f MB, written in %.2f s\n", rows,
                int(written.files.size()), bytes / 1048576.0, written.seconds);

    const QString python = kvtest::pythonWithXlrd();
    struct Row {
        const char* name;
        std::vector<double> seconds, cpu;
        Reading last;
        void add(const Reading& r) {
            last = r;
            seconds.push_back(r.seconds);
            cpu.push_back(r.cpu);
        }
    };
    Row ours{"kelvara", {}, {}, {}}, freexl{"freexl", {}, {}, {}}, xlrd{"xlrd", {}, {}, {}};
    for (int run = 0; run < runs; ++run) {
        ours.add(readAll<XlsReader, XlsReader::CellType>(written.files));
        freexl.add(readAll<kvtest::FreeXlReference, kvtest::FreeXlReference::CellType>(written.files));
        if (!python.isEmpty()) xlrd.add(readXlrd(python, written.files));
        std::printf("run %d: kelvara %.2f s, freexl %.2f s, xlrd %s\n", run + 1, ours.last.seconds, freexl.last.seconds,
                    python.isEmpty() ? "-" : qPrintable(QString::number(xlrd.last.seconds, 'f', 2) + QStringLiteral(" s")));
    }

    std::printf("\n%-8s %10s %10s %12s %12s %14s %14s\n", "reader", "median s", "cpu s", "rows/s", "cells read",
                "peak 1 file kB", "peak all kB");
    for (const Row* r : {&ours, &freexl, &xlrd}) {
        if (r->seconds.empty()) {
            std::printf("%-8s %10s   (python3-xlrd not installed)\n", r->name, "-");
            continue;
        }
        const double m = median(r->seconds);
        std::printf("%-8s %10.2f %10.2f %12.0f %12lld %14s %14ld\n", r->name, m, median(r->cpu), r->last.rows / m, r->last.cells,
                    r->last.peakOne ? qPrintable(QString::number(r->last.peakOne)) : "-", r->last.peakAll);
    }
    if (freexl.last.cells != ours.last.cells) std::printf("note: the readers found different cells\n");
    const double mine = median(ours.seconds);
    std::printf("kelvara vs freexl: %.1fx faster (processor time %.1fx)\n", median(freexl.seconds) / mine,
                median(freexl.cpu) / median(ours.cpu));
    if (!xlrd.seconds.empty()) std::printf("processor time vs xlrd: %.1fx less\n", median(xlrd.cpu) / median(ours.cpu));
    if (xlrd.seconds.empty()) std::printf("ratio vs xlrd: not measured (python3-xlrd not installed; goal: at least 5x faster)\n");
    else std::printf("ratio vs xlrd: %.1fx faster (goal: at least 5x faster)\n", median(xlrd.seconds) / mine);

    const QStringList old = writeExcel95(std::min(rows, 64000), dir);
    Row ours95{"kelvara", {}, {}, {}}, xlrd95{"xlrd", {}, {}, {}};
    for (int run = 0; run < runs; ++run) {
        ours95.add(readAll<XlsReader, XlsReader::CellType>(old));
        if (!python.isEmpty()) xlrd95.add(readXlrd(python, old));
    }
    std::printf("\nExcel 95: %lld rows in %d workbooks: kelvara %.2f s (cpu %.2f s, %lld cells)", ours95.last.rows,
                int(old.size()), median(ours95.seconds), median(ours95.cpu), ours95.last.cells);
    if (xlrd95.seconds.empty()) std::printf(", xlrd not measured\n");
    else std::printf(", xlrd %.2f s (%lld cells): %.1fx faster\n", median(xlrd95.seconds), xlrd95.last.cells,
                     median(xlrd95.seconds) / median(ours95.seconds));
    return 0;
}
