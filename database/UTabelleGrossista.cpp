// The wholesaler edition's own tables: its manufacturers (AZIENDE + code) and its discounts
// (TABSCO + code, with the view ELENCOSCONTI + code), made when they are missing.
#include "database/UTabelleGrossista.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"

namespace kelvara {

// Returns three statements to run in order: the table AZIENDE plus the upper-cased code, its
// primary key on the three SIGLA columns, and its trigger. The key and trigger name the table, so
// they only work after the CREATE TABLE has succeeded. The code is not checked here; the creators
// check it through esegui. The trigger fires on update too, so a NULL written into ATTIVA, ULTAGG,
// ULTDATADISP or QUANDO is replaced as well: 'N', a fixed start date for the two update dates,
// today's date for QUANDO.
QStringList IstruzioniAziendeGrossista(const QString& gros) {
    const QString t = QStringLiteral("AZIENDE") + gros.toUpper();
    return {
        QStringLiteral("CREATE TABLE %1 (\n"
                       "  SIGLA1 STRINGA25 NOT NULL,\n"
                       "  SIGLA2 STRINGA25 NOT NULL,\n"
                       "  SIGLA3 STRINGA25 NOT NULL,\n"
                       "  RAGSOC STRINGA50,\n"
                       "  ICO IMMAGINE,\n"
                       "  ATTIVA SI_NO_STR,\n"
                       "  ULTAGG DATAD_STD,\n"
                       "  ULTDATADISP DATAD_STD,\n"
                       "  QUANDO DATAD_STD)").arg(t),
        QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT PK_%1 PRIMARY KEY (SIGLA1,SIGLA2,SIGLA3)").arg(t),
        QStringLiteral("CREATE trigger %1_biu0 for %1\n"
                       "active before insert or update position 0\n"
                       "AS\n"
                       "begin\n"
                       "  if (NEW.ATTIVA is NULL) then NEW.ATTIVA='N';\n"
                       "  if (NEW.ULTAGG is null) then NEW.ULTAGG='2000-01-01';\n"
                       "  if (NEW.ULTDATADISP is null) then NEW.ULTDATADISP='2000-01-01';\n"
                       "  if (NEW.QUANDO is null) then NEW.QUANDO=cast('today' as date);\n"
                       "end").arg(t),
    };
}

// Returns four statements: the discount table, its key on (CODFOR, CODSCO), its trigger, and the
// view ELENCOSCONTI. The trigger turns NULL SC1..SC5 into 0 and then always recomputes SCACC from
// them through ACCORPA8S, so any SCACC a client writes is overwritten. It sets DATAULT to the
// current date on every insert and update. The view reads AZIENDE with the same code, so it can
// only be made once that table exists.
QStringList IstruzioniScontiGrossista(const QString& gros) {
    // The view statement uses g three times (its own name and both tables), while the other
    // statements use t.
    const QString g = gros.toUpper();
    const QString t = QStringLiteral("TABSCO") + g;
    return {
        QStringLiteral("CREATE TABLE %1 (\n"
                       "  CODFOR STRINGA25 NOT NULL,\n"
                       "  CODSCO STRINGA25 NOT NULL,\n"
                       "  LIS STRINGA25,\n"
                       "  CODCLI STRINGA25,\n"
                       "  DESCSCO STRINGA50,\n"
                       "  SC1 PERC, SC2 PERC, SC3 PERC, SC4 PERC, SC5 PERC,\n"
                       "  SCACC PERC,\n"
                       "  TIPO INTERO_STD,\n"
                       "  PREZZO NUMERO,\n"
                       "  MOLT INTERO_STD,\n"
                       "  DATAULT DATAD_STD)").arg(t),
        QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT PK_%1 PRIMARY KEY (CODFOR,CODSCO)").arg(t),
        QStringLiteral("CREATE trigger %1_biu0 for %1\n"
                       "active before insert or update position 0\n"
                       "AS\n"
                       "declare variable acc PERC;\n"
                       "begin\n"
                       "  if (NEW.SC1 is null) then NEW.SC1 = 0;\n"
                       "  if (NEW.SC2 is null) then NEW.SC2 = 0;\n"
                       "  if (NEW.SC3 is null) then NEW.SC3 = 0;\n"
                       "  if (NEW.SC4 is null) then NEW.SC4 = 0;\n"
                       "  if (NEW.SC5 is null) then NEW.SC5 = 0;\n"
                       "  execute procedure ACCORPA8S(NEW.SC1, NEW.SC2, NEW.SC3, NEW.SC4, NEW.SC5, 0, 0, 0) returning_values :acc;\n"
                       "  NEW.SCACC = acc;\n"
                       "  if (NEW.PREZZO is null) then NEW.PREZZO = 0;\n"
                       "  if (NEW.MOLT is null) then NEW.MOLT = 1;\n"
                       "  if (NEW.TIPO is null) then NEW.TIPO = 0;\n"
                       "  NEW.DATAULT = current_date;\n"
                       "end").arg(t),
        QStringLiteral("CREATE VIEW ELENCOSCONTI%1 as\n"
                       "Select distinct AZ.RAGSOC, SCO.DESCSCO, SCO.SC1, SCO.SC2, SCO.SC3, SCO.SC4, SCO.SC5,\n"
                       "  SCO.SCACC, SCO.CODFOR, SCO.CODSCO\n"
                       "from TABSCO%1 SCO left join AZIENDE%1 AZ on AZ.SIGLA3 = SCO.CODFOR\n"
                       "where SCO.CODSCO <> 'SYS'").arg(g),
    };
}

namespace {
// True when the tables or views, the key and the trigger that the statements make are all in
// the database already: then every statement would fail, and none is run (a start saves them).
bool tuttiPresenti(kv::SqlDatabase& db, const QStringList& relazioni, const QString& chiave, const QString& trigger) {
    // Builds one named parameter per relation (:R0, :R1, …) so that the names are bound as values
    // rather than spliced into the SQL text.
    QStringList segnaposto;
    for (int i = 0; i < relazioni.size(); ++i) segnaposto << QStringLiteral(":R%1").arg(i);
    // rdb$database has a single row, so the three counts come back as one sum. For the discount
    // tables that sum is 2 relations + key + trigger = 4.
    kv::SqlQuery q(db, QStringLiteral("select (select count(*) from rdb$relations where rdb$relation_name in (%1))"
                                      " + (select count(*) from rdb$relation_constraints where rdb$constraint_name = :K)"
                                      " + (select count(*) from rdb$triggers where rdb$trigger_name = :T)"
                                      " from rdb$database")
                           .arg(segnaposto.join(QStringLiteral(", "))));
    for (int i = 0; i < relazioni.size(); ++i) q.bindValue(QStringLiteral("R%1").arg(i), relazioni.at(i));
    q.bindValue(QStringLiteral("K"), chiave);
    q.bindValue(QStringLiteral("T"), trigger);
    // A failed open or an empty result counts as "not all present", so the statements are then
    // run.
    return q.open() && !q.eof() && q.value(0).toInt() == relazioni.size() + 2;
}

// Returns true even when every statement fails; it returns false only for a name that is too long
// or invalid, or a closed connection.
bool esegui(kv::SqlDatabase& db, const QString& gros, const QStringList& istruzioni, const QStringList& relazioni,
            const QString& tabella) {
    // ELENCOSCONTI + code is the longest name formed from the edition code.
    if (!NomeTabellaValido(QStringLiteral("ELENCOSCONTI") + gros) || !db.isOpen()) return false;
    // The unquoted trigger name "<table>_biu0" is stored upper-cased by the catalogue, so it is
    // looked up as <table>_BIU0. The key name is PK_ followed by the table name, as the ALTER
    // TABLE statement builds it.
    if (tuttiPresenti(db, relazioni, QStringLiteral("PK_") + tabella, tabella + QStringLiteral("_BIU0"))) return true;
    // Every statement is tried even after an earlier one fails. For example, when the table exists
    // but its trigger does not, CREATE TABLE fails and the trigger is still made.
    for (const QString& st : istruzioni) db.exec(st); // each failure ignored
    return true;
}
} // namespace

// The table name is both the only relation to look for and the base of the key and trigger names.
bool CreaTabellaAziendeGrossista(kv::SqlDatabase& db, const QString& gros) {
    const QString t = QStringLiteral("AZIENDE") + gros.toUpper();
    return esegui(db, gros, IstruzioniAziendeGrossista(gros), {t}, t);
}

// The view's name is checked along with the table, so the presence test needs a count of four.
bool CreaTabellaScontiGrossista(kv::SqlDatabase& db, const QString& gros) {
    const QString t = QStringLiteral("TABSCO") + gros.toUpper();
    return esegui(db, gros, IstruzioniScontiGrossista(gros), {t, QStringLiteral("ELENCOSCONTI") + gros.toUpper()}, t);
}

} // namespace kelvara
