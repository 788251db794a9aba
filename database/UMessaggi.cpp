/*
 * Reads the maker's message workbook and keeps, in the module's memory table, the rows this
 * installation should show. CiSonoMessaggi gets the table through TMemMessaggi and the last shown
 * number through UltimoMessaggio. It downloads the workbook into the temporary folder, turns each
 * data row into a RigaMessaggio with leggiRiga, filters it with MessaggioDaPrendere and appends
 * the rows it keeps. An open table marks that this run has already done the work, so later calls
 * stop early. ScriviUltimoMessaggio stores the number that UltimoMessaggio reads back.
 */
#include "database/UMessaggi.h"

#include "database/UDMQuillon.h"
#include "database/UDownload.h"
#include "database/UFunzioniUtili_Query.h"
#include "platform/xls/XlsReader.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <cmath>

namespace {

const char* const kNomeTabella = "TMemMessaggi";
const char* const kFileMessaggi = "ELEMESS.xls";
// Used both to cut the message in leggiRiga and as the MESSAGGIO field width, so a kept text
// always fits the field.
constexpr int kLunghezzaMessaggio = 250;

// Today as a spreadsheet day number.
double oggiGiorno() {
    // 1899-12-30 is day 0 of the spreadsheet day count, so 1900-01-01 gives 2.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
}

// A cell that is not a number, not finite or beyond the int range reads as 0. Otherwise the value
// is rounded half away from zero: 3.6 gives 4 and -2.5 gives -3.
int intero(const kv::XlsReader& x, int row, int column) {
    bool ok = false;
    const double v = x.number(row, column, &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 2147483647.0) return 0;
    return static_cast<int>(std::llround(v));
}

// The day a date cell shows, in either date system.
double giorno(const kv::XlsReader& x, int row, int column) {
    bool ok = false;
    const double v = x.dayNumber(row, column, &ok);
    // An unreadable or non-finite cell counts as day 0.
    return ok && std::isfinite(v) ? v : 0.0;
}

RigaMessaggio leggiRiga(const kv::XlsReader& x, int row) {
    RigaMessaggio r;
    // Reader columns are zero-based, so columns 0..7 are the workbook's columns 1..8.
    r.id = intero(x, row, 0);
    r.destinatari = x.cellText(row, 1);
    r.tipo = intero(x, row, 2);
    r.messaggio = x.cellText(row, 3).left(kLunghezzaMessaggio);
    r.facoltativo = intero(x, row, 4);
    r.modo = intero(x, row, 5);
    r.dal = giorno(x, row, 6);
    r.al = giorno(x, row, 7);
    return r;
}

} // namespace

bool MessaggioDaPrendere(const RigaMessaggio& r, const QString& codiceCliente, int ultimo, double oggi,
                         bool visualizza_scaduti) {
    // The bars around the code make the match whole: with recipients "|A1|B2|", code "B2" matches
    // but code "B" does not.
    const bool perNoi = r.destinatari == QLatin1String("*") ||
                        r.destinatari.contains(QLatin1Char('|') + codiceCliente + QLatin1Char('|'));
    if (!perNoi) return false;
    // Both ends are inclusive. An empty last-day cell (day 0) makes a row expired on any current
    // day, so that row is taken only when expired rows are wanted.
    const bool valido = oggi >= r.dal && oggi <= r.al;
    if (!valido && !visualizza_scaduti) return false;
    // In mode 2, a row whose number is 5 is skipped when ultimo is 5 and taken when ultimo is 4.
    if (r.modo == 2 && r.id <= ultimo) return false;
    return true;
}

kv::MemTable& TMemMessaggi(TDMQuillon& dm) {
    // The table is found by object name among the module's direct children, so every call returns
    // the same table. It is created only once, with dm as its parent, and its fields are set only
    // then.
    auto* t = dm.findChild<kv::MemTable*>(QString::fromLatin1(kNomeTabella), Qt::FindDirectChildrenOnly);
    if (!t) {
        t = new kv::MemTable(QString::fromLatin1(kNomeTabella), &dm);
        t->setFields({kv::FieldDef::of(QStringLiteral("ID"), kv::FieldType::Integer),
                      kv::FieldDef::of(QStringLiteral("TIPOMESS"), kv::FieldType::Integer),
                      kv::FieldDef::str(QStringLiteral("MESSAGGIO"), kLunghezzaMessaggio),
                      kv::FieldDef::of(QStringLiteral("FACOLTATIVO"), kv::FieldType::Integer)});
    }
    return *t;
}

int UltimoMessaggio(kv::SqlDatabase& db) {
    QVariant v;
    int righe = 0;
    // A failed read and an empty table both give 0.
    if (!LeggiValoreSQL(QStringLiteral("Select ULTIMO from MESSAGGI"), db, QStringLiteral("ULTIMO"), nullptr, v, righe))
        return 0;
    return righe > 0 ? v.toInt() : 0;
}

bool ScriviUltimoMessaggio(kv::SqlDatabase& db, int ultimo, QString* errore) {
    QVariant n;
    int righe = 0;
    // Rows are counted first to choose between update and insert; the update rewrites ULTIMO in
    // every row.
    bool ok = LeggiValoreSQL(QStringLiteral("select count(*) as N from MESSAGGI"), db, QStringLiteral("N"), nullptr, n,
                             righe);
    if (ok) {
        const ValoriSQL valori{{QStringLiteral("ULTIMO"), ultimo}};
        ok = n.toInt() > 0 ? EseguiSQL(QStringLiteral("update MESSAGGI set ULTIMO = :ULTIMO"), db, nullptr, true, valori)
                           : EseguiSQL(QStringLiteral("insert into MESSAGGI (ULTIMO) values (:ULTIMO)"), db, nullptr,
                                       true, valori);
    }
    if (!ok && errore) {
        *errore = db.lastError().isEmpty() ? QStringLiteral("Impossibile aggiornare la tabella MESSAGGI.")
                                           : db.lastError();
    }
    return ok;
}

void CiSonoMessaggi(TDMQuillon& dm, int& obbligatori, int& facoltativi, bool visualizza_scaduti) {
    // This return comes before the outputs are zeroed, so inside the host library they keep the
    // caller's values.
    if (dm.Is_DLL == QLatin1String("SI")) return;
    obbligatori = 0;
    facoltativi = 0;
    kv::MemTable& t = TMemMessaggi(dm);
    // This check comes after the zeroing, so a second call in the same run answers 0 and 0.
    if (t.isOpen()) return; // read once per run

    t.open();
    t.emptyTable();
    // Without a connection ultimo is 0, so every mode-2 row with a positive number passes that
    // test.
    const int ultimo = dm.Connessione ? UltimoMessaggio(*dm.Connessione) : 0;

    if (!dm.CartellaTemporanea.isEmpty()) {
        QDir().mkpath(dm.CartellaTemporanea);
        const QString dest = QDir(dm.CartellaTemporanea).filePath(QString::fromLatin1(kFileMessaggi));
        // An earlier copy of the workbook is removed before the download.
        QFile::remove(dest);
        TDownload download;
        if (download.DoDownload(dm.Messaggi_Ver2 + QString::fromLatin1(kFileMessaggi), dest)) {
            kv::XlsReader x;
            // open returns an error text; an empty text means the workbook was opened.
            if (x.open(dest).isEmpty()) {
                const double oggi = oggiGiorno();
                // Row 0 is the header.
                for (int row = 1; row < x.rowCount(); ++row) {
                    const RigaMessaggio r = leggiRiga(x, row);
                    if (!MessaggioDaPrendere(r, dm.CodiceCliente, ultimo, oggi, visualizza_scaduti)) continue;
                    t.append();
                    t.setValue(QStringLiteral("ID"), r.id);
                    t.setValue(QStringLiteral("TIPOMESS"), r.tipo);
                    t.setValue(QStringLiteral("MESSAGGIO"), r.messaggio);
                    t.setValue(QStringLiteral("FACOLTATIVO"), r.facoltativo);
                    t.post();
                }
                x.close();
            }
        }
    }

    // Counts every kept row, optional ones included.
    obbligatori = t.recordCount();
    QVariantList campi{QStringLiteral("TOTRIGHE")};
    // The query runs over the memory table, which it names DATASET. When the query fails,
    // facoltativi stays 0.
    if (EseguiTxQuery(t, QStringLiteral("select count(ID) as TOTRIGHE from DATASET where FACOLTATIVO=1"), {}, {},
                      &campi))
        facoltativi = campi.value(0).toInt();
    // Leaves the cursor on the first message for the caller.
    t.first();
}
