// The brand list ("MARCA.txt") and the list dates ("LISTINO.TXT") into AZIENDE<edition>.
#include "update/UListiniDaAggiornareBrenti_Import.h"

#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UTabelleListino.h"
#include "database/UTextStream.h"
#include "platform/data/BatchWriter.h"
#include "platform/sys/EventPump.h"

#include <QFileInfo>
#include <QSet>
#include <stdexcept>

namespace kelvara {

namespace {

// File size in bytes over the length of the first line; throws for an empty first line.
qint64 StimaRighe(const QString& nome) {
    // Divides the file's size by the length of its first line to estimate its line count: a
    // 12,000-byte file whose first line reads 120 characters counts as 100 lines. The estimate
    // only sizes the progress bar.
    TTextStream s(nome);
    const qint64 lunghezza = s.ReadLn().size();
    if (lunghezza == 0) throw std::runtime_error("prima riga vuota");
    return s.Size() / lunghezza;
}

// A blank code field is stored as "-" instead of an empty value.
QString oTrattino(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }

} // namespace

// Each step runs only if the one before it succeeded. If the folder setup or either download
// fails, both names become "ERR". After two successful downloads, each name is checked on its own,
// so one file can be "ERR" while the other is usable.
void TImportaBrenti::GetFilesAziendeBrenti(QString& nf1, QString& nf2) {
    const QString t1 = base_ + QStringLiteral("/marca.txt");
    const QString t2 = base_ + QStringLiteral("/LISTINO.txt");
    bool ok = dm_.SetBrentiFolders();
    if (ok) ok = download_.DoDownload(dm_.FAZIENDE1, t1, TargetMarchi, TDownload::pbBarra);
    if (ok) ok = download_.DoDownload(dm_.FAZIENDE2, t2, TargetMarchi, TDownload::pbBarra);
    if (ok) {
        nf1 = QFileInfo::exists(t1) ? t1 : QStringLiteral("ERR");
        nf2 = QFileInfo::exists(t2) ? t2 : QStringLiteral("ERR");
    } else {
        nf1 = nf2 = QStringLiteral("ERR");
    }
}

bool TImportaBrenti::ImportaAziendeBrenti(const QString& nf1, const QString& nf2) {
    const QString tabella = QStringLiteral("AZIENDE") + edizione();
    if (!NomeTabellaValido(tabella)) return false;
    qint64 pos = 0, massimo = 0;
    // Every progress step goes through here: it records the position and reports it with the
    // current maximum to BarraMarchi, when that hook is set.
    auto avanza = [&](qint64 p) {
        pos = p;
        if (BarraMarchi) BarraMarchi(pos, massimo);
    };
    bool propria = false;
    try {
        avanza(0);
        // Both files are measured before anything is deleted.
        massimo = 2 * StimaRighe(nf1) + 2 * StimaRighe(nf2);
        avanza(0);
        const QDate oggi = this->oggi();

        // The companies table is rebuilt in one transaction: a failure leaves it as it was.
        propria = !db_.inTransaction();
        if (propria && !db_.transaction()) throw std::runtime_error("transazione");
        if (!db_.exec(QStringLiteral("Delete from ") + tabella)) throw std::runtime_error("delete");
        kv::pumpEvents();

        kv::BatchWriter w(db_, QStringLiteral("Update or Insert into ") + tabella +
                                   QStringLiteral(" (SIGLA1, SIGLA2, SIGLA3, RAGSOC, QUANDO) "
                                                  "values (:SIGLA1, :SIGLA2, :SIGLA3, :RAGSOC, :QUANDO)"));
        w.setTypesFromTable(tabella);
        w.setSkipFailedRows(true); // a line the database refuses is skipped
        if (!w.begin()) throw std::runtime_error("scrittura");
        {
            TTextStream s(nf1);
            while (!s.Eof()) {
                // Fields of the upper-cased line: SIGLA1 at 16-17, SIGLA2 at 18-20, RAGSOC at
                // 21-70, SIGLA3 at 71-76.
                const QString riga = s.ReadLn().toUpper();
                // Any error but a refused line stops the writer: the table stays as it was.
                if (!w.addRow({oTrattino(CampoRiga(riga, 16, 2).trimmed()), oTrattino(CampoRiga(riga, 18, 3).trimmed()),
                               oTrattino(CampoRiga(riga, 71, 6).trimmed()), CampoRiga(riga, 21, 50).trimmed(), oggi}))
                    break;
                avanza(pos + 1);
                kv::pumpEvents();
            }
        }
        // The writer's error text goes into the exception, but the catch below only returns false.
        if (!w.finish()) throw std::runtime_error(w.lastError().toStdString());

        // The list dates: one row per line; the first line of a producer counts.
        TDateMarchiBrenti.close();
        TDateMarchiBrenti.open();
        QHash<QString, QDate> date;
        QStringList ordine;
        {
            TTextStream s(nf2);
            while (!s.Eof()) {
                const QString riga = s.ReadLn();
                const QString sigla = CampoRiga(riga, 1, 6).toUpper().trimmed();
                bool ok = false;
                int anno = CampoRiga(riga, 7, 4).trimmed().toInt(&ok);
                // Any unreadable part takes a default: year 2000, month 1, day 1.
                if (!ok) anno = 2000;
                int mese = CampoRiga(riga, 11, 2).trimmed().toInt(&ok);
                if (!ok) mese = 1;
                int giorno = CampoRiga(riga, 13, 2).trimmed().toInt(&ok);
                if (!ok) giorno = 1;
                QDate d = ComponiData(giorno, mese, anno, &ok);
                // A combination that is not a real date falls back to 1 January 2000. For example,
                // month "13" or day "31" in month "02" gives that date.
                if (!ok || !d.isValid()) d = QDate(2000, 1, 1);
                TDateMarchiBrenti.append();
                TDateMarchiBrenti.setValue(QStringLiteral("SIGLA"), sigla);
                TDateMarchiBrenti.setValue(QStringLiteral("DATAAGG"), d);
                TDateMarchiBrenti.post();
                // Every line gets a row in TDateMarchiBrenti, but only a producer's first line
                // sets the date written to the table. The list keeps the producers in the order
                // they first appear.
                if (!date.contains(sigla)) {
                    date.insert(sigla, d);
                    ordine << sigla;
                }
                avanza(pos + 1);
                kv::pumpEvents();
            }
        }

        // Every company of a producer takes the producer's date.
        kv::BatchWriter u(db_, QStringLiteral("update ") + tabella +
                                   QStringLiteral(" set ULTDATADISP = :ULTDATADISP where SIGLA3 = :SIGLA3"));
        u.setTypesFromTable(tabella);
        if (!u.begin()) throw std::runtime_error("scrittura date");
        // Each update sets ULTDATADISP on every company row whose SIGLA3 is that producer. A
        // producer with no company row changes nothing.
        for (const QString& sigla : ordine) {
            u.addRow({date.value(sigla), sigla});
            avanza(pos + 1);
        }
        if (!u.finish()) throw std::runtime_error(u.lastError().toStdString());
        if (propria && !db_.commit()) {
            // Clearing the flag before throwing means the catch does not roll back after a failed
            // commit.
            propria = false;
            throw std::runtime_error("commit");
        }
        // Sets the bar to its maximum, whatever the estimate left it at.
        avanza(massimo);
        kv::pumpEvents();
        return true;
    } catch (...) {
        // Only a transaction opened by this call is rolled back.
        if (propria && db_.inTransaction()) db_.rollback();
        return false;
    }
}

} // namespace kelvara
