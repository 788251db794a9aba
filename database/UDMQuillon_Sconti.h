#pragma once
// The discount-sheet engine without the database: choosing the row of a sheet that applies to
// an article, the prices a sheet gives in the selection (2 decimals at every step) and in the
// exports (5 decimals) with the table of the exports' price fields, and the names of a sheet's
// fields.
#include "database/USchedeScontoTesto.h"
#include "platform/data/DataSet.h"

#include <QString>
#include <QStringList>
#include <vector>

// A stored row of a discount sheet.
struct RigaSchedaSconti : RigaTestoScheda {
    qint64 id = -1;
};

// The match keys of an article.
struct ChiaviArticolo {
    QString sigla, famsco, famstat, siglacodice;
};

// The rank of a sheet row for an article: 1 (the article itself) to 6 (nothing but blanks in
// common); 0 when the row does not apply (a non-empty key that differs from the article's).
int RangoRigaScheda(const RigaTestoScheda& riga, const ChiaviArticolo& articolo);
// The row of `righe` (one sheet, one group) that applies: the lowest rank, and among rows of
// equal rank the lowest ID. Null when none applies.
const RigaSchedaSconti* ScegliRigaScheda(const std::vector<RigaSchedaSconti>& righe, const ChiaviArticolo& articolo);

// The columns of a sheet row copied into a table as sheet fields (SCHEDESCONTO without ID and
// IDSCHEDA, with the three calculated prices), in field order: 30 names.
const QStringList& ColonneCampiScheda();
// The field of a sheet in a table: the sheet's name, "_", the column.
inline QString CampoScheda(const QString& scheda, const QString& colonna) { return scheda + QLatin1Char('_') + colonna; }
// Sheet names that may become field names: ASCII letters, digits and "_", not beginning with a
// digit, at most 25 characters.
bool NomeSchedaUsabileInCampi(const QString& nome);
// The sheet-name rule of the sheets window and the rule editor: as above and not beginning
// with "__" (those belong to the sheets made on the fly).
bool NomeSchedaValido(const QString& nome);

// Prices of a sheet for a selected article (each step rounded to 2 decimals, halves away from
// zero).
struct PrezziSchedaSelezione {
    double newBase = 0, newNettissimo = 0, newRicaricato = 0;
};
struct ValoriSchedaSelezione {
    QString substBase, substExtra;
    double scacc = 0, sceacc = 0, ric1 = 0, ric2 = 0, ric3 = 0;
};
PrezziSchedaSelezione CalcolaPrezziSelezione(double przPubblico, double przNettoBase, double sceaccArticolo,
                                             const ValoriSchedaSelezione& scheda);

// Prices of an article exported through a sheet (5 decimals).
struct ArticoloExport {
    double przPubblico = 0, przNettoBase = 0, przNettissimo = 0;
    double sc[5] = {}, scacc = 0, sce[5] = {}, sceacc = 0;
};
struct PrezziExport {
    QString scheda;
    double przPubblico = 0;
    double sBaseLis[5] = {}, sBaseLisAcc = 0, sSc[5] = {}, sBaseAcc = 0;
    QString substBase = QStringLiteral("N");
    double przNettoBase = 0;
    double sExtraLis[5] = {}, sExtraLisAcc = 0, sSce[5] = {}, sExtraAcc = 0;
    QString substExtra = QStringLiteral("N");
    double przNettissimo = 0;
    double ric[5] = {}, ricAcc = 0;
    double prezzoVendita = 0;
    double ricarico = 0;
};
// `riga` null: the article's own values (no sheet, or no row of the sheet applies).
PrezziExport CalcolaPrezziExport(const ArticoloExport& articolo, const RigaSchedaSconti* riga);

// The price fields of the export, in order: SCHEDA, PRZPUBBLICO, S_BASELIS1..5, S_BASELISACC,
// S_SC1..5, S_BASEACC, SUBST_BASE, PRZNETTOBASE, S_EXTRALIS1..5, S_EXTRALISACC, S_SCE1..5,
// S_EXTRAACC, SUBST_EXTRA, PRZNETTISSIMO, RIC_1..5, RIC_ACC, PREZZOVENDITA, RICARICO.
const std::vector<kv::FieldDef>& CampiPrezziExport();
// The value of a price field (by name, upper case); a null QVariant for any other name.
QVariant ValorePrezzoExport(const PrezziExport& p, const QString& nome);
