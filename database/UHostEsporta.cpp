// Host exports: a manufacturer code priced through a discount sheet, and the bulk pricing.
#include "database/UHostEsporta.h"

#include "database/UDMQuillon_Ricerca.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UGauge.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/ExportFile.h"
#include "platform/sys/PathGuard.h"
#include "platform/text/ItFormat.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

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
                out += t.left(c.larghezza).trimmed().leftJustified(c.larghezza, QLatin1Char(' '));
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

ArticoloExport articoloDa(const kv::DataSet& d) {
    ArticoloExport a;
    a.przPubblico = d.number(QStringLiteral("PRZPUBBLICO"));
    a.przNettoBase = d.number(QStringLiteral("PRZNETTOBASE"));
    a.przNettissimo = d.number(QStringLiteral("PRZNETTISSIMO"));
    static const QString sc[] = {"SC1", "SC2", "SC3", "SC4", "SC5"};
    static const QString sce[] = {"SCE1", "SCE2", "SCE3", "SCE4", "SCE5"};
    for (int i = 0; i < 5; ++i) {
        a.sc[i] = d.number(sc[i]);
        a.sce[i] = d.number(sce[i]);
    }
    a.scacc = d.number(QStringLiteral("SCACC"));
    a.sceacc = d.number(QStringLiteral("SCEACC"));
    return a;
}

ChiaviArticolo chiaviDa(const kv::DataSet& d) {
    return {d.text(QStringLiteral("SIGLA")), d.text(QStringLiteral("COD_FAMSCO")), d.text(QStringLiteral("COD_FAMSTAT")),
            d.text(QStringLiteral("SIGLACODICE"))};
}

// A text file of Windows-1252 lines ended by CR LF.

} // namespace

QString EstraiCifre(const QString& testo) {
    QString out;
    out.reserve(testo.size());
    for (QChar c : testo)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

QString AllineaCampo(const QString& testo, int larghezza, int allineamento) {
    const QString t = testo.left(larghezza).trimmed();
    return allineamento == 1 ? t.rightJustified(larghezza, QLatin1Char(' ')) : t.leftJustified(larghezza, QLatin1Char(' '));
}

// The rows of a sheet for one group, and the row chosen for each manufacturer code and pair of
// families already seen.
struct PrezzatoreExport::Regole {
    struct Chiave {
        QString sigla, famsco, famstat;
        bool operator==(const Chiave&) const = default;
    };
    struct HashChiave {
        size_t operator()(const Chiave& k) const noexcept { return qHashMulti(0, k.sigla, k.famsco, k.famstat); }
    };
    // Up to this many rows a scan costs less than the look-up.
    static constexpr size_t kRigheSenzaMemoria = 8;

    std::vector<RigaSchedaSconti> righe;
    QSet<QString> articoli; // SIGLACODICE named by a row
    std::unordered_map<Chiave, const RigaSchedaSconti*, HashChiave> scelte;

    explicit Regole(std::vector<RigaSchedaSconti> r) : righe(std::move(r)) {
        for (const RigaSchedaSconti& x : righe)
            if (!x.articolo.isEmpty()) articoli.insert(x.articolo);
    }
    const RigaSchedaSconti* scegli(const ChiaviArticolo& a) {
        // A row that names the article, or an article without a code (which every row naming no
        // article would name), depends on more than the code and the families.
        if (righe.size() <= kRigheSenzaMemoria || a.siglacodice.isEmpty() || articoli.contains(a.siglacodice))
            return ScegliRigaScheda(righe, a);
        Chiave k{a.sigla, a.famsco, a.famstat};
        const auto it = scelte.find(k);
        if (it != scelte.end()) return it->second;
        const RigaSchedaSconti* r = ScegliRigaScheda(righe, a);
        scelte.emplace(std::move(k), r);
        return r;
    }
};

PrezzatoreExport::Regole& PrezzatoreExport::regole(const QString& gruppo) {
    auto it = regole_.find(gruppo);
    if (it == regole_.end())
        it = regole_.emplace(gruppo, std::make_shared<Regole>(LeggiRigheScheda(db_, scheda_, gruppo))).first;
    return *it->second;
}

const RigaSchedaSconti* PrezzatoreExport::riga(const ChiaviArticolo& chiavi, const QString& gruppo) {
    if (scheda_.isEmpty() || gruppo.isEmpty()) return nullptr;
    return regole(gruppo).scegli(chiavi);
}

PrezziExport PrezzatoreExport::prezza(const ArticoloExport& a, const ChiaviArticolo& chiavi, const QString& gruppo) {
    return CalcolaPrezziExport(a, riga(chiavi, gruppo));
}

PrezziExport PrezzatoreExport::prezza(const kv::DataSet& articolo, const QString& gruppo) {
    return prezza(articoloDa(articolo), chiaviDa(articolo), gruppo);
}

const std::vector<kv::FieldDef>& CampiPrezziExport() {
    static const std::vector<kv::FieldDef> campi = [] {
        std::vector<kv::FieldDef> c;
        auto f = [&](const QString& n) { c.push_back(kv::FieldDef::of(n, kv::FieldType::Float)); };
        auto m = [&](const QString& n) { c.push_back(kv::FieldDef::of(n, kv::FieldType::Money)); };
        auto serie = [&](const QString& radice, const QString& acc) {
            for (int i = 1; i <= 5; ++i) f(radice + QString::number(i));
            f(acc);
        };
        c.push_back(kv::FieldDef::str(QStringLiteral("SCHEDA"), 20));
        m(QStringLiteral("PRZPUBBLICO"));
        serie(QStringLiteral("S_BASELIS"), QStringLiteral("S_BASELISACC"));
        serie(QStringLiteral("S_SC"), QStringLiteral("S_BASEACC"));
        c.push_back(kv::FieldDef::str(QStringLiteral("SUBST_BASE"), 1));
        m(QStringLiteral("PRZNETTOBASE"));
        serie(QStringLiteral("S_EXTRALIS"), QStringLiteral("S_EXTRALISACC"));
        serie(QStringLiteral("S_SCE"), QStringLiteral("S_EXTRAACC"));
        c.push_back(kv::FieldDef::str(QStringLiteral("SUBST_EXTRA"), 1));
        m(QStringLiteral("PRZNETTISSIMO"));
        serie(QStringLiteral("RIC_"), QStringLiteral("RIC_ACC"));
        f(QStringLiteral("PREZZOVENDITA"));
        f(QStringLiteral("RICARICO"));
        return c;
    }();
    return campi;
}

QVariant ValorePrezzoExport(const PrezziExport& p, const QString& nome) {
    // Names by their fixed places in CampiPrezziExport().
    static const QHash<QString, int> indici = [] {
        QHash<QString, int> h;
        int i = 0;
        for (const kv::FieldDef& f : CampiPrezziExport()) h.insert(f.name, i++);
        return h;
    }();
    const auto it = indici.constFind(nome);
    if (it == indici.constEnd()) return {};
    // 0 SCHEDA, 1 PRZPUBBLICO, 2-6 S_BASELISn, 7 S_BASELISACC, 8-12 S_SCn, 13 S_BASEACC,
    // 14 SUBST_BASE, 15 PRZNETTOBASE, 16-20 S_EXTRALISn, 21 S_EXTRALISACC, 22-26 S_SCEn,
    // 27 S_EXTRAACC, 28 SUBST_EXTRA, 29 PRZNETTISSIMO, 30-34 RIC_n, 35 RIC_ACC, 36 PREZZOVENDITA,
    // 37 RICARICO.
    const int i = *it;
    if (i >= 2 && i <= 6) return p.sBaseLis[i - 2];
    if (i >= 8 && i <= 12) return p.sSc[i - 8];
    if (i >= 16 && i <= 20) return p.sExtraLis[i - 16];
    if (i >= 22 && i <= 26) return p.sSce[i - 22];
    if (i >= 30 && i <= 34) return p.ric[i - 30];
    switch (i) {
    case 0: return p.scheda;
    case 1: return p.przPubblico;
    case 7: return p.sBaseLisAcc;
    case 13: return p.sBaseAcc;
    case 14: return p.substBase;
    case 15: return p.przNettoBase;
    case 21: return p.sExtraLisAcc;
    case 27: return p.sExtraAcc;
    case 28: return p.substExtra;
    case 29: return p.przNettissimo;
    case 35: return p.ricAcc;
    case 36: return p.prezzoVendita;
    default: return p.ricarico;
    }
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
    if (righe > 0) {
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
            // A failed export leaves the earlier file; a cancelled one keeps the rows written.
            if (ok) ok = f.commit();
            else f.cancel();
            if (!ok) risultato = QStringLiteral("ERRORE");
        }
    }
    ChiudiGauge(gauge);
    return risultato;
}

namespace {

// The price fields' values in the order of CampiPrezziExport().
constexpr int kCampiPrezzi = 38;
void ValoriPrezziExport(const PrezziExport& p, QVariant* out) {
    int i = 0;
    out[i++] = p.scheda;
    out[i++] = p.przPubblico;
    for (double x : p.sBaseLis) out[i++] = x;
    out[i++] = p.sBaseLisAcc;
    for (double x : p.sSc) out[i++] = x;
    out[i++] = p.sBaseAcc;
    out[i++] = p.substBase;
    out[i++] = p.przNettoBase;
    for (double x : p.sExtraLis) out[i++] = x;
    out[i++] = p.sExtraLisAcc;
    for (double x : p.sSce) out[i++] = x;
    out[i++] = p.sExtraAcc;
    out[i++] = p.substExtra;
    out[i++] = p.przNettissimo;
    for (double x : p.ric) out[i++] = x;
    out[i++] = p.ricAcc;
    out[i++] = p.prezzoVendita;
    out[i++] = p.ricarico;
}

// The article columns the bulk pricing reads: those it hands back, then the price inputs.
const QStringList& colonneMassivo() {
    static const QStringList c = {"SIGLACODICE", "SIGLA", "CODICE", "DESCRIZIONE", "UM", "NPEZZI", "COD_FAMSCO",
                                  "COD_FAMSTAT", "PRZPUBBLICO", "PRZNETTOBASE", "PRZNETTISSIMO", "SC1", "SC2", "SC3",
                                  "SC4", "SC5", "SCACC", "SCE1", "SCE2", "SCE3", "SCE4", "SCE5", "SCEACC"};
    return c;
}
constexpr int kColonneRestituite = 8; // SIGLACODICE .. COD_FAMSTAT

// An article read from its partition: the columns handed back, the price inputs and the sheet
// row that applies to it.
struct ArticoloLetto {
    bool trovato = false;
    QVariant campi[kColonneRestituite];
    ArticoloExport prezzi;
    const RigaSchedaSconti* riga = nullptr;
};

// The articles wanted from one partition, each once, and what was read of them.
struct Partizione {
    QString tabella;
    QString gruppo;            // of the last row naming the partition: its sheet rows price them
    QHash<QString, int> posto; // SIGLACODICE -> index in chiavi and letti
    QStringList chiavi;
    std::vector<ArticoloLetto> letti; // empty while the partition is not read
};

// Texts that many articles share (a manufacturer code, a unit, a family): one copy of each, up
// to a few thousand different ones.
class ValoriComuni {
public:
    QVariant condiviso(QVariant v) {
        if (v.typeId() != QMetaType::QString) return v;
        const QString& t = *static_cast<const QString*>(v.constData());
        const auto it = valori_.constFind(t);
        if (it != valori_.constEnd()) return *it;
        if (valori_.size() < kMassimo) valori_.insert(t, v);
        return v;
    }

private:
    static constexpr qsizetype kMassimo = 4096;
    QHash<QString, QVariant> valori_;
};

// The user tables of the database (names in upper case), for telling which partitions exist.
QSet<QString> tabelleUtente(kv::SqlDatabase& db) {
    kv::SqlQuery q(db, QStringLiteral("select rdb$relation_name from rdb$relations where rdb$view_blr is null and "
                                      "(rdb$system_flag is null or rdb$system_flag = 0)"));
    if (!q.open())
        throw std::runtime_error(QStringLiteral("Lettura delle tabelle non riuscita: %1").arg(q.lastError()).toStdString());
    QSet<QString> t;
    for (bool avanti = q.first(); avanti && !q.eof(); avanti = q.next()) t.insert(q.value(0).toString().trimmed().toUpper());
    return t;
}

// Reads the wanted articles of a partition: by one ordered range of its key when they are many
// and dense in it (the rows in between are skipped here), else by lists of keys.
void leggiPartizione(kv::SqlDatabase& db, Partizione& p, PrezzatoreExport& prezzatore) {
    p.letti.assign(size_t(p.chiavi.size()), ArticoloLetto());
    const QString colonne = colonneMassivo().join(QLatin1Char(','));
    ValoriComuni comuni[kColonneRestituite];
    // Reads the rows of q; with a limit, gives up (false) after reading that many rows.
    auto leggi = [&](kv::SqlQuery& q, qint64 limite) {
        if (!q.open())
            throw std::runtime_error(
                QStringLiteral("Lettura di %1 non riuscita: %2").arg(p.tabella, q.lastError()).toStdString());
        qint64 lette = 0;
        for (bool avanti = q.first(); avanti && !q.eof(); avanti = q.next()) {
            if (limite > 0 && ++lette > limite) return false;
            QVariant chiave = q.value(0);
            const auto it = p.posto.constFind(chiave.toString());
            if (it == p.posto.constEnd()) continue;
            ArticoloLetto& l = p.letti[size_t(*it)];
            if (l.trovato) continue;
            l.trovato = true;
            // The key's own text (equal to the column's); codes, units and families shared
            // among the articles that have the same.
            const QString& siglacodice = it.key();
            l.campi[0] = QVariant(siglacodice);
            for (int c = 1; c < kColonneRestituite; ++c) l.campi[c] = q.value(c);
            for (int c : {1, 4, 6, 7}) l.campi[c] = comuni[c].condiviso(std::move(l.campi[c]));
            ArticoloExport& a = l.prezzi;
            a.przPubblico = q.value(8).toDouble();
            a.przNettoBase = q.value(9).toDouble();
            a.przNettissimo = q.value(10).toDouble();
            for (int i = 0; i < 5; ++i) {
                a.sc[i] = q.value(11 + i).toDouble();
                a.sce[i] = q.value(17 + i).toDouble();
            }
            a.scacc = q.value(16).toDouble();
            a.sceacc = q.value(22).toDouble();
            l.riga = prezzatore.riga({l.campi[1].toString(), l.campi[6].toString(), l.campi[7].toString(), siglacodice},
                                     p.gruppo);
        }
        return true;
    };
    QStringList ordinate;
    if (p.chiavi.size() >= 64) {
        // Many keys: one ordered range of the partition's key, given up once it has read four
        // rows for each wanted one (the keys are then too sparse in it).
        const auto [primo, ultimo] = std::minmax_element(p.chiavi.cbegin(), p.chiavi.cend());
        kv::SqlQuery q(db, QStringLiteral("SELECT ") + colonne + QStringLiteral(" FROM ") + p.tabella +
                               QStringLiteral(" WHERE SIGLACODICE BETWEEN :A AND :B"));
        q.bindValue(QStringLiteral("A"), *primo);
        q.bindValue(QStringLiteral("B"), *ultimo);
        if (leggi(q, 4LL * p.chiavi.size() + 64)) return;
        for (qsizetype k = 0; k < p.chiavi.size(); ++k)
            if (!p.letti[size_t(k)].trovato) ordinate << p.chiavi.at(k);
    } else {
        ordinate = p.chiavi;
    }
    ordinate.sort();
    constexpr int kBlocco = 100;
    for (qsizetype inizio = 0; inizio < ordinate.size(); inizio += kBlocco) {
        const qsizetype quanti = std::min<qsizetype>(kBlocco, ordinate.size() - inizio);
        QString sql = QStringLiteral("SELECT ") + colonne + QStringLiteral(" FROM ") + p.tabella +
                      QStringLiteral(" WHERE SIGLACODICE IN (");
        for (qsizetype k = 0; k < quanti; ++k) sql += (k ? QStringLiteral(",:K") : QStringLiteral(":K")) + QString::number(k);
        sql += QLatin1Char(')');
        kv::SqlQuery q(db, sql);
        for (qsizetype k = 0; k < quanti; ++k) q.bindValue(QStringLiteral("K") + QString::number(k), ordinate.at(inizio + k));
        leggi(q, 0);
    }
}

} // namespace

QString CalcoloMassivo(kv::SqlDatabase& db, kv::MemTable& T, const QString& scheda_sco) {
    const int iListino = T.fieldIndex(QStringLiteral("LISTINO"));
    const int iArticolo = T.fieldIndex(QStringLiteral("ARTICOLO"));
    if (iListino < 0 || iArticolo < 0)
        throw std::runtime_error("La tabella degli articoli non ha i campi LISTINO e ARTICOLO.");
    const int n = T.storedRowCount();
    if (n == 0) return {};
    const QString primoGruppo = T.storedValue(0, iListino).toString().trimmed();

    // The articles wanted from each partition (named by each row's own group), and for each row
    // its partition and place there (-1: none).
    std::vector<Partizione> partizioni;
    std::map<QString, int> perNome;
    std::vector<int> partizioneDi(size_t(n), -1), postoDi(size_t(n), -1);
    QString ultimoGruppo;
    QChar ultimaIniziale;
    int ultimaPartizione = -1;
    bool memoria = false; // the partition of the last group and initial is known
    for (int r = 0; r < n; ++r) {
        const QString gruppo = T.storedValue(r, iListino).toString().trimmed();
        const QString art = T.storedValue(r, iArticolo).toString().trimmed();
        if (art.isEmpty()) continue; // names no partition
        // The partition depends on the group and the code's first character only.
        if (!memoria || art.at(0) != ultimaIniziale || gruppo != ultimoGruppo) {
            const QString tabella = GetNomeTabella(gruppo, art);
            ultimaPartizione = -1;
            if (!tabella.isEmpty()) {
                const auto [it, nuova] = perNome.emplace(tabella, int(partizioni.size()));
                if (nuova) partizioni.push_back(Partizione{tabella, {}, {}, {}, {}});
                ultimaPartizione = it->second;
            }
            ultimoGruppo = gruppo;
            ultimaIniziale = art.at(0);
            memoria = true;
        }
        if (ultimaPartizione < 0) continue;
        Partizione& p = partizioni[size_t(ultimaPartizione)];
        p.gruppo = gruppo;
        auto it = p.posto.constFind(art);
        if (it == p.posto.constEnd()) {
            it = p.posto.insert(art, int(p.chiavi.size()));
            p.chiavi << art;
        }
        partizioneDi[size_t(r)] = ultimaPartizione;
        postoDi[size_t(r)] = *it;
    }
    PrezzatoreExport prezzatore(db, scheda_sco);
    if (!partizioni.empty()) {
        const QSet<QString> esistenti = tabelleUtente(db);
        for (const auto& [tabella, indice] : perNome) // in the order of their names
            if (esistenti.contains(tabella.toUpper())) leggiPartizione(db, partizioni[size_t(indice)], prezzatore);
    }

    // The fields T gains: the article's identification and the price fields it lacks.
    std::vector<kv::FieldDef> nuovi;
    std::vector<int> posizione; // index among a found article's values (columns, then prices)
    const std::vector<kv::FieldDef> record = CampiArticolo();
    auto aggiungi = [&](const kv::FieldDef& f, int pos) {
        if (T.fieldIndex(f.name) >= 0) return;
        for (const auto& g : nuovi)
            if (g.name == f.name) return;
        nuovi.push_back(f);
        posizione.push_back(pos);
    };
    for (int c = 0; c < kColonneRestituite; ++c)
        aggiungi(record[size_t(IndiceCampoArticolo(colonneMassivo().at(c)))], c);
    Q_ASSERT(CampiPrezziExport().size() == size_t(kCampiPrezzi));
    for (int p = 0; p < kCampiPrezzi; ++p) aggiungi(CampiPrezziExport()[size_t(p)], kColonneRestituite + p);

    // T's own values, kept while it is closed to gain the fields.
    const int campiT = T.fieldCount();
    std::vector<QVariant> propri(size_t(n) * size_t(campiT));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < campiT; ++c) propri[size_t(r) * size_t(campiT) + size_t(c)] = T.storedValue(r, c);
    T.close();
    for (const auto& f : nuovi) T.addField(f);
    T.open();
    // Row by row through one buffer; views hear of the rows once, at the end, and a filter is
    // applied to all of them at once.
    T.disableControls();
    const QString filtro = T.filter();
    try {
        if (!filtro.isEmpty()) T.clearFilter();
        QVariantList riga(campiT + qsizetype(nuovi.size()));
        QVariant prezzi[kCampiPrezzi];
        for (int r = 0; r < n; ++r) {
            QVariant* v = riga.data();
            for (int c = 0; c < campiT; ++c) *v++ = std::move(propri[size_t(r) * size_t(campiT) + size_t(c)]);
            const int pi = partizioneDi[size_t(r)];
            const ArticoloLetto* l = nullptr;
            if (pi >= 0) {
                const Partizione& p = partizioni[size_t(pi)];
                const size_t k = size_t(postoDi[size_t(r)]);
                if (k < p.letti.size() && p.letti[k].trovato) l = &p.letti[k];
            }
            if (l) {
                ValoriPrezziExport(CalcolaPrezziExport(l->prezzi, l->riga), prezzi);
                for (int pos : posizione)
                    *v++ = pos < kColonneRestituite ? l->campi[pos] : std::move(prezzi[pos - kColonneRestituite]);
            } else {
                for (size_t k = 0; k < posizione.size(); ++k) *v++ = QVariant();
            }
            T.appendRowRaw(riga);
        }
        if (!filtro.isEmpty()) T.setFilter(filtro);
    } catch (...) {
        T.enableControls();
        throw;
    }
    T.enableControls();
    T.first();
    return primoGruppo;
}

} // namespace kelvara
