// The layouts of EstraiConScheda: the column tables of the delimited and fixed-width files (the
// standard list and the customer variant's), the field table of the extended layout of 2014,
// the writers of their lines, and the export itself.
#include "database/UHostEsporta.h"

#include "database/UDMQuillon_Ricerca.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UGauge.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/ExportFile.h"
#include "platform/sys/PathGuard.h"
#include "platform/text/FixedWidth.h"
#include "platform/text/ItFormat.h"

#include <QHash>

namespace kelvara {
namespace {

enum class Genere { Testo, Intero, Numero, Data };

struct Colonna {
    const char* nome;
    Genere genere;
    int larghezza; // text width of the fixed-width layout (and the cut of the delimited one)
};

// The columns of the two column lists, by name.
const QHash<QString, Colonna>& colonneNote() {
    static const QHash<QString, Colonna> c = [] {
        static const Colonna tutte[] = {
            {"SIGLA", Genere::Testo, 5},           {"CODICE", Genere::Testo, 25},
            {"EAN", Genere::Testo, 50},            {"EANCONFEZIONE", Genere::Testo, 50},
            {"DESCRIZIONE", Genere::Testo, 70},    {"UM", Genere::Testo, 3},
            {"NPEZZI", Genere::Intero, 8},         {"PRZPUBBLICO", Genere::Numero, 15},
            {"S_BASELISACC", Genere::Numero, 15},  {"S_BASEACC", Genere::Numero, 15},
            {"PRZNETTOBASE", Genere::Numero, 15},  {"S_EXTRALISACC", Genere::Numero, 15},
            {"S_EXTRAACC", Genere::Numero, 15},    {"PRZNETTISSIMO", Genere::Numero, 15},
            {"RIC_ACC", Genere::Numero, 15},       {"PREZZOVENDITA", Genere::Numero, 15},
            {"RAEE", Genere::Numero, 15},          {"QTARAEE", Genere::Intero, 8},
            {"PRODUTTORE", Genere::Testo, 70},     {"PESORAME", Genere::Numero, 15},
            {"VALRAME", Genere::Numero, 15},       {"COD_FAMSCO", Genere::Testo, 18},
            {"COD_FAMSTAT", Genere::Testo, 18},    {"FAMSCO", Genere::Testo, 70},
            {"FAMSTAT", Genere::Testo, 70},        {"STATO", Genere::Testo, 25},
            {"SCHEDA", Genere::Testo, 20},         {"RICARICO", Genere::Numero, 15},
            {"ULTAGGIORNAMENTO", Genere::Data, 10}};
        QHash<QString, Colonna> h;
        for (const Colonna& x : tutte) h.insert(QString::fromLatin1(x.nome), x);
        return h;
    }();
    return c;
}

// The column lists, 32 places each, the places after the last column filled with "-".
const QStringList& elencoStandard() {
    static const QStringList l = {
        "SIGLA", "CODICE", "EAN", "EANCONFEZIONE", "DESCRIZIONE", "UM", "NPEZZI", "PRZPUBBLICO",
        "S_BASELISACC", "S_BASEACC", "PRZNETTOBASE", "S_EXTRALISACC", "S_EXTRAACC", "PRZNETTISSIMO",
        "RIC_ACC", "PREZZOVENDITA", "RAEE", "QTARAEE", "PRODUTTORE", "PESORAME", "VALRAME", "COD_FAMSCO",
        "COD_FAMSTAT", "FAMSCO", "FAMSTAT", "STATO", "SCHEDA", "RICARICO", "ULTAGGIORNAMENTO", "-", "-", "-"};
    return l;
}
const QStringList& elencoPlarko() {
    static const QStringList l = {
        "SIGLA", "CODICE", "EAN", "EANCONFEZIONE", "DESCRIZIONE", "UM", "NPEZZI", "PRZPUBBLICO", "S_BASEACC",
        "PRZNETTOBASE", "S_EXTRAACC", "PRZNETTISSIMO", "RAEE", "QTARAEE", "ULTAGGIORNAMENTO", "COD_FAMSCO",
        "FAMSCO", "COD_FAMSTAT", "FAMSTAT", "PRODUTTORE", "PESORAME", "VALRAME", "STATO", "SCHEDA", "RICARICO",
        "PREZZOVENDITA", "-", "-", "-", "-", "-", "-"};
    return l;
}

// One field of the extended layout of 2014.
enum class Forma { Testo, Cifre, Numero5, Numero2, Intero2, Data };
struct Campo2014 {
    const char* intestazione;
    const char* campo;
    int larghezza;
    int allineamento;      // of the value
    int allineamentoTesta; // of the header text
    Forma forma;
};
const Campo2014 kTracciato2014[] = {
    {"SIGLA", "SIGLA", 5, 0, 0, Forma::Testo},
    {"CODICE", "CODICE", 16, 0, 0, Forma::Testo},
    {"Q", "QUALIFBARCODE", 1, 0, 0, Forma::Testo},
    {"EAN", "EAN", 35, 0, 0, Forma::Testo},
    {"Q", "QUALIFBARCODECONF", 1, 0, 0, Forma::Testo},
    {"EANCONFEZIONE", "EANCONFEZIONE", 35, 0, 0, Forma::Testo},
    {"DESCRIZIONE", "DESCRIZIONE", 50, 0, 0, Forma::Testo},
    {"UM", "UM", 3, 0, 0, Forma::Testo},
    {"NPEZZI", "NPEZZI", 6, 1, 1, Forma::Cifre},
    {"PRZPUBBLICO", "PRZPUBBLICO", 20, 1, 1, Forma::Numero5},
    {"S_BASEACC", "S_BASEACC", 10, 1, 1, Forma::Numero2},
    {"PRZNETTOBASE", "PRZNETTOBASE", 20, 1, 1, Forma::Numero5},
    {"S_EXTRAACC", "S_EXTRAACC", 10, 1, 1, Forma::Numero2},
    {"PRZNETTISSIMO", "PRZNETTISSIMO", 20, 1, 1, Forma::Numero5},
    {"RAEE", "RAEE", 10, 1, 1, Forma::Numero2},
    {"QTARAEE", "QTARAEE", 10, 1, 1, Forma::Intero2},
    {"ULTAGGIORN", "ULTAGGIORNAMENTO", 10, 1, 1, Forma::Data},
    {"COD_FAMSCO", "COD_FAMSCO", 18, 0, 0, Forma::Testo},
    {"FAMSCO", "FAMSCO", 70, 0, 0, Forma::Testo},
    {"COD_FAMSTAT", "COD_FAMSTAT", 18, 0, 0, Forma::Testo},
    {"FAMSTAT", "FAMSTAT", 70, 0, 0, Forma::Testo},
    {"PRODUTTORE", "PRODUTTORE", 70, 0, 0, Forma::Testo},
    {"PESORAME", "PESORAME", 10, 1, 1, Forma::Numero2},
    {"KIT", "KIT", 3, 0, 0, Forma::Testo},
    {"STATO", "STATO", 25, 0, 0, Forma::Testo},
    {"NLIS", "NLISTINO", 6, 0, 0, Forma::Testo},
    {"DESCLIS", "DESCLISTINO", 30, 0, 0, Forma::Testo},
    {"DATALISTIN", "DATAVAR", 10, 1, 0, Forma::Data},
    {"DATADECORR", "DATADECOR", 10, 1, 0, Forma::Data},
};

// A value of an export row: the price fields from the calculation, the others from the article.
QVariant valoreRiga(const kv::DataSet& art, const PrezziExport& p, const QString& nome) {
    const QVariant prezzo = ValorePrezzoExport(p, nome);
    if (prezzo.isValid()) return prezzo;
    return art.value(nome);
}

QString testoNumero(double v, int decimali, bool migliaia) { return kv::it::formatNumber(v, decimali, migliaia); }

// The value's text; numbers keep their sign and separators here, the field takes their digits.
QString valore2014(const Campo2014& c, const QVariant& v) {
    switch (c.forma) {
    case Forma::Testo: return v.toString();
    case Forma::Cifre: return v.isNull() ? QStringLiteral("0") : QString::number(v.toLongLong());
    case Forma::Numero5: return testoNumero(v.toDouble(), 5, true);
    case Forma::Numero2: return testoNumero(v.toDouble(), 2, true);
    case Forma::Intero2: return testoNumero(double(v.toLongLong()), 2, true);
    case Forma::Data: {
        const QDate d = v.toDate();
        return DataAAAAMMGG(false, d.isValid() ? d : QDate(1899, 12, 30));
    }
    }
    return {};
}

QString riga2014(const kv::DataSet* art, const PrezziExport* p) {
    QString out;
    out.reserve(602);
    for (const Campo2014& c : kTracciato2014) {
        if (!art) {
            out += AllineaCampo(QString::fromLatin1(c.intestazione), c.larghezza, c.allineamentoTesta);
            continue;
        }
        const QString v = valore2014(c, valoreRiga(*art, *p, QString::fromLatin1(c.campo)));
        if (c.forma == Forma::Testo || c.forma == Forma::Data)
            out += AllineaCampo(v, c.larghezza, c.allineamento);
        else // digits right-aligned, a negative value's "-" in the first place; cut to the width
            out += CampoNumericoFisso(v, c.larghezza, QLatin1Char(' ')).left(c.larghezza);
    }
    return out;
}

QString rigaColonne(const QList<Colonna>& colonne, bool fissa, const kv::DataSet* art, const PrezziExport* p) {
    QString out;
    for (const Colonna& c : colonne) {
        const QString nome = QString::fromLatin1(c.nome);
        const QVariant v = art ? valoreRiga(*art, *p, nome) : QVariant();
        switch (c.genere) {
        case Genere::Testo: {
            const QString t = art ? v.toString() : nome;
            if (fissa)
                out += kv::blankControls(t.left(c.larghezza).trimmed()).leftJustified(c.larghezza, QLatin1Char(' '));
            else
                out += TraApici(t.left(c.larghezza).trimmed()) + QLatin1Char(';');
            break;
        }
        case Genere::Numero: {
            // Fixed width: the digits, a negative value's "-" in the field's first place.
            if (fissa)
                out += art ? CampoNumericoFisso(testoNumero(v.toDouble(), 5, false), 15, QLatin1Char(' '))
                           : nome.left(15).rightJustified(15, QLatin1Char(' '));
            else
                out += (art ? testoNumero(v.toDouble(), 5, false) : nome) + QLatin1Char(';');
            break;
        }
        case Genere::Intero: {
            const QString t = art ? QString::number(v.toLongLong()) : nome;
            if (fissa)
                out += art ? CampoNumericoFisso(t, 8, QLatin1Char(' ')) : t.rightJustified(8, QLatin1Char(' '));
            else
                out += t + QLatin1Char(';');
            break;
        }
        case Genere::Data: {
            // A missing date is the day 0 of the date values in the fixed-width layout too, so
            // the columns after it keep their places.
            const QDate d = v.toDate();
            if (!art)
                out += fissa ? nome.left(10).leftJustified(10, QLatin1Char(' ')) : nome + QLatin1Char(';');
            else if (fissa)
                out += kv::it::formatDate(d.isValid() ? d : QDate(1899, 12, 30));
            else
                out += (d.isValid() ? kv::it::formatDate(d) : QString()) + QLatin1Char(';');
            break;
        }
        }
    }
    return out;
}

} // namespace

QString EstraiCifre(const QString& testo) {
    QString out;
    out.reserve(testo.size());
    for (QChar c : testo)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

QString AllineaCampo(const QString& testo, int larghezza, int allineamento) {
    // A fixed-width field: control characters are blanks, so the row stays one line.
    const QString t = kv::blankControls(testo.left(larghezza).trimmed());
    return allineamento == 1 ? t.rightJustified(larghezza, QLatin1Char(' ')) : t.leftJustified(larghezza, QLatin1Char(' '));
}

QString EstraiConScheda(kv::SqlDatabase& db, const QString& listino, const QString& codice, const QString& tipo,
                        const QString& nomefile, const QString& scheda, const OpzioniEstraiConScheda& opzioni) {
    // A file no export may replace (the database, its folder, the settings, the program) is
    // refused before anything is searched.
    if (!kv::destinationRefusal(nomefile).isEmpty()) return QStringLiteral("ERRORE");
    QString risultato = QStringLiteral("OK");
    kv::ProgressWindow* gauge = nullptr;
    ApriGauge(gauge, opzioni.owner, 2, QStringLiteral("Esportazione ") + codice + QLatin1Char(' ') + scheda, true);
    // The rows are those of the search itself, and so is their count.
    kv::SqlQuery q(db);
    const int righe = PreparaQuery(q, listino, codice, QString(), false, false);
    // A search that failed is a failure, not a search without hits.
    if (righe < 0 || q.isError()) risultato = QStringLiteral("ERRORE");
    else if (righe > 0) {
        gauge->setMaximum(righe);
        gauge->setPosition(0);
        // Written beside the destination, which it replaces only when complete.
        kv::ExportFile f(nomefile);
        if (!f.open()) {
            risultato = QStringLiteral("ERRORE");
        } else {
            PrezzatoreExport prezzatore(db, scheda);
            const bool fissa = tipo == QLatin1String("TXT");
            QList<Colonna> colonne;
            if (!opzioni.is_2014) {
                const QStringList& elenco = opzioni.variantePlarko ? elencoPlarko() : elencoStandard();
                for (const QString& n : elenco) {
                    // A name the export has no field for is skipped ("-" included).
                    const auto it = colonneNote().constFind(n);
                    if (it != colonneNote().constEnd()) colonne << *it;
                }
            }
            auto riga = [&](const kv::DataSet* art, const PrezziExport* p) {
                return opzioni.is_2014 ? riga2014(art, p) : rigaColonne(colonne, fissa, art, p);
            };
            bool ok = f.writeLine(riga(nullptr, nullptr));
            try {
                for (bool avanti = ok && q.first(); ok && avanti && !q.eof() && !gauge->cancelled(); avanti = q.next()) {
                    const PrezziExport p = prezzatore.prezza(q, listino);
                    ok = f.writeLine(riga(&q, &p));
                    AvanzaGauge(gauge);
                }
            } catch (...) {
                ok = false;
            }
            // Rows that could not be read are a failure, never the end of the list.
            if (q.isError()) ok = false;
            // A failed export leaves the earlier file; a cancelled one keeps the rows written.
            if (ok) ok = f.commit();
            else f.cancel();
            if (!ok) risultato = QStringLiteral("ERRORE");
        }
    }
    ChiudiGauge(gauge);
    return risultato;
}

} // namespace kelvara
