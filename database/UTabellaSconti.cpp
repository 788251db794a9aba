// The discount-sheet workbook (TTabellaSconti): the rows of one sheet of one group prepared for
// the workbook, written to it and read back from it.
#include "database/UTabellaSconti.h"

#include "database/UFunzioniUtili_Numeri.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UDMQuillon_Sconti.h"
#include "database/UGauge.h"
#include "database/UTabelleListino.h"
#include "platform/data/BatchWriter.h"
#include "platform/sys/EventPump.h"
#include "platform/xls/XlsReader.h"
#include "platform/xls/XlsWriter.h"

#include <QFileInfo>
#include <QSet>
#include <array>
#include <exception>

namespace kelvara {

using kv::FieldDef;
using kv::FieldType;

namespace {

// The 15 percentage columns of the workbook, 5 each in the order of the SC, SCE and RIC groups.
// The folded SCACC, SCEACC and RICACC have no column; ImportaDaXLS computes them.
const char* const kPercentuali[] = {"BASE_1",  "BASE_2",  "BASE_3",  "BASE_4",  "BASE_5",
                                    "EXTRA_1", "EXTRA_2", "EXTRA_3", "EXTRA_4", "EXTRA_5",
                                    "RIC_1",   "RIC_2",   "RIC_3",   "RIC_4",   "RIC_5"};
// The six key columns, used as the sort order after the four passes.
const char* const kChiaviTab[] = {"NOME_SCHEDA", "GRUPPO_LISTINO", "SIGLA", "FAM_SCO", "FAM_STAT", "ARTICOLO"};

// Joins the six keys with CHAR(1), so ("A","BC") and ("AB","C") give different keys as long as no
// key holds CHAR(1).
QString chiave(const QString& a, const QString& b, const QString& c, const QString& d, const QString& e,
               const QString& f) {
    return a + QChar(1) + b + QChar(1) + c + QChar(1) + d + QChar(1) + e + QChar(1) + f;
}

// One step of the progress window with the events pumped; true when the user cancelled.
bool passoAnnullato(kv::ProgressWindow* pb) {
    AvanzaGauge(pb);
    kv::pumpEvents();
    // With no progress window there is never a cancel.
    return pb && pb->cancelled();
}

QStringList gruppiCatalogo(kv::SqlDatabase& db) {
    QStringList g;
    // The groups listed in ELENCOLIS; a group outside this list is refused by both the export and
    // the import.
    CaricaListaDaQuery(QStringLiteral("Select distinct GRUPPO as GGG from ELENCOLIS order by GRUPPO"), db, g, nullptr,
                       QStringLiteral("GGG"));
    return g;
}

// The statement that writes one workbook row; the key columns come first.
QString istruzioneImportazione() {
    // Parameters f2 to f27 take the 26 values of a row in order, the first value binding :f2.
    // scriviLotto sets their types with the same numbering.
    return QStringLiteral(
        "Update or insert into SCHEDESCONTO (IDSCHEDA, LISTINO, SIGLA, FAMSCO, FAMSTAT, ARTICOLO,  SC1, SC2, SC3, SC4, "
        "SC5, SCACC, SUBSTBASE,  SCE1, SCE2, SCE3, SCE4, SCE5, SCEACC, SUBSTEXTRA,  RIC1, RIC2, RIC3, RIC4, RIC5, "
        "RICACC) values (:f2,:f3,:f4,:f5,:f6,:f7, :f8,:f9,:f10,:f11,:f12,:f13,:f14, :f15,:f16,:f17,:f18,:f19,:f20,"
        ":f21, :f22,:f23,:f24,:f25,:f26,:f27) matching (IDSCHEDA, LISTINO, SIGLA, FAMSCO, FAMSTAT, ARTICOLO)");
}

} // namespace

// ScriviFoglio finds fields by these names, and IntestazioniTabSconti keeps the same order without
// the two descriptions, so renaming a field changes both the export and the import.
std::vector<FieldDef> CampiTabSconti() {
    std::vector<FieldDef> c = {FieldDef::str("NOME_SCHEDA", 50), FieldDef::str("GRUPPO_LISTINO", 50),
                               FieldDef::str("SIGLA", 5),        FieldDef::str("FAM_SCO", 20),
                               FieldDef::str("FAM_STAT", 20),    FieldDef::str("ARTICOLO", 50)};
    for (int i = 1; i <= 5; ++i) c.push_back(FieldDef::of(QStringLiteral("BASE_%1").arg(i), FieldType::Float));
    c.push_back(FieldDef::str("SOST_BASE", 1));
    for (int i = 1; i <= 5; ++i) c.push_back(FieldDef::of(QStringLiteral("EXTRA_%1").arg(i), FieldType::Float));
    c.push_back(FieldDef::str("SOST_EXTRA", 1));
    for (int i = 1; i <= 5; ++i) c.push_back(FieldDef::of(QStringLiteral("RIC_%1").arg(i), FieldType::Float));
    c.push_back(FieldDef::str("DESCR_FAMSCO", 70));
    c.push_back(FieldDef::str("DESCR_FAMSTAT", 70));
    return c;
}

const QStringList& IntestazioniTabSconti() {
    // The headers ImportaDaXLS accepts: every field except the two descriptions, which only the
    // post hook fills and the import never reads. The list is built once.
    static const QStringList h = [] {
        QStringList l;
        for (const FieldDef& f : CampiTabSconti())
            if (!f.name.startsWith(QLatin1String("DESCR_"))) l << f.name;
        return l;
    }();
    return h;
}

QString FileTemplateTabellaSconti(const QString& cartella) {
    return UnisciPercorso(cartella, QStringLiteral("Template_Tabella_Sconti.xls"));
}

QString FileTabellaSconti(const QString& cartella, const QString& scheda, const QString& gruppo) {
    return UnisciPercorso(cartella, QStringLiteral("Sconti_") + scheda + QLatin1Char('_') + gruppo + QStringLiteral(".xls"));
}

QString FileCopiaTabellaSconti(const QString& cartella, const QString& scheda, const QString& gruppo) {
    return UnisciPercorso(cartella, QStringLiteral("_Sconti_") + scheda + QLatin1Char('_') + gruppo + QStringLiteral(".xls"));
}

// Writes only row 0, with the name of every field, descriptions included. Returns the error text
// from create or close.
QString CreaTemplateTabellaSconti(const QString& path) {
    kv::XlsWriter w;
    QString e = w.create(path);
    if (!e.isEmpty()) return e;
    w.addSheet(QStringLiteral("TABSCONTI"));
    int col = 0;
    for (const FieldDef& f : CampiTabSconti()) w.setText(0, col++, f.name);
    return w.close();
}

// Builds three statements, one for each of passes 2 to 4: the distinct codes, then code with
// discount family, then code with both families, each a UNION over the group's existing partition
// tables. With no partition every statement is empty, and aggiungiZeri then adds nothing.
QStringList IstruzioniPassaggiTabSconti(kv::SqlDatabase& db, const QString& gruppo) {
    QStringList tabelle;
    for (const QString& p : PartizioniListino()) {
        const QString t = GetNomeTabella(gruppo, p);
        if (!t.isEmpty() && EsisteTabella(db, t)) tabelle << t;
    }
    QStringList r;
    for (const char* colonne : {"SIGLA", "SIGLA,COD_FAMSCO", "SIGLA,COD_FAMSCO,COD_FAMSTAT"}) {
        QStringList parti;
        for (const QString& t : tabelle)
            parti << QStringLiteral("SELECT DISTINCT ") + QLatin1String(colonne) + QStringLiteral(" from ") + t;
        r << parti.join(QStringLiteral(" union "));
    }
    return r;
}

TTabellaSconti::TTabellaSconti(kv::SqlDatabase& db) : TABSCONTI(QStringLiteral("TABSCONTI")), db_(db) {
    TABSCONTI.setFields(CampiTabSconti());
    // Every post goes through TABSCONTIBeforePost, which fills in the descriptions.
    TABSCONTI.beforePost = [this](kv::MemTable& T) { TABSCONTIBeforePost(T); };
}

TTabellaSconti::~TTabellaSconti() = default;

QString TTabellaSconti::descrizione(const QString& tabella, const QString& campoDescr, const QString& campoCodice,
                                    const QString& sigla, const QString& codice) {
    // The cache key is the table, the description column, the code and the family value, so each
    // family is queried once per PreparaTabSconti, which clears the cache. A miss is cached too,
    // as an empty text.
    const QString k = tabella + QChar(1) + campoDescr + QChar(1) + sigla + QChar(1) + codice;
    const auto it = descrizioni_.constFind(k);
    if (it != descrizioni_.constEnd()) return *it;
    QString d;
    kv::SqlQuery q(db_, QStringLiteral("Select distinct %1, SIGLA, %2 from %3 where SIGLA=:A and %2=:B and %1<>'' and "
                                       "(%1 is not null)")
                            .arg(campoDescr, campoCodice, tabella));
    q.bindValue(QStringLiteral("A"), sigla);
    q.bindValue(QStringLiteral("B"), codice);
    // Only the first row is used. Its SIGLA and code must equal the requested ones as exact Qt
    // strings; a row the query matched that differs in that comparison gives no description.
    if (q.open() && !q.eof() && q.text(QStringLiteral("SIGLA")) == sigla && q.text(campoCodice) == codice)
        d = q.text(campoDescr);
    descrizioni_.insert(k, d);
    return d;
}

void TTabellaSconti::TABSCONTIBeforePost(kv::MemTable& T) {
    const QString gruppo = T.text(QStringLiteral("GRUPPO_LISTINO"));
    const QString sigla = T.text(QStringLiteral("SIGLA"));
    // A row without a group or a code gets no description.
    if (gruppo.isEmpty() || sigla.isEmpty()) return;
    const QString tabella = GetNomeTabella(gruppo, sigla);
    // An empty table name from GetNomeTabella leaves both descriptions unset.
    if (tabella.isEmpty()) return;
    const QString famsco = T.text(QStringLiteral("FAM_SCO"));
    // Only an empty description is filled, so one already set before post stays.
    if (!famsco.isEmpty() && T.text(QStringLiteral("DESCR_FAMSCO")).isEmpty())
        T.setValue(QStringLiteral("DESCR_FAMSCO"),
                   descrizione(tabella, QStringLiteral("FAMSCO"), QStringLiteral("COD_FAMSCO"), sigla, famsco));
    // The statistical family's description is looked up by code and statistical family alone.
    const QString famstat = T.text(QStringLiteral("FAM_STAT"));
    if (!famstat.isEmpty() && T.text(QStringLiteral("DESCR_FAMSTAT")).isEmpty())
        T.setValue(QStringLiteral("DESCR_FAMSTAT"),
                   descrizione(tabella, QStringLiteral("FAMSTAT"), QStringLiteral("COD_FAMSTAT"), sigla, famstat));
}

// Adds a zero row for each key the statement returns that chiavi_ does not hold yet. Pass 2 sets
// only the code, pass 3 adds COD_FAMSCO and pass 4 adds COD_FAMSTAT; the fields beyond the pass
// stay empty, and ARTICOLO is always empty. For example, with a stored code-level rule for QZX,
// pass 2 skips QZX and adds zero rows for the other codes. Returns false on a failed query or a
// cancel.
bool TTabellaSconti::aggiungiZeri(const QString& sql, int passo, const QString& scheda, const QString& gruppo,
                                  QObject* owner, QString* errore) {
    kv::SqlQuery q(db_, sql);
    // An empty statement is no error: nothing is read, and the gauge is opened with 1 step.
    const bool aperta = !sql.isEmpty() && q.open();
    if (!sql.isEmpty() && !aperta) {
        if (errore) *errore = q.lastError();
        return false;
    }
    kv::ProgressWindow* pb = nullptr;
    ApriGauge(pb, owner, aperta ? q.recordCount() : 1, QStringLiteral("Esportazione %1/4...").arg(passo), true);
    bool annullato = false;
    for (bool ok = aperta && q.first(); ok && !q.eof(); ok = q.next()) {
        const QString sigla = q.text(QStringLiteral("SIGLA"));
        const QString famsco = passo >= 3 ? q.text(QStringLiteral("COD_FAMSCO")) : QString();
        const QString famstat = passo >= 4 ? q.text(QStringLiteral("COD_FAMSTAT")) : QString();
        const QString k = chiave(scheda, gruppo, sigla, famsco, famstat, QString());
        if (!chiavi_.contains(k)) {
            TABSCONTI.append();
            TABSCONTI.setValue(QStringLiteral("NOME_SCHEDA"), scheda);
            TABSCONTI.setValue(QStringLiteral("GRUPPO_LISTINO"), gruppo);
            TABSCONTI.setValue(QStringLiteral("SIGLA"), sigla);
            TABSCONTI.setValue(QStringLiteral("FAM_SCO"), famsco);
            TABSCONTI.setValue(QStringLiteral("FAM_STAT"), famstat);
            TABSCONTI.setValue(QStringLiteral("ARTICOLO"), QString());
            for (const char* p : kPercentuali) TABSCONTI.setValue(QLatin1String(p), 0.0);
            // Zero rows carry no substitution, so both flags are N.
            TABSCONTI.setValue(QStringLiteral("SOST_BASE"), QStringLiteral("N"));
            TABSCONTI.setValue(QStringLiteral("SOST_EXTRA"), QStringLiteral("N"));
            TABSCONTI.post();
            // The key is recorded, so the same key is not added twice across passes.
            chiavi_.insert(k, 1);
        }
        if (passoAnnullato(pb)) {
            annullato = true;
            break;
        }
    }
    ChiudiGauge(pb);
    // The error is checked after the gauge is closed, so the window does not stay open on a
    // failure.
    if (q.isError()) {
        if (errore) *errore = q.lastError();
        return false;
    }
    return !annullato;
}

// Rebuilds TABSCONTI from nothing. Pass 1 copies the stored rows of the sheet and group, passes 2
// to 4 add zero rows for codes and families with no rule, and the table is then sorted by the six
// keys. The two caches are cleared first so keys and descriptions from an earlier call do not
// carry over. Returns false, with errore where there is one, on an unknown group, a failed query
// or a cancel; TABSCONTI then holds the rows made so far.
bool TTabellaSconti::PreparaTabSconti(const QString& scheda, const QString& gruppo, QObject* owner, QString* errore) {
    TABSCONTI.close();
    TABSCONTI.open();
    chiavi_.clear();
    descrizioni_.clear();
    // The group must be in the catalogue and its table prefix a valid name before any partition
    // statement is built.
    if (!gruppiCatalogo(db_).contains(gruppo) || !NomeTabellaValido(PrefissoTabella(gruppo))) {
        if (errore) *errore = QStringLiteral("Listino (gruppo) non presente in archivio.");
        return false;
    }
    const QStringList passaggi = IstruzioniPassaggiTabSconti(db_, gruppo);

    // Pass 1: the stored rules of the sheet for the group.
    {
        kv::SqlQuery q(db_, QStringLiteral("Select * from SCHEDESCONTO where IDSCHEDA=:A and LISTINO=:B order by ID"));
        q.bindValue(QStringLiteral("A"), scheda);
        q.bindValue(QStringLiteral("B"), gruppo);
        const bool aperta = q.open();
        if (!aperta && errore) *errore = q.lastError();
        kv::ProgressWindow* pb = nullptr;
        ApriGauge(pb, owner, aperta ? q.recordCount() : 1, QStringLiteral("Esportazione 1/4..."), true);
        // Maps each workbook field to its stored column. The folded SCACC, SCEACC and RICACC are
        // not copied because the workbook has no field for them.
        static const std::array<std::pair<const char*, const char*>, 23> mappa = {{
            {"NOME_SCHEDA", "IDSCHEDA"}, {"GRUPPO_LISTINO", "LISTINO"}, {"SIGLA", "SIGLA"}, {"FAM_SCO", "FAMSCO"},
            {"FAM_STAT", "FAMSTAT"}, {"ARTICOLO", "ARTICOLO"}, {"BASE_1", "SC1"}, {"BASE_2", "SC2"}, {"BASE_3", "SC3"},
            {"BASE_4", "SC4"}, {"BASE_5", "SC5"}, {"SOST_BASE", "SUBSTBASE"}, {"EXTRA_1", "SCE1"}, {"EXTRA_2", "SCE2"},
            {"EXTRA_3", "SCE3"}, {"EXTRA_4", "SCE4"}, {"EXTRA_5", "SCE5"}, {"SOST_EXTRA", "SUBSTEXTRA"},
            {"RIC_1", "RIC1"}, {"RIC_2", "RIC2"}, {"RIC_3", "RIC3"}, {"RIC_4", "RIC4"}, {"RIC_5", "RIC5"}}};
        bool annullato = false;
        for (bool ok = aperta && q.first(); ok && !q.eof(); ok = q.next()) {
            TABSCONTI.append();
            for (const auto& [campo, colonna] : mappa) {
                const int f = TABSCONTI.fieldIndex(QLatin1String(campo));
                // The type of the workbook field decides whether the column is read as a number or
                // as text.
                if (TABSCONTI.field(f).type == FieldType::Float)
                    TABSCONTI.setValue(f, q.number(QLatin1String(colonna)));
                else
                    TABSCONTI.setValue(f, q.text(QLatin1String(colonna)));
            }
            TABSCONTI.post();
            // The key includes ARTICOLO, so a stored rule for one article of code QZX does not
            // stand in for QZX's code-level row, which pass 2 still adds.
            chiavi_.insert(chiave(scheda, gruppo, q.text(QStringLiteral("SIGLA")), q.text(QStringLiteral("FAMSCO")),
                                  q.text(QStringLiteral("FAMSTAT")), q.text(QStringLiteral("ARTICOLO"))),
                           1);
            if (passoAnnullato(pb)) {
                annullato = true;
                break;
            }
        }
        ChiudiGauge(pb);
        if (q.isError() && errore) *errore = q.lastError();
        // A cancel also returns false, but without an error text.
        if (annullato || !aperta || q.isError()) return false;
    }
    // Passes 2 to 4: zero rows for what the sheet has no rule for.
    for (int passo = 2; passo <= 4; ++passo)
        if (!aggiungiZeri(passaggi.value(passo - 2), passo, scheda, gruppo, owner, errore)) return false;
    QStringList ordine;
    for (const char* c : kChiaviTab) ordine << QLatin1String(c);
    // Rows from all passes end up ordered by sheet, group, code, families and article, not by
    // pass.
    TABSCONTI.sortBy(ordine);
    TABSCONTI.first();
    return true;
}

// Columns follow the template's first row, not CampiTabSconti. Each header is matched to a field
// by name in upper case; a header with no matching field gives an empty column, and a field with
// no header is not written. Returns the error text of the writer.
QString TTabellaSconti::ScriviFoglio(const QString& templ, const QString& destinazione) {
    QStringList intestazioni;
    {
        kv::XlsReader r;
        // A missing template, one that fails to open and one with no rows all give the same
        // message.
        if (!QFileInfo::exists(templ) || !r.open(templ).isEmpty() || r.rowCount() < 1)
            return QStringLiteral("Template esportazione non trovato.\rImpossibile proseguire nell'operazione.");
        for (int c = 0; c < r.columnCount(); ++c) intestazioni << r.cellText(0, c).trimmed();
    }
    // The +1 is for the header row.
    if (TABSCONTI.storedRowCount() + 1 > kv::XlsWriter::MaxRows)
        return QStringLiteral("Troppe righe per un foglio di calcolo.");
    std::vector<int> campi;
    for (const QString& h : intestazioni) campi.push_back(TABSCONTI.fieldIndex(h.toUpper()));
    kv::XlsWriter w;
    QString e = w.create(destinazione);
    if (!e.isEmpty()) return e;
    w.addSheet(QStringLiteral("TABSCONTI"));
    for (int c = 0; c < int(intestazioni.size()); ++c) w.setText(0, c, intestazioni[c]);
    for (int r = 0; r < TABSCONTI.storedRowCount(); ++r)
        for (int c = 0; c < int(campi.size()); ++c) {
            if (campi[size_t(c)] < 0) continue;
            const QVariant v = TABSCONTI.storedValue(r, campi[size_t(c)]);
            if (TABSCONTI.field(campi[size_t(c)]).type == FieldType::Float) w.setNumber(r + 1, c, v.toDouble());
            else w.setText(r + 1, c, v.toString());
        }
    return w.close();
}

// --- reimport ---------------------------------------------------------------------------------

namespace {

// One batch of rows in a transaction of its own: the batch's sheets first give their rows
// written elsewhere with NULL keys empty texts, so the matching finds them.
bool scriviLotto(kv::SqlDatabase& db, const std::vector<QVariantList>& righe, QString& errore) {
    // An empty batch opens no transaction and succeeds.
    if (righe.empty()) return true;
    if (!db.transaction()) {
        errore = db.lastError();
        return false;
    }
    QSet<QString> schede;
    for (const QVariantList& r : righe) schede.insert(r.at(0).toString());
    for (const QString& s : schede)
        for (const char* c : {"LISTINO", "SIGLA", "FAMSCO", "FAMSTAT", "ARTICOLO"}) {
            kv::SqlQuery n(db, QStringLiteral("UPDATE SCHEDESCONTO SET %1 = '' WHERE IDSCHEDA = :A AND %1 IS NULL")
                                   .arg(QLatin1String(c)));
            n.bindValue(QStringLiteral("A"), s);
            n.exec();
        }
    kv::BatchWriter w(db, istruzioneImportazione());
    // The types of the six keys, with the widths the exchange text cuts to. Indexes 12 and 19 are
    // the one-character substitution flags; every other index is a number.
    static const char* const tipi[] = {"VARCHAR(25)", "VARCHAR(50)", "VARCHAR(5)", "VARCHAR(18)", "VARCHAR(18)",
                                       "VARCHAR(50)"};
    for (int i = 0; i < 26; ++i) {
        const QString t = i < 6 ? QLatin1String(tipi[i])
                                : (i == 12 || i == 19) ? QStringLiteral("VARCHAR(1)") : QStringLiteral("DOUBLE PRECISION");
        w.setParamType(QStringLiteral("F%1").arg(i + 2), t);
    }
    w.setSkipFailedRows(false);
    // The writer's block size is the same constant that sizes the batches ImportaDaXLS builds.
    w.setBlockSize(kRighePerLottoTabSconti);
    bool ok = w.begin();
    for (const QVariantList& r : righe)
        if (ok) ok = w.addRow(r);
    if (ok) ok = w.flush();
    if (!ok) {
        errore = w.lastError();
        db.rollback();
        return false;
    }
    // A failed commit returns false with the connection's error; no rollback is issued here.
    if (!db.commit()) {
        errore = db.lastError();
        return false;
    }
    return true;
}

} // namespace

// Reads the first sheet of the workbook, with row 0 as headers, and writes each usable row into
// SCHEDESCONTO in batches of kRighePerLottoTabSconti rows. Each batch is its own transaction, so
// batches written before a failure or a cancel stay written. Headers are matched in upper case
// against IntestazioniTabSconti, and the first of any duplicates wins. Without NOME_SCHEDA and
// GRUPPO_LISTINO nothing is read, and the result is empty with no error.
EsitoImportaXLS ImportaDaXLS(kv::SqlDatabase& db, const QString& nf, QObject* owner) {
    EsitoImportaXLS esito;
    kv::XlsReader x;
    esito.errore = x.open(nf);
    if (!esito.errore.isEmpty()) return esito;
    if (!x.selectSheet(0)) {
        esito.errore = QStringLiteral("Il foglio di calcolo non contiene fogli.");
        return esito;
    }
    QHash<QString, int> col;
    for (int c = 0; c < x.columnCount(); ++c) {
        const QString h = x.cellText(0, c).trimmed().toUpper();
        if (IntestazioniTabSconti().contains(h) && !col.contains(h)) col.insert(h, c);
    }
    if (!col.contains(QStringLiteral("NOME_SCHEDA")) || !col.contains(QStringLiteral("GRUPPO_LISTINO"))) return esito;
    const QSet<QString> catalogo = [&] {
        const QStringList l = gruppiCatalogo(db);
        return QSet<QString>(l.begin(), l.end());
    }();

    // Texts are never null: an empty cell is an empty key, as the stored rows have them.
    auto testo = [&](int r, const char* nome) -> QVariant {
        const auto it = col.constFind(QLatin1String(nome));
        const QString t = it == col.constEnd() ? QString() : x.cellText(r, *it);
        // A null text, as an absent column gives, becomes an empty non-null one, so the key binds
        // '' and not NULL.
        return t.isNull() ? QString(QLatin1String("")) : t;
    };
    // A missing or empty cell is 0; a cell that is no number leaves the value null.
    auto numero = [&](int r, const char* nome) -> QVariant {
        const auto it = col.constFind(QLatin1String(nome));
        if (it == col.constEnd() || x.isEmpty(r, *it)) return 0.0;
        bool ok = false;
        const double v = x.number(r, *it, &ok);
        // A null percentage makes its folded value null too, and it counts as content of the row.
        return ok ? QVariant(v) : QVariant();
    };

    kv::ProgressWindow* pb = nullptr;
    ApriGauge(pb, owner, x.rowCount(), QStringLiteral("Importazione..."), true);
    std::vector<QVariantList> lotto;
    // Every row of the used range is read, the last one too.
    for (int r = 1; r < x.rowCount(); ++r) {
        // The cancel is checked before each row. The batch in progress is still written after the
        // loop, because a cancel leaves no error.
        if (pb && pb->cancelled()) {
            esito.annullato = true;
            break;
        }
        AvanzaGauge(pb);
        kv::pumpEvents();
        std::array<QVariant, 15> p;
        bool qualcosa = false;
        for (int i = 0; i < 15; ++i) {
            p[size_t(i)] = numero(r, kPercentuali[i]);
            // A row with all 15 percentages at 0 and neither flag set to "S" is skipped without
            // counting, like the zero rows PreparaTabSconti exports.
            if (p[size_t(i)].isNull() || p[size_t(i)].toDouble() != 0) qualcosa = true;
        }
        const QString sostBase = testo(r, "SOST_BASE").toString().trimmed().toUpper();
        const QString sostExtra = testo(r, "SOST_EXTRA").toString().trimmed().toUpper();
        if (sostBase == QLatin1String("S") || sostExtra == QLatin1String("S")) qualcosa = true;
        // The sheet name is upper-cased; the group is kept as written because it must equal a
        // catalogue group exactly.
        const QString scheda = testo(r, "NOME_SCHEDA").toString().trimmed().toUpper();
        const QString gruppo = testo(r, "GRUPPO_LISTINO").toString();
        if (!qualcosa || scheda.isEmpty() || gruppo.isEmpty()) continue;
        // Each refused row counts once in scartate and once under one reason, an unusable name
        // taking precedence over an unknown group.
        if (!NomeSchedaUsabileInCampi(scheda) || !catalogo.contains(gruppo)) {
            ++esito.scartate;
            if (!NomeSchedaUsabileInCampi(scheda)) ++esito.scartateNome;
            else ++esito.scartateGruppo;
            continue;
        }
        // The first accepted sheet name is the one reported; rows of other sheets are written all
        // the same.
        if (esito.scheda.isEmpty()) esito.scheda = scheda;
        auto d = [&](int i) { return p[size_t(i)].toDouble(); };
        // Folds n consecutive percentages with ScontoComposto; a single non-number among them
        // makes the folded value null.
        auto cascata = [&](int da, int n) -> QVariant {
            for (int i = da; i < da + n; ++i)
                if (p[size_t(i)].isNull()) return QVariant();
            return ScontoComposto(d(da), n > 1 ? d(da + 1) : 0, n > 2 ? d(da + 2) : 0, n > 3 ? d(da + 3) : 0,
                                  n > 4 ? d(da + 4) : 0, 0);
        };
        QVariantList v;
        v << scheda << gruppo << testo(r, "SIGLA") << testo(r, "FAM_SCO") << testo(r, "FAM_STAT")
          << testo(r, "ARTICOLO");
        for (int i = 0; i < 5; ++i) v << p[size_t(i)];
        // An empty flag is stored as N; any other flag is stored trimmed and upper-cased.
        v << cascata(0, 5) << (sostBase.isEmpty() ? QStringLiteral("N") : sostBase);
        for (int i = 5; i < 10; ++i) v << p[size_t(i)];
        v << cascata(5, 5) << (sostExtra.isEmpty() ? QStringLiteral("N") : sostExtra);
        for (int i = 10; i < 15; ++i) v << p[size_t(i)];
        // Markups fold as the rule editor folds them: the first three only.
        v << cascata(10, 3);
        lotto.push_back(std::move(v));
        // A full batch is written at once. A failing batch stops the loop with its error, while
        // earlier batches stay written.
        if (int(lotto.size()) == kRighePerLottoTabSconti) {
            if (!scriviLotto(db, lotto, esito.errore)) break;
            esito.righeScritte += int(lotto.size());
            ++esito.lotti;
            lotto.clear();
        }
    }
    // The last partial batch is written only when no earlier batch failed.
    if (esito.errore.isEmpty() && !lotto.empty()) {
        if (scriviLotto(db, lotto, esito.errore)) {
            esito.righeScritte += int(lotto.size());
            ++esito.lotti;
        }
    }
    // When no row was written, no sheet is reported.
    if (esito.righeScritte == 0) esito.scheda.clear();
    // The generator restarts after the highest ID.
    QVariant massimo;
    int righe = 0;
    // This runs after every import, failed or cancelled ones included, and restarts the generator
    // past the highest stored ID: a MAX(ID) of 41 restarts it at 42, and an empty table at 1.
    if (LeggiValoreSQL(QStringLiteral("Select MAX(ID) as M from SCHEDESCONTO"), db, QStringLiteral("M"), nullptr,
                       massimo, righe)) {
        const qint64 prossimo = massimo.isNull() ? 1 : massimo.toLongLong() + 1;
        EseguiSQL(QStringLiteral("ALTER SEQUENCE GEN_SCHEDESCONTO_ID RESTART WITH ") + QString::number(prossimo), db);
    }
    ChiudiGauge(pb);
    return esito;
}

// Empty when nothing was refused. Otherwise a count line is followed by one line per reason,
// joined with "\r": for 3 refused rows, 2 by group and 1 by name, the text is the 3-row line, then
// the group line with 2, then the name line with 1, ending with ".".
QString MessaggioScartateXLS(const EsitoImportaXLS& esito) {
    if (esito.scartate <= 0) return {};
    QString t = esito.scartate == 1 ? QStringLiteral("1 riga non importata:")
                                    : QStringLiteral("%1 righe non importate:").arg(esito.scartate);
    if (esito.scartateGruppo > 0)
        t += QStringLiteral("\r%1 con un listino (gruppo) non presente in archivio").arg(esito.scartateGruppo);
    if (esito.scartateNome > 0)
        t += QStringLiteral("\r%1 con un nome di scheda non valido (ammessi lettere, cifre e \"_\", senza una cifra "
                            "all'inizio)")
                 .arg(esito.scartateNome);
    return t + QLatin1Char('.');
}

} // namespace kelvara
