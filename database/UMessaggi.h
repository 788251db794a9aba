#pragma once
// The maker's messages for the users: a workbook "ELEMESS.xls" on the maker's server
// (Messaggi_Ver2), one message per row after the header. CiSonoMessaggi downloads it once per
// run and keeps, in the module's memory table TMemMessaggi, the messages addressed to this
// installation, valid today and (in display mode 2) newer than the last one shown, whose number
// is kept in the one-row table MESSAGGI (ULTIMO).
//
// Columns of the workbook: 1 number, 2 recipients ("*" or "|C1|C2|"), 3 type, 4 message (text
// or address, at most 250 characters kept), 5 optional (1), 6 display mode (2: only newer than
// the last shown), 7 first and 8 last day of validity (day numbers; an empty cell is day 0).
#include "platform/data/MemTable.h"
#include "platform/data/SqlDatabase.h"

#include <QString>

class TDMQuillon;

// One row of the workbook as read.
struct RigaMessaggio {
    int id = 0;
    QString destinatari;
    int tipo = 0;
    QString messaggio;
    int facoltativo = 0;
    int modo = 0;
    double dal = 0; // day numbers from 1899-12-30
    double al = 0;
};

// Whether a row is taken: addressed to the customer code ("*", or "|" + code + "|" inside the
// recipients), valid on the day (or expired ones wanted), and in mode 2 newer than ultimo.
bool MessaggioDaPrendere(const RigaMessaggio& r, const QString& codiceCliente, int ultimo, double oggi,
                         bool visualizza_scaduti);

// The module's message table (ID, TIPOMESS, MESSAGGIO, FACOLTATIVO), made closed at the first call
// and freed with the module.
kv::MemTable& TMemMessaggi(TDMQuillon& dm);

// Fills TMemMessaggi once per run: obbligatori gets the messages taken (optional ones included),
// facoltativi the optional ones among them. A later call answers 0 and 0 without downloading;
// without the workbook (no connection, a failed download, a damaged file) both are 0. Inside
// the host library nothing is done and the outputs stay as they are.
void CiSonoMessaggi(TDMQuillon& dm, int& obbligatori, int& facoltativi, bool visualizza_scaduti);

// ULTIMO of the first row of MESSAGGI; 0 when the table has no row (or cannot be read).
int UltimoMessaggio(kv::SqlDatabase& db);
// Sets ULTIMO of the first row of MESSAGGI, adding the row when the table is empty. False, with
// the error text, when the table could not be written.
bool ScriviUltimoMessaggio(kv::SqlDatabase& db, int ultimo, QString* errore = nullptr);
