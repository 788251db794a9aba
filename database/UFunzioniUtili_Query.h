#pragma once
// Query and memory-table helpers of UFunzioniUtili: creating and running queries on a
// connection, reading one value, copying records field by field between datasets, filling
// memory tables and string lists from queries, and running SQL over memory tables (the table
// seen as "DATASET", parameters P0, P1...). Each one catches every error inside and answers
// false (or nothing); none shows a message.
//
// Values always travel as bound parameters (":NAME" in database statements, ":P0"... or "?" over
// memory tables), never spliced into the text.
#include "platform/data/DataSet.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlDatabase.h"
#include "platform/data/SqlQuery.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

// Values bound by name to a database statement (names without the colon).
using ValoriSQL = std::vector<std::pair<QString, QVariant>>;

// Creates a query on the connection with the SQL text set (not opened). With an owner the
// query is freed together with it, unless LiberaQuery freed it before. The refresh flag is kept
// for the callers' sake: our queries re-read nothing after a post in either case.
bool CreaQuery(kv::SqlQuery*& query, const QString& sql, kv::SqlDatabase& connessione, QObject* owner = nullptr,
               bool refreshDopoPost = false);
// Closes and frees a query made by CreaQuery and clears the pointer; false for no query.
bool LiberaQuery(kv::SqlQuery*& query);

// Runs one statement. With its own transaction it is committed at once; a statement or a
// commit that fails rolls it back and answers false. When the connection is already inside a
// transaction the statement runs in that one and is left to its owner to commit.
bool EseguiSQL(const QString& sql, kv::SqlDatabase& connessione, QObject* owner = nullptr,
               bool transazionePropria = true, const ValoriSQL& valori = {});

// Opens the query and gives its record count and the named field of its first row (null when
// there is no row). False on an error or when the result has no such field.
bool LeggiValoreSQL(const QString& sql, kv::SqlDatabase& connessione, const QString& campo, QObject* owner,
                    QVariant& valore, int& righe, const ValoriSQL& valori = {});

// Copies one field of the source's current record into the target's record being edited: only
// data fields, names beginning "OLD" or "LOOK" only with their flag, only when the source has a
// field of the same name; a value the field cannot take leaves it unchanged.
void CopiaCampo(kv::MemTable& target, const kv::DataSet& source, int campoTarget, bool copiaOld, bool copiaLook);

// Copies the source's current record into the target: the target is opened when closed and a
// row appended unless one is being edited or inserted; NRIGA is set when riga is not 0; posted
// when asked; the source's row deleted when asked (a memory table only; errors ignored).
// False when opening, appending or posting fails.
bool CopiaRecord(kv::MemTable& target, kv::DataSet& source, bool cancellaSorgente = false, int riga = 0,
                 bool posta = true, bool copiaLook = false, bool copiaOld = false);

// How CaricaQueryInMemTable loads.
struct OpzioniCaricaQuery {
    // A progress bar of the caller (properties "maximum" and "value", as a QProgressBar has).
    QObject* barraEsterna = nullptr;
    // Shown through the property "text" of controlloDidascalia (a label), when both are given.
    QString didascalia;
    QObject* controlloDidascalia = nullptr;
    bool senzaGauge = false;          // no progress window
    QObject* owner = nullptr;         // owner of the query
    bool tornaAlPrimoNuovo = false;   // the first appended row becomes current at the end
    bool vaiUltimo = false;
    bool vaiPrimo = false;
    bool creaStruttura = false;       // the target takes the query's fields
    bool svuotaPrima = false;         // the target is emptied first
};

// Loads every row of a query into a memory table (fields beginning "LOOK" skipped, those
// beginning "OLD" copied). Above 100 rows a progress window shows "Trasferimento in corso...".
// An error ends the loading: false when the statement could not run or its rows could not all
// be read (the table then holds the rows read before the error).
bool CaricaQueryInMemTable(const QString& sql, kv::SqlDatabase& connessione, kv::MemTable& target,
                           const OpzioniCaricaQuery& opzioni = {}, const ValoriSQL& valori = {});

// Copies every row of a dataset into a memory table (from its first row); with progress and more
// than 100 rows a progress window shows the caption. False when the source's rows could not all
// be read.
bool CopiaDataSetInMemTable(kv::MemTable& target, kv::DataSet& source, bool progresso = false,
                            const QString& didascalia = QStringLiteral("Trasferimento in corso..."),
                            bool copiaLook = false, bool copiaOld = false);

// Fills a list with the text of one column of a query, in query order. False on an error (the
// entries added so far stay).
bool CaricaListaDaQuery(const QString& sql, kv::SqlDatabase& connessione, QStringList& lista, QObject* owner,
                        const QString& campo, bool primoVuoto = false, bool svuotaPrima = true,
                        const ValoriSQL& valori = {});

// Runs SQL over the source (as "DATASET", parameters P0...) and copies the result into the
// emptied target by field name (fields beginning "OLD" and "LOOK" left alone). False on error.
bool FiltraMemTable(kv::MemTable& source, kv::MemTable& target, const QString& sql,
                    const QVariantList& parametri = {});

// Types of the values of EseguiTxQuery.
enum TipoParametroTx { TipoTesto = 1, TipoIntero = 3, TipoFloat = 6 };

// Runs SQL over a memory table ("DATASET") with the values bound to P0, P1... by their types (1
// text, 3 integer, 6 float at full precision; others as they are). With a field list, each
// name of it is replaced by the value of that field in the first result row (null without
// rows); a name the result lacks answers false. Without one the statement is executed. The
// events flag is accepted for the callers' sake: the table's row hooks never fire from SQL.
bool EseguiTxQuery(kv::MemTable& dataset, const QString& sql, const QVariantList& valori = {},
                   const QVariantList& tipi = {}, QVariantList* campi = nullptr, bool eventiDataset = false);
