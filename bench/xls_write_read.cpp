// Figures of the XLS workbooks: a price list of 200,000 article rows of 52 columns exported
// as TableToXLS does (workbooks of 50,000 rows), then read back cell by cell; rows per second
// and the peak memory of each phase. The peak of a 50,000-row export is printed beside the
// 200,000-row one: the writer streams, so they should match. When LibreOffice is installed,
// the same rows as CSV files are converted by "soffice --headless --convert-to xls" in the
// same run, for comparison. Reading is bound by FreeXL, which turns every date cell into its
// text by counting days from 1900 one at a time while it opens a workbook (three date
// columns of a price list make most of the reading time).
//
//     bench_xls_write_read [rows] [folder]
#include "database/UTableToXLS.h"
#include "platform/data/DataSet.h"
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

namespace {

const char* const kColonne[52] = {
    "SIGLACODICE", "SIGLA", "CODICE", "CODICE2", "EAN", "EANCONFEZIONE", "DESCRIZIONE", "UM", "NPEZZI",
    "PRZPUBBLICO", "SC1", "SC2", "SC3", "SC4", "SC5", "SCACC", "PRZNETTOBASE", "SCE1", "SCE2", "SCE3", "SCE4",
    "SCE5", "SCEACC", "PRZNETTISSIMO", "RAEE", "QTARAEE", "RAEEVISIBLE", "ULTAGGIORNAMENTO", "COD_FAMSCO",
    "FAMSCO", "COD_FAMSTAT", "FAMSTAT", "LEADTIME", "PRODUTTORE", "CATEGORIE_MERC", "PESORAME", "VALRAME",
    "VALUTA", "KIT", "STATO", "IMMAGINI", "P1STR", "P2STR", "P3STR", "ELECTROCOD", "QUALIFBARCODE",
    "QUALIFBARCODECONF", "NLISTINO", "DESCLISTINO", "DATAVAR", "DATADECOR", "FILLER"};

FieldType tipoColonna(int c) {
    if (c == 8 || (c >= 9 && c <= 25) || c == 35 || c == 36 || c == 40) return FieldType::Money;
    if (c == 27 || c == 49 || c == 50) return FieldType::Date;
    return FieldType::String;
}

// Article rows made on the fly: distinct codes and descriptions, repeated families and units.
class Articoli : public DataSet {
public:
    explicit Articoli(int n) : n_(n) {
        for (int c = 0; c < 52; ++c) {
            FieldDef f = FieldDef::of(QString::fromLatin1(kColonne[c]), tipoColonna(c));
            if (f.type == FieldType::String) f.size = 50;
            defs_.push_back(f);
        }
    }
    int fieldCount() const override { return 52; }
    const FieldDef& field(int i) const override { return defs_[i]; }
    bool isOpen() const override { return true; }
    bool first() override { r_ = 0; return n_ > 0; }
    bool next() override { return ++r_ < n_; }
    bool eof() const override { return r_ >= n_; }
    bool isEmpty() override { return n_ == 0; }
    int recordCount() override { return n_; }
    QVariant value(int c) const override {
        static const char* sigle[] = {"ABB", "BTI", "GEW", "SIE", "VIM"};
        static const char* parole[] = {"interruttore", "magnetotermico", "presa", "placca", "cavo", "tubo", "raccordo"};
        const int r = r_;
        switch (tipoColonna(c)) {
        case FieldType::Money: return c == 8 ? QVariant(1 + r % 12) : QVariant((r % 9973) * 0.37 + c);
        case FieldType::Date: return QDate(2020, 1, 1).addDays(r % 1500);
        default: break;
        }
        switch (c) {
        case 0: return QStringLiteral("%1%2").arg(sigle[r % 5]).arg(r, 8, 10, QLatin1Char('0'));
        case 1: return QString::fromLatin1(sigle[r % 5]);
        case 2: case 3: return QStringLiteral("%1").arg(r, 8, 10, QLatin1Char('0'));
        case 4: case 5: return QStringLiteral("80%1").arg(r, 11, 10, QLatin1Char('0'));
        case 6: return QStringLiteral("%1 %2 %3 %4 poli").arg(parole[r % 7], parole[(r / 7) % 7]).arg(r).arg(1 + r % 4);
        case 7: return QStringLiteral("PZ");
        case 26: return QStringLiteral("S");
        case 28: case 30: return QStringLiteral("F%1").arg(r % 300);
        case 29: case 31: return QStringLiteral("Famiglia %1").arg(r % 300);
        case 37: return QStringLiteral("EUR");
        case 39: return QStringLiteral("A");
        case 47: return QStringLiteral("2024");
        case 48: return QStringLiteral("Listino 2024");
        default: return {};
        }
    }

private:
    int n_;
    int r_ = 0;
    std::vector<FieldDef> defs_;
};

long peakKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts a new peak from the current memory (Linux: clear_refs 5).
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

struct Figures {
    double seconds = 0;
    long peak = 0;
    QStringList files;
};

Figures scrivi(int rows, const QString& dir, const QString& name) {
    Articoli a(rows);
    resetPeak();
    QElapsedTimer t;
    t.start();
    QString d = dir, f = name;
    RisultatoTableToXLS r = TableToXLS(a, d, f, false, TipoEsportazione, {});
    Figures fig{t.nsecsElapsed() / 1e9, peakKb(), r.workbook};
    if (r.esito != EsitoTableToXLS::Completata) std::fprintf(stderr, "export failed\n");
    return fig;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    QTemporaryDir tmp;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    QDir().mkpath(dir);
    std::printf("XLS workbooks: %d rows x 52 columns, folder %s, base memory %ld kB\n", rows, qPrintable(dir), peakKb());

    const Figures small = scrivi(std::min(rows, 50000), dir, QStringLiteral("piccolo.xls"));
    const Figures big = scrivi(rows, dir, QStringLiteral("listino.xls"));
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
