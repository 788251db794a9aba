#pragma once
// The price-list rows the XLS benchmarks write: 52 columns of the article record (texts,
// money, three date columns), made on the fly with distinct codes and descriptions and
// repeated families and units, exported as TableToXLS does; and the peak memory of the
// process. Header only: every bench/*.cpp is a program of its own.
#include "database/UTableToXLS.h"
#include "platform/data/DataSet.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <vector>

namespace kvbench {

using kv::DataSet;
using kv::FieldDef;
using kv::FieldType;

constexpr const char* kColonne[52] = {
    "SIGLACODICE", "SIGLA", "CODICE", "CODICE2", "EAN", "EANCONFEZIONE", "DESCRIZIONE", "UM", "NPEZZI",
    "PRZPUBBLICO", "SC1", "SC2", "SC3", "SC4", "SC5", "SCACC", "PRZNETTOBASE", "SCE1", "SCE2", "SCE3", "SCE4",
    "SCE5", "SCEACC", "PRZNETTISSIMO", "RAEE", "QTARAEE", "RAEEVISIBLE", "ULTAGGIORNAMENTO", "COD_FAMSCO",
    "FAMSCO", "COD_FAMSTAT", "FAMSTAT", "LEADTIME", "PRODUTTORE", "CATEGORIE_MERC", "PESORAME", "VALRAME",
    "VALUTA", "KIT", "STATO", "IMMAGINI", "P1STR", "P2STR", "P3STR", "ELECTROCOD", "QUALIFBARCODE",
    "QUALIFBARCODECONF", "NLISTINO", "DESCLISTINO", "DATAVAR", "DATADECOR", "FILLER"};

inline FieldType tipoColonna(int c) {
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

// Peak resident memory of the process in kB (VmHWM), -1 when unknown.
inline long peakKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts a new peak from the current memory (Linux: clear_refs 5).
inline void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

struct XlsFigures {
    double seconds = 0;
    long peak = 0;
    QStringList files;
};

// Exports `rows` article rows as TableToXLS does (workbooks of 50,000 rows) into dir.
inline XlsFigures ScriviListinoXls(int rows, const QString& dir, const QString& name) {
    Articoli a(rows);
    resetPeak();
    QElapsedTimer t;
    t.start();
    QString d = dir, f = name;
    RisultatoTableToXLS r = TableToXLS(a, d, f, false, TipoEsportazione, {});
    XlsFigures fig{t.nsecsElapsed() / 1e9, peakKb(), r.workbook};
    if (r.esito != EsitoTableToXLS::Completata) std::fprintf(stderr, "export failed\n");
    return fig;
}

} // namespace kvbench
