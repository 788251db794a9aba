#pragma once
// The discount-sheet exchange text through which the host copies sheets in and out: rows
// closed by "|" (the last one too), each of 26 fields followed by ";"; percentages written as
// integers, the value times 100.
//
//   BASE;LISTINI_METEL;QZX;;;;1000;500;0;0;0;1450;N;0;0;0;0;0;0;N;2000;0;0;0;0;2000;|
#include <QString>
#include <QVariant>
#include <array>
#include <vector>

// One row of SCHEDESCONTO as the exchange text carries it.
struct RigaTestoScheda {
    QString idScheda, listino, sigla, famsco, famstat, articolo;
    std::array<double, 6> sc{};   // SC1..SC5, SCACC
    QString substBase;
    std::array<double, 6> sce{};  // SCE1..SCE5, SCEACC
    QString substExtra;
    std::array<double, 6> ric{};  // RIC1..RIC5, RICACC

    // The 26 column values in the order of the exchange text and of the writer's statement.
    QVariantList valori() const;
    bool operator==(const RigaTestoScheda&) const = default;
};

// Column names of SCHEDESCONTO in the order of the 26 fields.
const std::array<const char*, 26>& ColonneTestoScheda();

// A percentage as the text carries it: times 100, rounded to the nearest integer with an
// exact half going to the even one (12.5 % -> "1250", 0.125 % -> "12").
QString PercentualeInTesto(double percentuale);
// A number field read back: a plain integer (optional sign, digits) divided by 100; anything
// else is 0.
double PercentualeDaTesto(const QString& campo);

// A text value as written: trimmed; ";" and "|", which the format cannot carry, become ",".
QString TestoPerCampo(const QString& valore);

QString ScriviRigaTestoScheda(const RigaTestoScheda& r);
// Reads every row of the text. Fields are trimmed and cut to their column widths; fields after
// the 26th are ignored; a row with fewer fields gives the missing ones empty values; a row
// that is empty after trimming is skipped.
std::vector<RigaTestoScheda> LeggiTestoSchedaSconti(const QString& testo);

namespace kv { class DataSet; class SqlDatabase; }

// Fills `r` from the current row of a data set with the columns of SCHEDESCONTO (NULL texts
// empty, NULL numbers 0).
void LeggiRigaTestoScheda(const kv::DataSet& d, RigaTestoScheda& r);

// Every row of a sheet as exchange text (empty when it has none), in ID order. A database
// error is thrown as std::runtime_error.
QString EsportaSchedaSconti(kv::SqlDatabase& db, const QString& scheda);
// Writes the rows of an exchange text into SCHEDESCONTO: a row whose six keys equal a stored
// row's updates it, any other is inserted; rows not mentioned stay. Empty keys are stored as
// empty texts. The whole text is one transaction written in batches of 1000 rows: "OK" when
// written, "NO" (and the table as it was) when the text is blank, a sheet name cannot become
// field names (letters, digits and "_", not beginning with a digit: "MY-SHEET" is refused) or
// any batch fails.
QString InserisciSchedaSconti(kv::SqlDatabase& db, const QString& testo);
// Deletes every row of a sheet; false when the statement fails or the name is "DEFAULT"
// (the default rows of every group).
bool EliminaSchedaSconti(kv::SqlDatabase& db, const QString& scheda);
