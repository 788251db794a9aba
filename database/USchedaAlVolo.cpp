/*
 * Builds an on-the-fly discount sheet from a semicolon list of articles. PreparaScheda parses the
 * list, prices each article from its list table and its base sheet with PrezzaArticoloAlVolo, and
 * condenses the results into the memory table TScheda1 with CondensaArticolo.
 * CreaSchedaScontiAlVolo then passes the sheet name and the table to the window callback set with
 * SetFinestraSchedaAlVolo. ScriviSchedaAlVolo writes the table's rows into SCHEDESCONTO inside the
 * caller's open transaction, updates or inserts each one, and records each row's id back in the
 * table. The callback and the TSchedaScontiAlVolo instance are function-local statics shared by
 * all calls.
 */
#include "database/USchedaAlVolo.h"

#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/text/ItFormat.h"

#include <exception>

namespace kelvara {

using kv::FieldDef;
using kv::FieldType;

namespace {

FinestraSchedaAlVolo& finestra() {
    // Stays empty until SetFinestraSchedaAlVolo fills it; while it is empty,
    // CreaSchedaScontiAlVolo answers -1.
    static FinestraSchedaAlVolo f;
    return f;
}

// The six columns that identify a sheet row in ScriviSchedaAlVolo's lookup. Their order matches
// the parameter names A..F used there.
const char* const kChiavi[] = {"IDSCHEDA", "LISTINO", "SIGLA", "FAMSCO", "FAMSTAT", "ARTICOLO"};
// The twenty value columns written after the keys in the UPDATE and INSERT.
const char* const kValori[] = {"SC1",  "SC2",  "SC3",  "SC4",  "SC5",  "SCACC", "SUBSTBASE", "SCE1", "SCE2",
                               "SCE3", "SCE4", "SCE5", "SCEACC", "SUBSTEXTRA", "RIC1", "RIC2", "RIC3", "RIC4",
                               "RIC5", "RICACC"};

double unDecimale(double v) {
    Arrotonda(v, 1, QStringLiteral("v"));
    return v;
}

} // namespace

// The first field is the sheet name; then each triple group;code;base sheet becomes one article,
// until the text is used up. For example "S1;G;C1;B;G;C2;B" gives sheet S1 and two articles.
ElencoAlVolo LeggiElencoAlVolo(QString ele) {
    ElencoAlVolo e;
    EstraiCampo(ele, QLatin1Char(';'), e.scheda);
    while (!ele.isEmpty()) {
        ArticoloAlVolo a;
        EstraiCampo(ele, QLatin1Char(';'), a.gruppo);
        EstraiCampo(ele, QLatin1Char(';'), a.codice);
        EstraiCampo(ele, QLatin1Char(';'), a.schedaBase);
        e.articoli.push_back(a);
    }
    return e;
}

// Gives "(base+extra)": the two accumulated list discounts, each passed through unDecimale and
// then formatNumber.
QString TestoScontiListino(double baseAcc, double extraAcc) {
    return QLatin1Char('(') + kv::it::formatNumber(unDecimale(baseAcc), 2, true) + QLatin1Char('+') +
           kv::it::formatNumber(unDecimale(extraAcc), 2, true) + QLatin1Char(')');
}

// Field order: ID, the required IDSCHEDA, then copies of the non-calculated fields of
// CampiQuerySco with their tag cleared. Floats among those copies get a two-decimal display
// format, except RIC4 and RIC5. SCONTILIS comes last.
std::vector<FieldDef> CampiTScheda1() {
    std::vector<FieldDef> c;
    c.push_back(FieldDef::of(QStringLiteral("ID"), FieldType::LargeInt, QStringLiteral("ID scheda")));
    FieldDef id = FieldDef::str(QStringLiteral("IDSCHEDA"), 25);
    id.required = true;
    c.push_back(id);
    for (const FieldDef& f : CampiQuerySco()) {
        if (f.calculated) continue;
        FieldDef n = f;
        n.tag = 0;
        if (n.type == FieldType::Float && n.name != QLatin1String("RIC4") && n.name != QLatin1String("RIC5"))
            n.displayFormat = QStringLiteral("#,##0.00");
        c.push_back(n);
    }
    c.push_back(FieldDef::str(QStringLiteral("SCONTILIS"), 50));
    return c;
}

bool PrezzaArticoloAlVolo(kv::SqlDatabase& db, const ArticoloAlVolo& a, ArticoloPrezzato& out) {
    try {
        QStringList gruppi;
        // The group must be spelled exactly as one of the catalogue's distinct groups; any other
        // spelling gives no prices.
        if (!CaricaListaDaQuery(QStringLiteral("Select distinct GRUPPO as GGG from ELENCOLIS"), db, gruppi, nullptr,
                                QStringLiteral("GGG")) ||
            !gruppi.contains(a.gruppo))
            return false;
        const QString tabella = GetNomeTabella(a.gruppo, a.codice);
        if (tabella.isEmpty()) return false;
        kv::SqlQuery q(db, QStringLiteral("SELECT * FROM ") + tabella + QStringLiteral(" WHERE SIGLACODICE = :C"));
        q.bindValue(QStringLiteral("C"), a.codice);
        // eof means the table holds no row with this code.
        if (!q.open() || q.eof()) return false;
        out.sigla = q.text(QStringLiteral("SIGLA"));
        out.codFamsco = q.text(QStringLiteral("COD_FAMSCO"));
        out.codFamstat = q.text(QStringLiteral("COD_FAMSTAT"));
        out.siglacodice = q.text(QStringLiteral("SIGLACODICE"));
        ArticoloExport art;
        art.przPubblico = q.number(QStringLiteral("PRZPUBBLICO"));
        art.przNettoBase = q.number(QStringLiteral("PRZNETTOBASE"));
        art.przNettissimo = q.number(QStringLiteral("PRZNETTISSIMO"));
        for (int i = 0; i < 5; ++i) {
            art.sc[i] = q.number(QStringLiteral("SC%1").arg(i + 1));
            art.sce[i] = q.number(QStringLiteral("SCE%1").arg(i + 1));
        }
        art.scacc = q.number(QStringLiteral("SCACC"));
        art.sceacc = q.number(QStringLiteral("SCEACC"));
        // The article query is closed before the base sheet is read.
        q.close();
        bool letta = false;
        const std::vector<RigaSchedaSconti> righe = LeggiRigheScheda(db, a.schedaBase, a.gruppo, &letta);
        // A sheet that could not be read gives no prices, never those of no sheet.
        if (!letta) return false;
        // The sheet row chosen by the article's keys drives the price calculation.
        const RigaSchedaSconti* riga = ScegliRigaScheda(righe, {out.sigla, out.codFamsco, out.codFamstat, out.siglacodice});
        out.prezzi = CalcolaPrezziExport(art, riga);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns 0 when no row has the same five keys, and appends a row with ARTICOLO empty. Returns 1
// when such a row has equal values (compared exactly); nothing is added. Returns 2 when such a row
// has different values, and appends a row that carries the article code in ARTICOLO. Two articles
// of one family with the same discounts therefore share a row, while a third with other discounts
// gets a row of its own.
int CondensaArticolo(kv::MemTable& T, const QString& scheda, const QString& gruppo, const ArticoloPrezzato& a) {
    const PrezziExport& p = a.prezzi;
    const QString sconti = TestoScontiListino(p.sBaseLisAcc, p.sExtraLisAcc);
    int esito = 0;
    if (T.locate({QStringLiteral("IDSCHEDA"), QStringLiteral("LISTINO"), QStringLiteral("SIGLA"),
                  QStringLiteral("FAMSCO"), QStringLiteral("FAMSTAT")},
                 {scheda, gruppo, a.sigla, a.codFamsco, a.codFamstat})) {
        const bool uguale = T.number(QStringLiteral("SCACC")) == p.sBaseAcc &&
                            T.number(QStringLiteral("SCEACC")) == p.sExtraAcc &&
                            T.number(QStringLiteral("RICACC")) == p.ricAcc &&
                            T.text(QStringLiteral("SUBSTBASE")) == p.substBase &&
                            T.text(QStringLiteral("SUBSTEXTRA")) == p.substExtra &&
                            T.text(QStringLiteral("SCONTILIS")) == sconti;
        if (uguale) return 1;
        esito = 2;
    }
    T.append();
    T.setValue(QStringLiteral("IDSCHEDA"), scheda);
    T.setValue(QStringLiteral("LISTINO"), gruppo);
    T.setValue(QStringLiteral("SIGLA"), a.sigla);
    T.setValue(QStringLiteral("FAMSCO"), a.codFamsco);
    T.setValue(QStringLiteral("FAMSTAT"), a.codFamstat);
    T.setValue(QStringLiteral("ARTICOLO"), esito == 2 ? a.siglacodice : QString());
    for (int i = 0; i < 5; ++i) {
        T.setValue(QStringLiteral("SC%1").arg(i + 1), p.sSc[i]);
        T.setValue(QStringLiteral("SCE%1").arg(i + 1), p.sSce[i]);
        T.setValue(QStringLiteral("RIC%1").arg(i + 1), p.ric[i]);
    }
    T.setValue(QStringLiteral("SCACC"), p.sBaseAcc);
    T.setValue(QStringLiteral("SUBSTBASE"), p.substBase);
    T.setValue(QStringLiteral("SCEACC"), p.sExtraAcc);
    T.setValue(QStringLiteral("SUBSTEXTRA"), p.substExtra);
    T.setValue(QStringLiteral("RICACC"), p.ricAcc);
    T.setValue(QStringLiteral("SCONTILIS"), sconti);
    T.post();
    return esito;
}

// Fails at once without an open transaction. On the first row that fails it returns with the error
// text, leaving rows already written inside the transaction for the caller to decide on.
bool ScriviSchedaAlVolo(kv::SqlDatabase& db, kv::MemTable& T, kv::MemTable* look, QString* errore) {
    auto fallisci = [&](const QString& e) {
        if (errore) *errore = e;
        return false;
    };
    if (!db.inTransaction()) return fallisci(QStringLiteral("Nessuna transazione aperta."));
    if (look && !look->isOpen()) look->open();
    for (bool ok = T.first(); ok && !T.eof(); ok = T.next()) {
        // Trimmed keys are joined without separators: sigla "A", family "F1" and two empty fields
        // give "AF1".
        const QString key = T.text(QStringLiteral("SIGLA")).trimmed() + T.text(QStringLiteral("FAMSCO")).trimmed() +
                            T.text(QStringLiteral("FAMSTAT")).trimmed() + T.text(QStringLiteral("ARTICOLO")).trimmed();
        // Only the first row with a given key is added to the lookup table.
        if (look && !look->locate(QStringLiteral("KEYSCONTI"), key)) {
            look->append();
            look->setValue(QStringLiteral("KEYSCONTI"), key);
            look->setValue(QStringLiteral("ScontiListino"), T.text(QStringLiteral("SCONTILIS")));
            look->post();
        }
        // The stored rows with the same keys; an empty key matches an empty value or null.
        QStringList cond;
        ValoriSQL valori;
        const char* const nomi[] = {"A", "B", "C", "D", "E", "F"};
        for (int i = 0; i < 6; ++i) {
            const QString c = QLatin1String(kChiavi[i]);
            const QString v = T.text(c);
            if (v.isEmpty()) {
                cond << QStringLiteral("(%1 = '' or %1 is null)").arg(c);
            } else {
                cond << QStringLiteral("%1 = :%2").arg(c, QLatin1String(nomi[i]));
                valori.push_back({QLatin1String(nomi[i]), v});
            }
        }
        kv::SqlQuery cerca(db, QStringLiteral("Select ID from SCHEDESCONTO where ") + cond.join(QStringLiteral(" and ")));
        for (const auto& [n, v] : valori) cerca.bindValue(n, v);
        if (!cerca.open()) return fallisci(cerca.lastError());
        qint64 id = -1;
        // An id is taken only on exactly one match. No match or several matches lead to an INSERT
        // with a new id.
        if (cerca.recordCount() == 1 && cerca.first()) id = cerca.value(0).toLongLong();
        cerca.close();
        QStringList colonne;
        for (const char* c : kChiavi) colonne << QLatin1String(c);
        for (const char* c : kValori) colonne << QLatin1String(c);
        QString sql;
        if (id >= 0) {
            QStringList set;
            for (const QString& c : colonne) set << c + QStringLiteral(" = :") + c;
            sql = QStringLiteral("UPDATE SCHEDESCONTO SET ") + set.join(QStringLiteral(", ")) +
                  QStringLiteral(" WHERE ID = :ID");
        } else {
            QVariant gen;
            int righe = 0;
            // GEN_ID on RDB$DATABASE advances the sheet generator by one and returns the new
            // value.
            if (!LeggiValoreSQL(QStringLiteral("Select GEN_ID (GEN_SCHEDESCONTO_ID,1) as G from RDB$DATABASE"), db,
                                QStringLiteral("G"), nullptr, gen, righe) ||
                gen.isNull())
                return fallisci(QStringLiteral("Impossibile leggere il numeratore delle schede sconto."));
            id = gen.toLongLong();
            sql = QStringLiteral("INSERT INTO SCHEDESCONTO (ID, ") + colonne.join(QStringLiteral(", ")) +
                  QStringLiteral(") VALUES (:ID, :") + colonne.join(QStringLiteral(", :")) + QLatin1Char(')');
        }
        kv::SqlQuery scrivi(db, sql);
        scrivi.bindValue(QStringLiteral("ID"), id);
        for (const QString& c : colonne) {
            QVariant v = T.value(c);
            // Empty keys are stored as empty texts, never as NULL.
            if (isTextual(T.field(T.fieldIndex(c)).type) && v.toString().isNull()) v = QString(QLatin1String(""));
            scrivi.bindValue(c, v);
        }
        if (!scrivi.exec()) return fallisci(scrivi.lastError());
        // The id used is written back into the memory row.
        T.edit();
        T.setValue(QStringLiteral("ID"), id);
        T.post();
    }
    return true;
}

// Returns the callback it replaces, so a caller can put it back.
FinestraSchedaAlVolo SetFinestraSchedaAlVolo(FinestraSchedaAlVolo f) {
    FinestraSchedaAlVolo prima = std::move(finestra());
    finestra() = std::move(f);
    return prima;
}

TSchedaScontiAlVolo::TSchedaScontiAlVolo() : TScheda1(QStringLiteral("TScheda1")) {
    TScheda1.setFields(CampiTScheda1());
}

// TScheda1 is emptied on every call, even when the list then proves empty or unusable. In those
// cases it returns false and leaves the table empty. Articles that cannot be priced are skipped.
bool TSchedaScontiAlVolo::PreparaScheda(kv::SqlDatabase& db, const QString& ele, QString& scheda) {
    TScheda1.close();
    TScheda1.open();
    if (ele.trimmed().isEmpty()) return false;
    const ElencoAlVolo e = LeggiElencoAlVolo(ele);
    scheda = e.scheda;
    // The name becomes the names of the selection's sheet fields.
    if (!NomeSchedaUsabileInCampi(scheda)) return false;
    for (const ArticoloAlVolo& a : e.articoli) {
        ArticoloPrezzato p;
        if (!PrezzaArticoloAlVolo(db, a, p)) continue;
        try {
            CondensaArticolo(TScheda1, scheda, a.gruppo, p);
        } catch (const std::exception&) {
            // An exception while condensing cancels a pending append or edit, so the next article
            // starts from browse state.
            if (TScheda1.state() != kv::MemTable::State::Browse) TScheda1.cancel();
        }
    }
    return true;
}

int TSchedaScontiAlVolo::CreaSchedaScontiAlVolo(kv::SqlDatabase& db, const QString& ele) {
    QString scheda;
    // -1 when the list is unusable or no callback is set; otherwise the callback's result.
    if (!PreparaScheda(db, ele, scheda)) return -1;
    if (!finestra()) return -1;
    return finestra()(scheda, TScheda1);
}

namespace {
TSchedaScontiAlVolo& alVolo() {
    // The one instance behind TScheda1AlVolo and the free CreaSchedaScontiAlVolo.
    static TSchedaScontiAlVolo s;
    return s;
}
} // namespace

kv::MemTable& TScheda1AlVolo() { return alVolo().TScheda1; }

int CreaSchedaScontiAlVolo(TDMQuillon& dm, const QString& ele) {
    // -1 when the module has no connection.
    if (!dm.Connessione) return -1;
    return alVolo().CreaSchedaScontiAlVolo(*dm.Connessione, ele);
}

} // namespace kelvara
