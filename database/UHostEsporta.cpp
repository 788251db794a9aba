// Host exports: a manufacturer code priced through a discount sheet, and the bulk pricing.
#include "database/UHostEsporta.h"

#include "database/UDMQuillon_Ricerca.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UGauge.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/text/ItFormat.h"
#include "platform/text/Win1252.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <stdexcept>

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

QString valore2014(const Campo2014& c, const QVariant& v) {
    switch (c.forma) {
    case Forma::Testo: return v.toString();
    case Forma::Cifre: return v.isNull() ? QStringLiteral("0") : QString::number(v.toLongLong());
    case Forma::Numero5: return EstraiCifre(testoNumero(v.toDouble(), 5, true));
    case Forma::Numero2: return EstraiCifre(testoNumero(v.toDouble(), 2, true));
    case Forma::Intero2: return EstraiCifre(testoNumero(double(v.toLongLong()), 2, true));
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
        if (!art)
            out += AllineaCampo(QString::fromLatin1(c.intestazione), c.larghezza, c.allineamentoTesta);
        else
            out += AllineaCampo(valore2014(c, valoreRiga(*art, *p, QString::fromLatin1(c.campo))), c.larghezza,
                                c.allineamento);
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
                out += QLatin1Char('"') + t.left(c.larghezza).trimmed() + QStringLiteral("\";");
            break;
        }
        case Genere::Numero: {
            if (fissa)
                out += (art ? EstraiCifre(testoNumero(v.toDouble(), 5, false)) : nome.left(15))
                           .rightJustified(15, QLatin1Char(' '));
            else
                out += (art ? testoNumero(v.toDouble(), 5, false) : nome) + QLatin1Char(';');
            break;
        }
        case Genere::Intero: {
            const QString t = art ? QString::number(v.toLongLong()) : nome;
            out += fissa ? t.rightJustified(8, QLatin1Char(' ')) : t + QLatin1Char(';');
            break;
        }
        case Genere::Data: {
            const QDate d = v.toDate();
            const QString t = art ? (d.isValid() ? kv::it::formatDate(d) : QString()) : nome;
            if (fissa)
                out += art ? t : t.left(10).leftJustified(10, QLatin1Char(' '));
            else
                out += t + QLatin1Char(';');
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
bool scriviRiga(QFile& f, const QString& riga) {
    QByteArray b = kv::toWin1252(riga);
    b.append("\r\n", 2);
    return f.write(b) == b.size();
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
    const QString t = testo.left(larghezza).trimmed();
    return allineamento == 1 ? t.rightJustified(larghezza, QLatin1Char(' ')) : t.leftJustified(larghezza, QLatin1Char(' '));
}

const std::vector<RigaSchedaSconti>& PrezzatoreExport::righe(const QString& gruppo) {
    auto it = righe_.find(gruppo);
    if (it == righe_.end()) it = righe_.emplace(gruppo, LeggiRigheScheda(db_, scheda_, gruppo)).first;
    return it->second;
}

PrezziExport PrezzatoreExport::prezza(const ArticoloExport& a, const ChiaviArticolo& chiavi, const QString& gruppo) {
    const RigaSchedaSconti* riga = nullptr;
    if (!scheda_.isEmpty() && !gruppo.isEmpty()) riga = ScegliRigaScheda(righe(gruppo), chiavi);
    return CalcolaPrezziExport(a, riga);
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
    QString risultato = QStringLiteral("OK");
    kv::ProgressWindow* gauge = nullptr;
    ApriGauge(gauge, opzioni.owner, 2, QStringLiteral("Esportazione ") + codice + QLatin1Char(' ') + scheda, true);
    // The rows are those of the search itself, and so is their count.
    kv::SqlQuery q(db);
    const int righe = PreparaQuery(q, listino, codice, QString(), false, false);
    if (righe > 0) {
        gauge->setMaximum(righe);
        gauge->setPosition(0);
        if (QFile::exists(nomefile)) QFile::remove(nomefile);
        QFile f(nomefile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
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
            bool ok = scriviRiga(f, riga(nullptr, nullptr));
            try {
                for (bool avanti = ok && q.first(); ok && avanti && !q.eof() && !gauge->cancelled(); avanti = q.next()) {
                    const PrezziExport p = prezzatore.prezza(q, listino);
                    ok = scriviRiga(f, riga(&q, &p));
                    AvanzaGauge(gauge);
                }
            } catch (...) {
                ok = false;
            }
            f.close();
            if (!ok) risultato = QStringLiteral("ERRORE");
        }
    }
    ChiudiGauge(gauge);
    return risultato;
}

namespace {

// The price fields' values in the order of CampiPrezziExport().
void AccodaPrezziExport(const PrezziExport& p, QVariantList& out) {
    out << p.scheda << p.przPubblico;
    for (double x : p.sBaseLis) out << x;
    out << p.sBaseLisAcc;
    for (double x : p.sSc) out << x;
    out << p.sBaseAcc << p.substBase << p.przNettoBase;
    for (double x : p.sExtraLis) out << x;
    out << p.sExtraLisAcc;
    for (double x : p.sSce) out << x;
    out << p.sExtraAcc << p.substExtra << p.przNettissimo;
    for (double x : p.ric) out << x;
    out << p.ricAcc << p.prezzoVendita << p.ricarico;
}

// The article columns the bulk pricing reads: those it hands back, then the price inputs.
const QStringList& colonneMassivo() {
    static const QStringList c = {"SIGLACODICE", "SIGLA", "CODICE", "DESCRIZIONE", "UM", "NPEZZI", "COD_FAMSCO",
                                  "COD_FAMSTAT", "PRZPUBBLICO", "PRZNETTOBASE", "PRZNETTISSIMO", "SC1", "SC2", "SC3",
                                  "SC4", "SC5", "SCACC", "SCE1", "SCE2", "SCE3", "SCE4", "SCE5", "SCEACC"};
    return c;
}
constexpr int kColonneRestituite = 8; // SIGLACODICE .. COD_FAMSTAT

// Keys a partition must give, read by one ordered range of the partition's key when they are
// many and dense in it (the rows in between are skipped here), else by lists of keys.
struct RichiestaPartizione {
    QString gruppo;
    QStringList chiavi;
};

void leggiPartizione(kv::SqlDatabase& db, const QString& tabella, RichiestaPartizione& r, PrezzatoreExport& prezzatore,
                     QHash<QString, QVariantList>& trovati) {
    r.chiavi.removeDuplicates();
    const QSet<QString> volute(r.chiavi.begin(), r.chiavi.end());
    const QString colonne = colonneMassivo().join(QLatin1Char(','));
    // Reads the rows of q; with a limit, gives up (false) after reading that many rows.
    auto leggi = [&](kv::SqlQuery& q, qint64 limite) {
        if (!q.open())
            throw std::runtime_error(QStringLiteral("Lettura di %1 non riuscita: %2").arg(tabella, q.lastError()).toStdString());
        const int nc = int(colonneMassivo().size());
        qint64 lette = 0;
        for (bool avanti = q.first(); avanti && !q.eof(); avanti = q.next()) {
            if (limite > 0 && ++lette > limite) return false;
            const QString chiave = q.value(0).toString();
            if (!volute.contains(chiave) || trovati.contains(chiave)) continue;
            QVariant v[32];
            for (int c = 0; c < nc; ++c) v[c] = q.value(c);
            ArticoloExport a;
            a.przPubblico = v[8].toDouble();
            a.przNettoBase = v[9].toDouble();
            a.przNettissimo = v[10].toDouble();
            for (int i = 0; i < 5; ++i) {
                a.sc[i] = v[11 + i].toDouble();
                a.sce[i] = v[17 + i].toDouble();
            }
            a.scacc = v[16].toDouble();
            a.sceacc = v[22].toDouble();
            const PrezziExport p =
                prezzatore.prezza(a, {v[1].toString(), v[6].toString(), v[7].toString(), chiave}, r.gruppo);
            QVariantList valori;
            valori.reserve(kColonneRestituite + qsizetype(CampiPrezziExport().size()));
            for (int c = 0; c < kColonneRestituite; ++c) valori << v[c];
            AccodaPrezziExport(p, valori);
            trovati.insert(chiave, valori);
        }
        return true;
    };
    QStringList ordinate = r.chiavi;
    ordinate.sort();
    if (ordinate.size() >= 64) {
        // Many keys: one ordered range of the partition's key, given up once it has read four
        // rows for each wanted one (the keys are then too sparse in it).
        kv::SqlQuery q(db, QStringLiteral("SELECT ") + colonne + QStringLiteral(" FROM ") + tabella +
                               QStringLiteral(" WHERE SIGLACODICE BETWEEN :A AND :B"));
        q.bindValue(QStringLiteral("A"), ordinate.first());
        q.bindValue(QStringLiteral("B"), ordinate.last());
        if (leggi(q, 4LL * ordinate.size() + 64)) return;
        QStringList mancanti;
        for (const QString& k : ordinate)
            if (!trovati.contains(k)) mancanti << k;
        ordinate = mancanti;
    }
    constexpr int kBlocco = 100;
    for (qsizetype inizio = 0; inizio < ordinate.size(); inizio += kBlocco) {
        const qsizetype quanti = std::min<qsizetype>(kBlocco, ordinate.size() - inizio);
        QString sql = QStringLiteral("SELECT ") + colonne + QStringLiteral(" FROM ") + tabella +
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

    // The articles wanted from each partition (named by each row's own group).
    std::map<QString, RichiestaPartizione> perTabella;
    std::vector<QString> tabellaDi(static_cast<size_t>(n)), chiaveDi(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        const QString gruppo = T.storedValue(r, iListino).toString().trimmed();
        const QString art = T.storedValue(r, iArticolo).toString().trimmed();
        const QString tabella = GetNomeTabella(gruppo, art);
        chiaveDi[size_t(r)] = art;
        if (tabella.isEmpty()) continue;
        tabellaDi[size_t(r)] = tabella;
        RichiestaPartizione& q = perTabella[tabella];
        q.gruppo = gruppo;
        q.chiavi << art;
    }
    // Found articles by partition: SIGLACODICE -> the returned columns and the prices.
    std::map<QString, QHash<QString, QVariantList>> trovati;
    PrezzatoreExport prezzatore(db, scheda_sco);
    for (auto& [tabella, richiesta] : perTabella)
        if (EsisteTabella(db, tabella)) leggiPartizione(db, tabella, richiesta, prezzatore, trovati[tabella]);

    // The fields T gains: the article's identification and the price fields it lacks.
    std::vector<kv::FieldDef> nuovi;
    std::vector<int> posizione; // index in a found row's values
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
    for (size_t p = 0; p < CampiPrezziExport().size(); ++p) aggiungi(CampiPrezziExport()[p], kColonneRestituite + int(p));

    std::vector<QVariantList> righe;
    righe.reserve(size_t(n));
    const int campiT = T.fieldCount();
    const QHash<QString, QVariantList> nessuno;
    const QHash<QString, QVariantList>* h = &nessuno;
    const QString* ultimaTabella = nullptr;
    for (int r = 0; r < n; ++r) {
        QVariantList riga = T.rowValues(T.rowOfBookmark(T.storedBookmark(r)));
        if (riga.size() != campiT) {
            riga.clear();
            for (int c = 0; c < campiT; ++c) riga << T.storedValue(r, c);
        }
        riga.reserve(campiT + qsizetype(nuovi.size()));
        const QString& tabella = tabellaDi[size_t(r)];
        if (!ultimaTabella || *ultimaTabella != tabella) {
            const auto it = trovati.find(tabella);
            h = it == trovati.end() ? &nessuno : &it->second;
            ultimaTabella = &tabella;
        }
        const auto it = h->constFind(chiaveDi[size_t(r)]);
        if (it != h->constEnd())
            for (int pos : posizione) riga << it->at(pos);
        else
            for (size_t k = 0; k < posizione.size(); ++k) riga << QVariant();
        righe.push_back(std::move(riga));
    }
    T.close();
    for (const auto& f : nuovi) T.addField(f);
    T.open();
    T.replaceRowsRaw(std::move(righe));
    T.first();
    return primoGruppo;
}

} // namespace kelvara
