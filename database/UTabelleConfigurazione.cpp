/*
 * Brings the configuration tables up to their layout. LayoutConfigurazione lists each table with
 * its columns, their domains and an optional primary key. CreaModificaTabelleConfigurazione walks
 * that list, calling AssicuraCampo for every column and then the key helpers, after the wholesaler
 * creators have run. AssicuraCampo reads the column's current domain from the Firebird system
 * tables through DominioCampo, then alters the column, adds it, or creates the table around it.
 * Any name bound for statement text must first pass nomeValido or elencoValido, and a failed check
 * silently skips the statement; the results of db.exec are never checked.
 */
#include "database/UTabelleConfigurazione.h"
#include "database/UTabelleGrossista.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include <QRegularExpression>
#include <QSet>

namespace kelvara {

// The six common tables come first. AZIENDEMETEL's position matters because the loop adds the
// SCHEDESCONTO unique key when it reaches that table.
std::vector<TabellaLayout> LayoutConfigurazione(const QString& edizione) {
    std::vector<TabellaLayout> out = {
        {QStringLiteral("CONFIG_T"),
         {{"GRUPPO_CFG", "STRINGA50"}, {"SIGLA_CFG", "STRINGA10"}, {"TIPOF_CFG", "STRINGA25"},
          {"COMPRESSIONE", "STRINGA5"}, {"NOMEF_COMPR", "STRINGA150"}, {"NOMEF", "STRINGA150"},
          {"EXTF", "STRINGA10"}, {"USER", "STRINGA25"}, {"PWD", "STRINGA25"}, {"SEPA", "STRINGA25"},
          {"QUALIF", "STRINGA25"}, {"NOME_FG_TAB", "STRINGA25"}},
         QStringLiteral("PK_CONFIG_T"), QStringLiteral("GRUPPO_CFG, SIGLA_CFG, TIPOF_CFG")},
        {QStringLiteral("CONFIG_D"),
         {{"GRUPPO_CFG_D", "STRINGA50"}, {"SIGLA_CFG_D", "STRINGA10"}, {"TIPOF_CFG_D", "STRINGA25"},
          {"CAMPO_CFG_D", "STRINGA25"}, {"USATO", "SI_NO_STR"}, {"POSIZIONE", "INTERO_STD"},
          {"DIMENSIONE", "INTERO_STD"}, {"FORMATO", "STRINGA25"}, {"COMANDO", "STRINGA100"},
          {"VALDEFAULT", "STRINGA50"}, {"POSIZIONE_INT", "INTERO_STD"}, {"TIPO", "STRINGA1"}},
         QStringLiteral("PK_CONFIG_D"), QStringLiteral("GRUPPO_CFG_D, SIGLA_CFG_D, TIPOF_CFG_D,CAMPO_CFG_D")},
        {QStringLiteral("MESSAGGI"), {{"ULTIMO", "INTERO_STD"}}, {}, {}},
        {QStringLiteral("ELENCOLIS"),
         {{"GRUPPO", "STRINGA50"}, {"SIGLA", "STRINGA10"}, {"ICO", "IMMAGINE"}, {"DENOMINAZIONE", "STRINGA50"},
          {"ULTIMOAGGIORNAMENTO", "DATAD_STD"}, {"TIPO", "STRINGA5"}, {"ZIPPATO", "STRINGA5"},
          {"CONFIGURAZIONE", "TESTOMEMO"}, {"FILETIPO", "STRINGA500"}, {"ESTENSIONEFILE", "STRINGA5"}},
         QStringLiteral("PK_ELENCOLIS"), QStringLiteral("GRUPPO, SIGLA")},
        {QStringLiteral("TRACCIATO"), {{"VERSIONE_PRG", "STRINGA50"}, {"VERSIONE_ARC", "STRINGA50"}}, {}, {}},
        {QStringLiteral("AZIENDEMETEL"),
         {{"SIGLA", "SIGLA3"}, {"RAGSOC", "STRINGA50"}, {"SITO", "STRINGA100"}, {"SIGLAAZIENDA", "SIGLA3"},
          {"FLGSMF", "INTERO_STD"}, {"ULTAGG", "DATAD_STD"}, {"NLISTINO", "STRINGA50"},
          {"DECORRENZA", "DATAD_STD"}, {"DATAULTLIS", "DATAD_STD"}, {"DATAULTFST", "DATAD_STD"},
          {"DATAULTFSC", "DATAD_STD"}, {"DATAULTBAR", "DATAD_STD"}, {"DATAULTCTRL", "DATAD_STD"},
          {"DATAULTDWL", "DATAD_STD"}, {"ATTIVATA", "INTERO_STD"}, {"URL", "STRINGA150"}},
         QStringLiteral("PK_AZIENDEMETEL"), QStringLiteral("SIGLA")},
    };
    // Only wholesaler editions get the two suffixed tables, and the suffix is the upper-cased
    // edition: edition "abc" gives AZIENDEABC and TABSCOABC with keys PK_AZIENDEABC and
    // PK_TABSCOABC.
    if (EdizioneGrossista(edizione)) {
        const QString g = edizione.toUpper();
        out.push_back({QStringLiteral("AZIENDE") + g,
                       {{"SIGLA1", "STRINGA25"}, {"SIGLA2", "STRINGA25"}, {"SIGLA3", "STRINGA25"},
                        {"RAGSOC", "STRINGA50"}, {"ICO", "IMMAGINE"}, {"ATTIVA", "SI_NO_STR"},
                        {"ULTAGG", "DATAD_STD"}, {"ULTDATADISP", "DATAD_STD"}, {"QUANDO", "DATAD_STD"}},
                       QStringLiteral("PK_AZIENDE") + g, QStringLiteral("SIGLA1,SIGLA2,SIGLA3")});
        out.push_back({QStringLiteral("TABSCO") + g,
                       {{"CODFOR", "STRINGA25"}, {"CODSCO", "STRINGA25"}, {"LIS", "STRINGA25"},
                        {"CODCLI", "STRINGA25"}, {"DESCSCO", "STRINGA50"}, {"SC1", "PERC"}, {"SC2", "PERC"},
                        {"SC3", "PERC"}, {"SC4", "PERC"}, {"SC5", "PERC"}, {"SCACC", "PERC"},
                        {"TIPO", "INTERO_STD"}, {"PREZZO", "NUMERO"}, {"MOLT", "INTERO_STD"},
                        {"DATAULT", "DATAD_STD"}, {"APPLY_EXTRA", "STRINGA1"}},
                       QStringLiteral("PK_TABSCO") + g, QStringLiteral("CODFOR,CODSCO")});
    }
    return out;
}

// Upper-cases the name and quotes it only when it is in the reserved set. So "user" becomes "USER"
// in double quotes, while "sigla" becomes SIGLA. Because quoting keeps case, the name is
// upper-cased first, matching how it is stored.
QString NomeColonnaSql(const QString& campo) {
    static const QSet<QString> riservate = {
        QStringLiteral("USER"), QStringLiteral("VALUE"), QStringLiteral("POSITION"), QStringLiteral("DATE"),
        QStringLiteral("TIME"), QStringLiteral("TIMESTAMP"), QStringLiteral("TYPE"), QStringLiteral("ROWS"),
        QStringLiteral("CURRENT_USER"), QStringLiteral("ORDER"), QStringLiteral("GROUP")};
    const QString c = campo.toUpper();
    return riservate.contains(c) ? u'"' + c + u'"' : c;
}

namespace {
bool nomeValido(const QString& s) { return NomeTabellaValido(s); }
// Allows only letters, digits, underscore, comma and blank, so a key list like "GRUPPO, SIGLA"
// passes. A list with quotes or parentheses is refused, and so is an empty string, since the
// pattern needs at least one character.
bool elencoValido(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_, ]+$"));
    return re.match(s).hasMatch();
}
} // namespace

// Both names are upper-cased before binding, and views and system relations are excluded. A failed
// open and a missing row both give an empty answer, which AssicuraCampo reads as "column missing".
// The domain is the third selected column, field_source.
QString DominioCampo(kv::SqlDatabase& db, const QString& tabella, const QString& campo) {
    // Names compared as stored (upper case), through the catalogue's index.
    kv::SqlQuery q(db, QStringLiteral(
        "select f.rdb$relation_name, f.rdb$field_name, f.rdb$field_source from rdb$relation_fields f "
        "join rdb$relations r on f.rdb$relation_name = r.rdb$relation_name and r.rdb$view_blr is null and "
        "(r.rdb$system_flag is null or r.rdb$system_flag = 0) and f.rdb$relation_name=:A and "
        "f.rdb$field_name=:B order by 1, f.rdb$field_position"));
    q.bindValue(QStringLiteral("A"), tabella.toUpper());
    q.bindValue(QStringLiteral("B"), campo.toUpper());
    if (!q.open() || q.eof()) return {};
    return q.value(2).toString().trimmed();
}

void AssicuraCampo(kv::SqlDatabase& db, const QString& tabella, const QString& campo, const QString& dominio,
                   bool notNull) {
    if (!nomeValido(tabella) || !nomeValido(campo) || !nomeValido(dominio)) return;
    const QString t = tabella.toUpper();
    const QString c = NomeColonnaSql(campo);
    const QString d = dominio.toUpper();
    // The raw name is passed, not the quoted c, because the catalogue holds USER without quotes.
    const QString attuale = DominioCampo(db, t, campo);
    // An existing column on the same domain is left alone, and notNull never applies to a column
    // that already exists.
    if (!attuale.isEmpty()) {
        if (attuale != d) db.exec(QStringLiteral("ALTER TABLE %1 ALTER %2 TYPE %3").arg(t, c, d));
        return;
    }
    const QString decl = c + u' ' + d + (notNull ? QStringLiteral(" NOT NULL") : QString());
    // A missing table is created holding just this one column; the layout's later columns then
    // reach it through ALTER TABLE ADD.
    if (EsisteTabella(db, t, -1)) db.exec(QStringLiteral("ALTER TABLE %1 ADD %2").arg(t, decl));
    else db.exec(QStringLiteral("CREATE TABLE %1 ( %2)").arg(t, decl));
}

// The lookup is by constraint name only, so a constraint of that name on any table counts as
// present.
bool EsisteVincolo(kv::SqlDatabase& db, const QString& vincolo) {
    kv::SqlQuery q(db, QStringLiteral(
        "SELECT RDB$CONSTRAINT_NAME from  RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME=:A"));
    q.bindValue(QStringLiteral("A"), vincolo.toUpper());
    return q.open() && !q.eof();
}

namespace {
void assicuraVincolo(kv::SqlDatabase& db, const QString& tabella, const QString& vincolo, const QString& campi,
                     const char* tipo) {
    if (!nomeValido(tabella) || !nomeValido(vincolo) || !elencoValido(campi)) return;
    // An existing constraint is never replaced, even if its columns differ. The column list goes
    // into the statement as given, not upper-cased.
    if (!db.isOpen() || EsisteVincolo(db, vincolo)) return;
    db.exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3 (%4)")
                .arg(tabella.toUpper(), vincolo.toUpper(), QLatin1String(tipo), campi));
}
} // namespace

void AssicuraChiavePrimaria(kv::SqlDatabase& db, const QString& tabella, const QString& vincolo, const QString& campi) {
    assicuraVincolo(db, tabella, vincolo, campi, "PRIMARY KEY");
}

void AssicuraChiaveUnica(kv::SqlDatabase& db, const QString& tabella, const QString& vincolo, const QString& campi) {
    assicuraVincolo(db, tabella, vincolo, campi, "UNIQUE");
}

// Unlike EsisteVincolo, this also requires the constraint to belong to SCHEDESCONTO.
bool EsisteUniqueOnSchedeSconto(kv::SqlDatabase& db) {
    kv::SqlQuery q(db, QStringLiteral(
        "SELECT RDB$CONSTRAINT_NAME from RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = :A "
        "and RDB$RELATION_NAME = :B"));
    q.bindValue(QStringLiteral("A"), QStringLiteral("UNQ1_SCHEDESCONTO"));
    q.bindValue(QStringLiteral("B"), QStringLiteral("SCHEDESCONTO"));
    return q.open() && !q.eof();
}

void CreaModificaTabelleConfigurazione(kv::SqlDatabase& db, const QString& edizione) {
    const bool grossista = EdizioneGrossista(edizione);
    if (grossista) {
        // The creators first: on a database without the edition's tables they make them with
        // their triggers and view; where the tables exist only missing pieces are added.
        CreaTabellaAziendeGrossista(db, edizione);
        CreaTabellaScontiGrossista(db, edizione);
    }
    for (const TabellaLayout& t : LayoutConfigurazione(edizione)) {
        // Each key name is trimmed before comparison, so "GRUPPO_CFG_D, SIGLA_CFG_D,TIPOF_CFG_D"
        // matches its columns whatever the blanks.
        const QStringList chiave = t.campiChiave.split(u',', Qt::SkipEmptyParts);
        auto inChiave = [&](const char* c) {
            for (const QString& k : chiave)
                if (k.trimmed().compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
            return false;
        };
        for (const CampoLayout& c : t.campi)
            AssicuraCampo(db, t.nome, QLatin1String(c.nome), QLatin1String(c.dominio), inChiave(c.nome));
        // Tables with an empty constraint name (MESSAGGI, TRACCIATO) get no primary key.
        if (!t.chiave.isEmpty()) AssicuraChiavePrimaria(db, t.nome, t.chiave, t.campiChiave);
        // The SCHEDESCONTO unique key is attempted once per run, right after AZIENDEMETEL's
        // columns; a failure is simply retried at the next start.
        if (t.nome == QLatin1String("AZIENDEMETEL"))
            AssicuraChiaveUnica(db, QStringLiteral("SCHEDESCONTO"), QStringLiteral("UNQ1_SCHEDESCONTO"),
                                QStringLiteral("ARTICOLO, FAMSTAT, FAMSCO, SIGLA, LISTINO, IDSCHEDA"));
    }
    // Only non-wholesaler editions reach CreaTabellaListino, always with the "MET" prefix.
    if (!grossista) CreaTabellaListino(db, QStringLiteral("MET"), edizione);
}

// Works on UTF-16 code units, so accented and other non-ASCII letters are dropped. For example,
// "Ab c.d-1" gives "Ab_cd-1", and a text with no kept characters gives an empty result.
QString NomeCompValido(const QString& testo) {
    QString out;
    for (const QChar c : testo) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_')
            out += c;
        else if (u == ' ')
            out += u'_';
    }
    return out;
}

} // namespace kelvara
