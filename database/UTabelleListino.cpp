// The article record and the list partition tables: creating, dropping and upgrading a
// group's partitions, their names, indexes and triggers, and the empty shipped database.
#include "database/UTabelleListino.h"
#include "database/UTabelleConfigurazione.h"
#include "database/UTabelleGrossista.h"
#include "platform/data/FbCreate.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/Progress.h"
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <vector>

namespace kelvara {

using kv::FieldType;

// One entry per partition column, in the order CREATE TABLE lists them. Each entry holds the
// column name, the domain written into the DDL, the field type, the size (used for strings, 0
// otherwise) and the label. The order matters: entry 0 is the one NOT NULL and required column,
// and entries from NumeroCampiArticoloVecchio onward are the ones AdeguaTabellaListino adds to
// older partitions.
const std::array<CampoArticolo, 52> RecordArticolo = {{
    {"SIGLACODICE", "STRINGA50", FieldType::String, 50, "Codice"},
    {"SIGLA", "STRINGA5", FieldType::String, 5, "Sigla"},
    {"CODICE", "STRINGA25", FieldType::String, 25, "Codice"},
    {"CODICE2", "STRINGA50", FieldType::String, 50, "Codice 2"},
    {"EAN", "STRINGA50", FieldType::String, 50, "Barcode"},
    {"EANCONFEZIONE", "STRINGA50", FieldType::String, 50, "Barcode conf."},
    {"DESCRIZIONE", "STRINGA100", FieldType::String, 100, "Descrizione"},
    {"UM", "SIGLA3", FieldType::String, 3, "UM"},
    {"NPEZZI", "INTERO_STD", FieldType::Integer, 0, "Molt."},
    {"PRZPUBBLICO", "SOLDI", FieldType::Money, 0, "Listino"},
    {"SC1", "PERC", FieldType::Float, 0, "SC1"},
    {"SC2", "PERC", FieldType::Float, 0, "SC2"},
    {"SC3", "PERC", FieldType::Float, 0, "SC3"},
    {"SC4", "PERC", FieldType::Float, 0, "SC4"},
    {"SC5", "PERC", FieldType::Float, 0, "SC5"},
    {"SCACC", "PERC", FieldType::Float, 0, "sc. accorp."},
    {"PRZNETTOBASE", "SOLDI", FieldType::Money, 0, "Netto"},
    {"SCE1", "PERC", FieldType::Float, 0, "SCE1"},
    {"SCE2", "PERC", FieldType::Float, 0, "SCE2"},
    {"SCE3", "PERC", FieldType::Float, 0, "SCE3"},
    {"SCE4", "PERC", FieldType::Float, 0, "SCE4"},
    {"SCE5", "PERC", FieldType::Float, 0, "SCE5"},
    {"SCEACC", "PERC", FieldType::Float, 0, "extra acc."},
    {"PRZNETTISSIMO", "SOLDI", FieldType::Money, 0, "Nettissimo"},
    {"RAEE", "SOLDI", FieldType::Money, 0, "RAEE"},
    {"QTARAEE", "INTERO_STD", FieldType::Integer, 0, "Q.tà RAEE"},
    {"RAEEVISIBLE", "SI_NO_STR", FieldType::String, 1, "RAEE vis."},
    {"ULTAGGIORNAMENTO", "DATAD_STD", FieldType::Date, 0, "Ult. agg.to"},
    {"COD_FAMSCO", "CODICE18", FieldType::String, 18, "Cod. fam. sconto"},
    {"FAMSCO", "DESCR70", FieldType::String, 70, "FAMSCO"},
    {"COD_FAMSTAT", "CODICE18", FieldType::String, 18, "Cod. fam. stat."},
    {"FAMSTAT", "DESCR70", FieldType::String, 70, "FAMSTAT"},
    {"LEADTIME", "STRINGA1", FieldType::String, 1, "Giorni"},
    {"PRODUTTORE", "DESCR70", FieldType::String, 70, "Produttore"},
    {"CATEGORIE_MERC", "STRINGA100", FieldType::String, 100, "Categ. merceol."},
    {"PESORAME", "SOLDI", FieldType::Money, 0, "Peso rame"},
    {"VALRAME", "SOLDI", FieldType::Money, 0, "Val. rame"},
    {"VALUTA", "SIGLA3", FieldType::String, 3, "Valuta"},
    {"KIT", "SI_NO_STR", FieldType::String, 1, "Kit"},
    {"STATO", "STRINGA25", FieldType::String, 25, "Stato"},
    {"IMMAGINI", "INTERO_STD", FieldType::Integer, 0, "IMMAGINI"},
    {"P1STR", "STRINGA100", FieldType::String, 100, "P1STR"},
    {"P2STR", "STRINGA100", FieldType::String, 100, "P2STR"},
    {"P3STR", "STRINGA100", FieldType::String, 100, "P3STR"},
    {"ELECTROCOD", "STRINGA25", FieldType::String, 25, "ELECTROCOD"},
    {"QUALIFBARCODE", "STRINGA1", FieldType::String, 1, "Qual. barcode"},
    {"QUALIFBARCODECONF", "STRINGA1", FieldType::String, 1, "QUALIFBARCODECONF"},
    {"NLISTINO", "STRINGA10", FieldType::String, 10, "Nr. listino"},
    {"DESCLISTINO", "STRINGA50", FieldType::String, 50, "DESCLISTINO"},
    {"DATAVAR", "DATAD_STD", FieldType::Date, 0, "Data imm./var. listino"},
    {"DATADECOR", "DATAD_STD", FieldType::Date, 0, "Data decorr. listino"},
    {"FILLER", "STRINGA50", FieldType::String, 50, "FILLER"},
}};

// Linear search ignoring case, so "siglacodice" gives 0. Returns -1 for a name not in the record.
int IndiceCampoArticolo(const QString& nome) {
    for (int i = 0; i < NumeroCampiArticolo; ++i)
        if (nome.compare(QLatin1String(RecordArticolo[i].nome), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Copies the record entry by entry. Only the first field is marked required, matching the NOT NULL
// that IstruzioniPartizione puts on SIGLACODICE.
std::vector<kv::FieldDef> CampiArticolo() {
    std::vector<kv::FieldDef> out;
    for (const auto& c : RecordArticolo) {
        kv::FieldDef d;
        d.name = QLatin1String(c.nome);
        d.type = c.tipo;
        d.size = c.dimensione;
        d.label = QString::fromUtf8(c.etichetta);
        out.push_back(d);
    }
    out.front().required = true;
    return out;
}

// 27 partition suffixes, "0" followed by A to Z, built once on first call. The "0" partition holds
// codes that start with a digit (see GetNomeTabella).
const QStringList& PartizioniListino() {
    static const QStringList p = [] {
        QStringList l{QStringLiteral("0")};
        for (char c = 'A'; c <= 'Z'; ++c) l << QString(QLatin1Char(c));
        return l;
    }();
    return p;
}

// The name is upper-cased before matching, so "met_a" passes as MET_A. A valid name is 1 to 31
// characters: a letter followed by up to 30 letters, digits or underscores. "1ABC" fails.
bool NomeTabellaValido(const QString& nome) {
    static const QRegularExpression re(QStringLiteral("^[A-Z][A-Z0-9_]{0,30}$"));
    return re.match(nome.toUpper()).hasMatch();
}

// Both "LISTINI_METEL" and "MET" map to the prefix MET; any other group is its own upper-cased
// name.
QString PrefissoTabella(const QString& gruppo) {
    const QString g = gruppo.toUpper();
    if (g == QLatin1String("LISTINI_METEL") || g == QLatin1String("MET")) return QStringLiteral("MET");
    return g;
}

// 7 fixed names plus AZIENDE, TABSCO and ELENCOSCONTI for each of the three edition codes, 16
// names in all, built once.
const QStringList& TabelleDiSistema() {
    static const QStringList nomi = [] {
        QStringList n{QStringLiteral("ELENCOLIS"), QStringLiteral("AZIENDEMETEL"), QStringLiteral("CONFIG_T"),
                      QStringLiteral("CONFIG_D"),  QStringLiteral("TRACCIATO"),    QStringLiteral("MESSAGGI"),
                      QStringLiteral("SCHEDESCONTO")};
        for (const char* e : {"BRENTI", "KORMEL", "DRAVO"})
            for (const char* t : {"AZIENDE", "TABSCO", "ELENCOSCONTI"}) n << QLatin1String(t) + QLatin1String(e);
        return n;
    }();
    return nomi;
}

bool PrefissoListinoValido(const QString& prefisso) {
    // The system names, and the prefixes one of whose partitions is a system name ("CONFIG").
    static const QSet<QString> sistema(TabelleDiSistema().begin(), TabelleDiSistema().end());
    // Built once from the system names: for example CONFIG_T and CONFIG_D end in "_" plus a
    // partition letter, so CONFIG is reserved.
    static const QSet<QString> riservati = [] {
        QSet<QString> r;
        for (const QString& n : TabelleDiSistema())
            if (n.size() > 2 && n.at(n.size() - 2) == u'_' && PartizioniListino().contains(n.right(1)))
                r.insert(n.left(n.size() - 2));
        return r;
    }();
    const QString p = prefisso.trimmed().toUpper();
    // "<p>_0" must be a valid name, so a prefix can have at most 29 characters and must start with
    // a letter.
    if (p.isEmpty() || !NomeTabellaValido(p + QStringLiteral("_0"))) return false;
    return !sistema.contains(p) && !riservati.contains(p);
}

// A group that maps to MET is only allowed when it is literally LISTINI_METEL. "met" on its own is
// refused even though it maps to the same prefix.
bool GruppoListinoValido(const QString& gruppo) {
    const QString g = gruppo.trimmed().toUpper();
    const QString p = PrefissoTabella(g);
    if (p == QLatin1String("MET") && g != QLatin1String("LISTINI_METEL")) return false;
    return PrefissoListinoValido(p);
}

// The name must be the group's prefix, "_" and exactly one partition suffix. For group
// "LISTINI_METEL", "met_b" is accepted, while "MET_AB" and "MET_" are refused.
bool NomeTabellaValido(const QString& nome, const QString& gruppo) {
    const QString p = PrefissoTabella(gruppo.trimmed());
    const QString n = nome.toUpper();
    if (!PrefissoListinoValido(p) || !n.startsWith(p + u'_')) return false;
    return PartizioniListino().contains(n.mid(p.size() + 1)) && NomeTabellaValido(n);
}

namespace {
// The relations named like the prefix itself or like one of its partitions, with whether each is
// a base table of articles. False when they cannot be read.
struct Relazione {
    // The relation name, trimmed and upper-cased.
    QString nome;
    // True for a non-system base table (not a view) that has a SIGLACODICE column.
    bool articoli;
};
// STARTING WITH also returns longer names such as P_AB. The loop keeps only P itself or P_
// followed by exactly one partition suffix.
bool relazioniDelPrefisso(kv::SqlDatabase& db, const QString& p, std::vector<Relazione>& out) {
    kv::SqlQuery q(db, QStringLiteral(
        "select trim(r.rdb$relation_name) as N, case when r.rdb$view_blr is null and "
        "coalesce(r.rdb$system_flag, 0) = 0 and exists (select 1 from rdb$relation_fields f where "
        "f.rdb$relation_name = r.rdb$relation_name and f.rdb$field_name = 'SIGLACODICE') then 1 else 0 end as A "
        "from rdb$relations r where r.rdb$relation_name = :P or r.rdb$relation_name starting with :Q"));
    q.bindValue(QStringLiteral("P"), p);
    q.bindValue(QStringLiteral("Q"), p + u'_');
    if (!q.open()) return false;
    for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) {
        const QString n = q.text(QStringLiteral("N")).trimmed().toUpper();
        if (n == p || (n.size() == p.size() + 2 && PartizioniListino().contains(n.mid(p.size() + 1))))
            out.push_back({n, q.value(1).toInt() == 1});
    }
    // An error while reading rows returns false even when some rows were already added to out.
    return !q.isError();
}

// An empty result means the prefix is allowed. Fixed name rules are checked first, then the
// database. Existing partitions that are article tables are accepted, so a list can be reused; the
// first relation that clashes decides the message.
QString motivoPrefisso(kv::SqlDatabase& db, const QString& prefisso) {
    const QString p = prefisso.trimmed().toUpper();
    if (!PrefissoListinoValido(p)) {
        if (!NomeTabellaValido(p + QStringLiteral("_0")))
            return QStringLiteral("non forma nomi di tabella validi.");
        return QStringLiteral("le sue tabelle avrebbero il nome di tabelle del sistema.");
    }
    std::vector<Relazione> esistenti;
    if (!relazioniDelPrefisso(db, p, esistenti)) return QStringLiteral("impossibile leggere le tabelle dell'archivio.");
    for (const Relazione& r : esistenti) {
        // A table or view named exactly like the prefix would be reached by the prefix's names.
        if (r.nome == p) return QStringLiteral("è il nome della tabella %1 dell'archivio.").arg(r.nome);
        if (!r.articoli) return QStringLiteral("la tabella %1 dell'archivio non è una tabella di articoli.").arg(r.nome);
    }
    return {};
}
} // namespace

// Returns an empty string when the group is allowed. Otherwise the message quotes the group as
// given (untrimmed) and adds the first reason found.
QString MotivoGruppoNonAmmesso(kv::SqlDatabase& db, const QString& gruppo) {
    const QString g = gruppo.trimmed().toUpper();
    QString motivo;
    if (g.isEmpty()) motivo = QStringLiteral("è vuoto.");
    else if (PrefissoTabella(g) == QLatin1String("MET") && g != QLatin1String("LISTINI_METEL"))
        motivo = QStringLiteral("le sue tabelle sarebbero quelle dei listini Metel.");
    else motivo = motivoPrefisso(db, PrefissoTabella(g));
    return motivo.isEmpty() ? QString()
                            : QStringLiteral("Il nome del listino \"%1\" non è ammesso: %2").arg(gruppo, motivo);
}

// Same checks as MotivoGruppoNonAmmesso, applied to a prefix that is already formed.
bool PrefissoListinoAmmesso(kv::SqlDatabase& db, const QString& prefisso) {
    return motivoPrefisso(db, prefisso).isEmpty();
}

// The name is checked first, so only well-formed names are looked up. True only for a non-system
// base table with a SIGLACODICE column; a failed query gives false.
bool PartizioneListino(kv::SqlDatabase& db, const QString& tabella) {
    if (!NomeTabellaValido(tabella)) return false;
    kv::SqlQuery q(db, QStringLiteral(
        "select count(*) from rdb$relations r where r.rdb$relation_name = :T and r.rdb$view_blr is null and "
        "coalesce(r.rdb$system_flag, 0) = 0 and exists (select 1 from rdb$relation_fields f where "
        "f.rdb$relation_name = r.rdb$relation_name and f.rdb$field_name = 'SIGLACODICE')"));
    q.bindValue(QStringLiteral("T"), tabella.toUpper());
    return q.open() && q.value(0).toInt() > 0;
}

// The first character of the code picks the partition. With group "listini_metel", sigla "b12"
// gives MET_B and "7x" gives MET_0. Any other first character, an empty code, or a group whose
// names are not allowed gives an empty name.
QString GetNomeTabella(const QString& gruppo, const QString& sigla) {
    if (sigla.isEmpty()) return {};
    const QChar c = sigla.at(0).toUpper();
    QString part;
    if (c >= u'0' && c <= u'9') part = QStringLiteral("0");
    else if (c >= u'A' && c <= u'Z') part = QString(c);
    else return {};
    const QString t = PrefissoTabella(gruppo) + u'_' + part;
    return NomeTabellaValido(t, gruppo) ? t : QString();
}

int NumeroCampiTabella(kv::SqlDatabase& db, const QString& nome) {
    // The names the system makes are upper case and so stored: compared as stored, the look-up
    // goes through the catalogue's index instead of walking every column of every table.
    kv::SqlQuery q(db, QStringLiteral(
        "select f.rdb$relation_name, f.rdb$field_name from rdb$relation_fields f join rdb$relations r "
        "on f.rdb$relation_name = r.rdb$relation_name and r.rdb$view_blr is null and "
        "(r.rdb$system_flag is null or r.rdb$system_flag = 0) and f.rdb$relation_name=:A "
        "order by 1, f.rdb$field_position"));
    // Upper-cased here to match the stored names.
    q.bindValue(QStringLiteral("A"), nome.toUpper());
    if (!q.open()) return 0;
    // Counted by moving to the last row (no second statement to prepare and run).
    int n = 0;
    for (bool riga = !q.eof(); riga; riga = q.next()) ++n;
    // An error while walking the rows gives 0, not a partial count.
    return q.isError() ? 0 : n;
}

// ncampi of -1 accepts any table with at least one column. Any other value must match exactly, so
// EsisteTabella(db, t, NumeroCampiArticolo) is false for an older partition with fewer columns.
bool EsisteTabella(kv::SqlDatabase& db, const QString& nome, int ncampi) {
    const int n = NumeroCampiTabella(db, nome);
    return ncampi == -1 ? n > 0 : n == ncampi;
}

// Case-insensitive check for the three wholesaler edition codes. In these editions the partition
// trigger does not compute prices.
bool EdizioneGrossista(const QString& edizione) {
    const QString e = edizione.toUpper();
    return e == QLatin1String("BRENTI") || e == QLatin1String("KORMEL") || e == QLatin1String("DRAVO");
}

namespace {
// Each pair is the suffix appended to the table name to form the index name, and the column it
// indexes. IstruzioniPartizione and both switching functions build the same names from this table.
const char* const kIndici[9][2] = {
    {"_SIGLACODICE", "SIGLACODICE"}, {"_SIGLA", "SIGLA"}, {"_CODICE", "CODICE"},
    {"_CFAMSCO", "COD_FAMSCO"}, {"_CFAMSTAT", "COD_FAMSTAT"}, {"_CODICE2", "CODICE2"},
    {"_EAN", "EAN"}, {"_EANCONFEZIONE", "EANCONFEZIONE"}, {"_DESCRIZIONE", "DESCRIZIONE"}};

// Replaces every "***" in s, not just the first.
QString sub(const QString& s, const QString& table) {
    QString t = s;
    return t.replace(QStringLiteral("***"), table);
}
} // namespace

// Returns CREATE TABLE, then the key for MET_ partitions only, then the nine indexes, then the
// trigger. CREATE OR ALTER lets the trigger replace an existing one with the same name. The
// trigger always recomputes SCACC and SCEACC. Outside wholesaler editions it also derives the
// prices: with price 100, SCACC 20 and SCEACC 10, PRZNETTOBASE is 100-20 = 80 and PRZNETTISSIMO is
// 80-8 = 72.
QStringList IstruzioniPartizione(const QString& tabella, const QString& edizione) {
    const QString t = tabella.toUpper();
    QStringList out;
    QString create = QStringLiteral("CREATE TABLE ") + t + QStringLiteral(" (\n");
    for (int i = 0; i < NumeroCampiArticolo; ++i) {
        create += QStringLiteral("  %1 %2").arg(QLatin1String(RecordArticolo[i].nome),
                                                 QLatin1String(RecordArticolo[i].dominio));
        // Only SIGLACODICE is NOT NULL, which is what the primary key on MET_ partitions needs.
        if (i == 0) create += QStringLiteral(" NOT NULL");
        // The last column closes the column list instead of adding a comma.
        create += i + 1 < NumeroCampiArticolo ? QStringLiteral(",\n") : QStringLiteral(")");
    }
    out << create;
    if (t.startsWith(QLatin1String("MET_")))
        out << sub(QStringLiteral("ALTER TABLE *** ADD CONSTRAINT PK_*** PRIMARY KEY (SIGLACODICE)"), t);
    for (const auto& ix : kIndici)
        out << QStringLiteral("CREATE INDEX %1%2 ON %1 (%3)").arg(t, QLatin1String(ix[0]), QLatin1String(ix[1]));
    QString trig = sub(QStringLiteral(
        "CREATE OR ALTER TRIGGER ***_CFIELDS FOR ***\n"
        "ACTIVE BEFORE INSERT OR UPDATE POSITION 0\n"
        "AS\n"
        "DECLARE VARIABLE appo_netto SOLDI;\n"
        "DECLARE VARIABLE appo_extra SOLDI;\n"
        "DECLARE VARIABLE acc PERC;\n"
        "BEGIN\n"
        "  EXECUTE PROCEDURE ACCORPA8S(NEW.SC1, NEW.SC2, NEW.SC3, NEW.SC4, NEW.SC5, 0, 0, 0) RETURNING_VALUES :acc;\n"
        "  NEW.SCACC = acc;\n"
        "  EXECUTE PROCEDURE ACCORPA8S(NEW.SCE1, NEW.SCE2, NEW.SCE3, NEW.SCE4, NEW.SCE5, 0, 0, 0) RETURNING_VALUES :acc;\n"
        "  NEW.SCEACC = acc;\n"), t);
    if (!EdizioneGrossista(edizione)) {
        trig += QStringLiteral(
            "  appo_netto=NEW.przpubblico-(NEW.przpubblico*NEW.SCACC)/100;\n"
            "  appo_extra=appo_netto-(appo_netto*NEW.SCEACC)/100;\n"
            "  NEW.PRZNETTOBASE = appo_netto;\n"
            "  NEW.PRZNETTISSIMO = appo_extra;\n");
    }
    trig += QStringLiteral("END");
    out << trig;
    return out;
}

// Works on the 27 partitions of prefix L (not mapped through PrefissoTabella). A partition that
// already has columns is skipped as it is; AdeguaTabellaListino upgrades older partitions. A
// failed statement ends that partition's statements, but the following partitions are still
// attempted, and the result becomes false.
bool CreaTabellaListino(kv::SqlDatabase& db, const QString& L, const QString& edizione) {
    if (!PrefissoListinoAmmesso(db, L)) return false;
    bool ok = true;
    for (const QString& p : PartizioniListino()) {
        const QString t = L.toUpper() + u'_' + p;
        if (!NomeTabellaValido(t)) return false;
        if (EsisteTabella(db, t, -1)) continue;
        for (const QString& st : IstruzioniPartizione(t, edizione))
            if (!db.exec(st)) {
                ok = false;
                break;
            }
    }
    return ok;
}

// Refused entirely for a prefix that is not allowed. Each partition that is an article table is
// dropped; a failed drop sets the result to false but does not stop the others.
bool DropTabellaListino(kv::SqlDatabase& db, const QString& L) {
    if (!PrefissoListinoAmmesso(db, L)) return false;
    bool ok = true;
    for (const QString& p : PartizioniListino()) {
        const QString t = L.toUpper() + u'_' + p;
        if (!NomeTabellaValido(t)) return false;
        // Only tables of articles are ever dropped.
        if (!PartizioneListino(db, t)) continue;
        if (!db.exec(QStringLiteral("Drop TABLE ") + t)) ok = false;
    }
    return ok;
}

// Returns the existing partitions whose column count is neither 0 nor the current record size. A
// partition with 49 columns is listed; one with 52, or one that is absent, is not. If the
// catalogue query fails, the hash stays empty and nothing is listed.
QStringList PartizioniDaAdeguare(kv::SqlDatabase& db, const QString& listino) {
    // The column counts of every partition of the group in one look at the catalogue (names
    // that begin with the group's prefix; only the partitions' own names are taken).
    kv::SqlQuery q(db, QStringLiteral(
        "select trim(f.rdb$relation_name) as N, count(*) as C from rdb$relation_fields f join rdb$relations r "
        "on f.rdb$relation_name = r.rdb$relation_name and r.rdb$view_blr is null and "
        "(r.rdb$system_flag is null or r.rdb$system_flag = 0) where f.rdb$relation_name starting with :P group by 1"));
    q.bindValue(QStringLiteral("P"), PrefissoTabella(listino).toUpper() + u'_');
    QHash<QString, int> colonne;
    if (q.open())
        for (bool riga = !q.eof(); riga; riga = q.next()) colonne.insert(q.text(QStringLiteral("N")).toUpper(), q.integer(QStringLiteral("C")));
    QStringList out;
    // A group whose names would reach other tables has nothing of its own to upgrade.
    if (!PrefissoListinoAmmesso(db, PrefissoTabella(listino))) return out;
    for (const QString& p : PartizioniListino()) {
        // Passing the suffix as the code maps "0" to _0 and each letter to itself, giving the
        // partition name.
        const QString t = GetNomeTabella(listino, p);
        if (t.isEmpty()) continue;
        const int n = colonne.value(t.toUpper());
        if (n > 0 && n != NumeroCampiArticolo) out << t;
    }
    return out;
}

// Each listed partition first gets the newer columns it still lacks, then has EAN and
// EANCONFEZIONE widened to STRINGA50 unless they already use that domain or are absent. A failure
// does not stop the remaining work. errore receives only the first failure. The progress window
// advances once per partition.
bool AdeguaTabellaListino(kv::SqlDatabase& db, const QString& listino, kv::ProgressWindow* progress,
                          QString* errore) {
    bool ok = true;
    // Only the first failure's text is stored; later ones only keep the result false.
    auto fail = [&](const QString& e) {
        if (ok && errore) *errore = e;
        ok = false;
    };
    for (const QString& t : PartizioniDaAdeguare(db, listino)) {
        // Only the columns still missing are added, so a partition left half-way by an earlier
        // run is completed instead of failing.
        for (int i = NumeroCampiArticoloVecchio; i < NumeroCampiArticolo; ++i) {
            const QString c = QLatin1String(RecordArticolo[i].nome);
            // A column whose domain is found already exists and is skipped.
            if (!DominioCampo(db, t, c).isEmpty()) continue;
            if (!db.exec(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(t, c, QLatin1String(RecordArticolo[i].dominio))))
                fail(t + QStringLiteral(": ") + db.lastError());
        }
        for (const char* c : {"EAN", "EANCONFEZIONE"}) {
            const QString d = DominioCampo(db, t, QLatin1String(c));
            if (d.isEmpty() || d == QLatin1String("STRINGA50")) continue;
            if (!db.exec(QStringLiteral("ALTER TABLE %1 ALTER %2 TYPE STRINGA50").arg(t, QLatin1String(c))))
                fail(t + QStringLiteral(": ") + db.lastError());
        }
        if (progress) progress->advance();
    }
    return ok;
}

// Sets every existing partition's _CFIELDS trigger and its nine indexes to ACTIVE or INACTIVE.
// Names are read from the catalogue once, so only objects that exist are altered. For a prefix
// that is not allowed, nothing is switched and the result stays true, but progress still advances.
// Failures do not stop the loop; errore keeps the first one.
bool AttivaDisattivaIndiciTriggerListino(kv::SqlDatabase& db, const QString& L, bool attiva,
                                         kv::ProgressWindow* PB, QString* errore) {
    bool ok = true;
    auto esegui = [&](const QString& sql) {
        if (db.exec(sql)) return;
        if (ok && errore) *errore = db.lastError();
        ok = false;
    };
    if (PB) {
        PB->setMaximum(26);
        PB->setPosition(0);
        PB->setCaption(QStringLiteral("Indicizzazione..."));
    }
    const QString stato = attiva ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE");
    const bool ammesso = PrefissoListinoAmmesso(db, L);
    // The indexes and triggers the partitions have (a partition made elsewhere may lack them:
    // there is nothing to switch then).
    QSet<QString> presenti;
    if (ammesso) {
        for (const char* sql : {"select trim(RDB$INDEX_NAME) from RDB$INDICES where RDB$RELATION_NAME starting with :P",
                                "select trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS where RDB$RELATION_NAME starting with :P"}) {
            kv::SqlQuery q(db, QLatin1String(sql));
            // The catalogue stores the names upper-cased, so the prefix is upper-cased before
            // matching.
            q.bindValue(QStringLiteral("P"), L.toUpper() + u'_');
            if (!q.open()) {
                if (ok && errore) *errore = q.lastError();
                ok = false;
                continue;
            }
            for (bool r = !q.eof(); r; r = q.next()) presenti.insert(q.value(0).toString());
        }
    }
    for (const QString& p : PartizioniListino()) {
        const QString t = L.toUpper() + u'_' + p;
        if (ammesso && NomeTabellaValido(t) && EsisteTabella(db, t, -1)) {
            if (presenti.contains(t + QStringLiteral("_CFIELDS")))
                esegui(QStringLiteral("ALTER TRIGGER %1_CFIELDS %2").arg(t, stato));
            for (const auto& ix : kIndici)
                if (presenti.contains(t + QLatin1String(ix[0])))
                    esegui(QStringLiteral("ALTER INDEX %1%2 %3").arg(t, QLatin1String(ix[0]), stato));
        }
        if (PB) PB->advance();
        // Processes pending events once per partition, so the window stays responsive during long
        // index rebuilds.
        kv::pumpEvents();
    }
    // Fills the progress bar at the end whatever the count of steps taken.
    if (PB) PB->setPosition(PB->maximum());
    return ok;
}

// Gathers the inactive indexes and triggers that carry the program's own names on partition-shaped
// user tables, then activates each one. If a catalogue read fails, the function returns false
// before any change. Statement failures do not stop the rest. tabelle lists each table once, and
// only if at least one statement on it succeeded.
bool RiattivaIndiciTriggerRimasti(kv::SqlDatabase& db, QStringList* tabelle, QString* errore) {
    if (tabelle) tabelle->clear();
    // A partition: "<prefix>_<0 or letter>", a user table.
    auto partizione = [](const QString& t) {
        return t.size() > 2 && t.at(t.size() - 2) == u'_' && PartizioniListino().contains(t.right(1)) &&
               NomeTabellaValido(t);
    };
    // Only the program's own names are switched on: the nine indexes and the price trigger.
    std::vector<std::pair<QString, QString>> istruzioni; // table, statement
    {
        kv::SqlQuery q(db, QStringLiteral(
            "select trim(i.RDB$INDEX_NAME), trim(i.RDB$RELATION_NAME) from RDB$INDICES i "
            "join RDB$RELATIONS r on r.RDB$RELATION_NAME = i.RDB$RELATION_NAME "
            "where i.RDB$INDEX_INACTIVE = 1 and coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 "
            "order by i.RDB$RELATION_NAME, i.RDB$INDEX_NAME"));
        if (!q.open()) {
            if (errore) *errore = q.lastError();
            return false;
        }
        for (bool r = !q.eof(); r; r = q.next()) {
            const QString indice = q.value(0).toString(), t = q.value(1).toString();
            // Only the nine names in kIndici count. Any other inactive index on the same table is
            // left alone.
            if (!partizione(t) || !NomeTabellaValido(indice)) continue;
            for (const auto& ix : kIndici)
                if (indice == t + QLatin1String(ix[0]))
                    istruzioni.emplace_back(t, QStringLiteral("ALTER INDEX %1 ACTIVE").arg(indice));
        }
        if (!q.lastError().isEmpty()) {
            if (errore) *errore = q.lastError();
            return false;
        }
    }
    {
        kv::SqlQuery q(db, QStringLiteral(
            "select trim(RDB$TRIGGER_NAME), trim(RDB$RELATION_NAME) from RDB$TRIGGERS "
            "where RDB$TRIGGER_INACTIVE = 1 and coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by RDB$RELATION_NAME"));
        if (!q.open()) {
            if (errore) *errore = q.lastError();
            return false;
        }
        for (bool r = !q.eof(); r; r = q.next()) {
            const QString trigger = q.value(0).toString(), t = q.value(1).toString();
            if (partizione(t) && trigger == t + QStringLiteral("_CFIELDS") && NomeTabellaValido(trigger))
                istruzioni.emplace_back(t, QStringLiteral("ALTER TRIGGER %1 ACTIVE").arg(trigger));
        }
        if (!q.lastError().isEmpty()) {
            if (errore) *errore = q.lastError();
            return false;
        }
    }
    bool ok = true;
    // The statements run only after both reading blocks have ended, so no catalogue query is still
    // open while they alter the objects.
    for (const auto& [t, sql] : istruzioni) {
        if (!db.exec(sql)) {
            if (ok && errore) *errore = t + QStringLiteral(": ") + db.lastError();
            ok = false;
            continue;
        }
        if (tabelle && !tabelle->contains(t)) tabelle->append(t);
    }
    return ok;
}

// "\r" separates the lines of the message.
QString MessaggioIndiciNonRiattivati(const QString& L, const QString& errore) {
    return QStringLiteral("Non è stato possibile riattivare gli indici dei listini %1:\r%2\rSaranno riattivati al "
                          "prossimo avvio del programma.")
        .arg(L, errore);
}

// Empty when nothing was reactivated. The word for "table" follows the count: 1 gives the
// singular, any other count the plural.
QString MessaggioIndiciRiattivati(const QStringList& tabelle) {
    if (tabelle.isEmpty()) return {};
    return QStringLiteral("Un'importazione di listini non si era conclusa: gli indici e i trigger di %1 %2, rimasti "
                          "disattivati, sono stati riattivati.")
        .arg(tabelle.size())
        .arg(tabelle.size() == 1 ? QStringLiteral("tabella") : QStringLiteral("tabelle"));
}

QString CartellaSchema() {
    // A relative folder is the current folder's, taken when it is read.
    const QString env = qEnvironmentVariable("KELVARA_SCHEMA_DIR");
    // The environment variable, when set, overrides the folder built into the program.
    return env.isEmpty() ? QStringLiteral(KELVARA_SCHEMA_DIR) : QFileInfo(env).absoluteFilePath();
}

// Creates the database file from the schema folder as SYSDBA with an empty password, then makes
// the MET partitions. If these steps fail, the file is removed and false is returned. The
// edition's own list and tables are made only on request, and their failures are ignored. The
// forced-writes setting is applied last.
bool CreaDatabaseVuoto(const QString& path, const QString& edizione, QString* errore, bool forcedWrites,
                       bool tabelleEdizione) {
    const QString user = QStringLiteral("SYSDBA");
    if (!kv::makeDatabase(path, CartellaSchema(), user, QString(), errore, false)) return false;
    {
        kv::SqlDatabase db;
        bool ok = db.openFile(path);
        if (ok) ok = CreaTabellaListino(db, QStringLiteral("MET"), edizione);
        if (ok && tabelleEdizione) {
            // As the first start makes them, and as there a table that cannot be made (an edition
            // code too long for the index names) is left to the first start, which asks again.
            CreaTabellaListino(db, QStringLiteral("LISTINO_") + edizione, edizione);
            // The existence checks keep tables that are already there from being touched.
            if (!EsisteTabella(db, QStringLiteral("AZIENDE") + edizione, -1)) CreaTabellaAziendeGrossista(db, edizione);
            if (!EsisteTabella(db, QStringLiteral("TABSCO") + edizione, -1)) CreaTabellaScontiGrossista(db, edizione);
        }
        // The connection is closed before the file is removed, so a half-made database is not left
        // at path.
        if (!ok) {
            if (errore) *errore = QStringLiteral("Metel partitions: ") + db.lastError();
            db.close();
            QFile::remove(path);
            return false;
        }
    }
    // Runs after the inner block, once db has gone out of scope.
    return kv::setForcedWrites(path, user, QString(), forcedWrites, errore);
}

} // namespace kelvara
