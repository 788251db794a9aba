/*
 * Writes a memory table into a database table in batches, copies one record into a table by its
 * key, and clears a downloads folder. UploadTabella checks names, builds its statement with
 * IstruzioneUpload and drives a BatchWriter inside a transaction it owns unless one is already
 * open, moving a progress object through barra. SpostaRecordSuServer first reads the target rows
 * to learn the table's columns and to choose between update and insert. EliminaTemporanei deletes
 * only top-level files, after the keep-code check and the folder guard.
 */
#include "database/UBulkUpload.h"

#include "database/UTabelleListino.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/PathGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>
#include <algorithm>

namespace kelvara {

namespace {

// PB may be null. The property is set by name, so any QObject that has "value" and "maximum"
// works.
void barra(QObject* PB, const char* prop, int v) {
    if (PB) PB->setProperty(prop, v);
}

// A null bar reads as 0.
int valoreBarra(QObject* PB) { return PB ? PB->property("value").toInt() : 0; }

// An empty list passes, so an upload with no keys is allowed.
bool nomiValidi(const QStringList& nomi) {
    return std::all_of(nomi.begin(), nomi.end(), [](const QString& n) { return NomeTabellaValido(n); });
}

} // namespace

QString IstruzioneUpload(const QString& tabella, const QStringList& campi2, const QString& chiavi) {
    QStringList parametri;
    // Parameter names are the column names in upper case, for example "Prezzo" gives ":PREZZO",
    // while the column list keeps the given case.
    for (const QString& c : campi2) parametri << u':' + c.toUpper();
    QString sql = QStringLiteral("update or insert into ") + tabella + u' ' + u'(' + campi2.join(QStringLiteral(", ")) +
                  QStringLiteral(") values (") + parametri.join(QStringLiteral(", ")) + u')';
    // Blank keys leave out the MATCHING clause.
    if (!chiavi.trimmed().isEmpty()) sql += QStringLiteral(" matching ") + chiavi;
    return sql;
}

EsitoUpload UploadTabella(kv::SqlDatabase& db, kv::MemTable& T, const QString& Tabella_Srv, const QStringList& campi1,
                          const QStringList& campi2, const QString& chiavi, bool empty_precedente, QObject* PB) {
    EsitoUpload esito;
    if (!T.isOpen() || T.isEmpty()) return esito;
    // Names reach the statement text: table, columns and keys pass the guard first.
    QString chiaviNude = chiavi.trimmed();
    if (chiaviNude.startsWith(u'(') && chiaviNude.endsWith(u')')) chiaviNude = chiaviNude.mid(1, chiaviNude.size() - 2);
    QStringList nomiChiavi;
    for (const QString& k : chiaviNude.split(u',', Qt::SkipEmptyParts)) nomiChiavi << k.trimmed();
    // Each failed check returns with eseguito false, before the database or T is touched.
    if (!NomeTabellaValido(Tabella_Srv) || campi1.size() != campi2.size() || campi2.isEmpty() || !nomiValidi(campi2) ||
        !nomiValidi(nomiChiavi))
        return esito;
    std::vector<int> indici;
    // A source field that yields a negative index here is sent as null for its column.
    for (const QString& c : campi1) indici.push_back(T.fieldIndex(c));

    const QString tabella = Tabella_Srv.toUpper();
    const QString sql =
        IstruzioneUpload(tabella, campi2, nomiChiavi.isEmpty() ? QString() : u'(' + nomiChiavi.join(QStringLiteral(", ")) + u')');
    const int righe = T.recordCount();
    // This gives about 100 batches: 250 rows give blocks of 2, 99 rows give 1, and 10000 rows give
    // 100.
    esito.dimensioneBlocco = std::max(1, righe / 100);

    T.disableControls();
    barra(PB, "value", 0);
    barra(PB, "maximum", 100);
    kv::pumpEvents(true);

    // The upload commits or rolls back only a transaction it opened; an outer one is left to the
    // caller.
    const bool propria = !db.inTransaction();
    // If the transaction cannot start, controls are restored and the result keeps eseguito false.
    if (propria && !db.transaction()) {
        T.enableControls();
        return esito;
    }
    bool ok = true;
    // The delete runs inside the same transaction, so a later failure also brings back the deleted
    // rows.
    if (empty_precedente) ok = db.exec(QStringLiteral("Delete from ") + tabella);
    kv::BatchWriter w(db, sql);
    w.setTypesFromTable(tabella);
    w.setBlockSize(esito.dimensioneBlocco);
    w.setSkipFailedRows(true);
    if (ok) ok = w.begin();
    // eseguito turns true once the delete and the writer's start succeed, even if a later batch
    // fails.
    esito.eseguito = ok;
    int nelBlocco = 0;
    if (ok) {
        for (bool r = T.first(); r && !T.eof(); r = T.next()) {
            QVariantList valori;
            valori.reserve(int(indici.size()));
            // Values follow campi1 order, which lines up with the parameters of campi2.
            for (int i : indici) valori << (i >= 0 ? T.value(i) : QVariant());
            // A row refused for its own values is skipped inside; any other error stops the
            // writer, and the upload ends with the table as it was.
            if (!w.addRow(valori)) break;
            // Each full block advances the bar by one, capped at 100, before it is sent.
            if (++nelBlocco == esito.dimensioneBlocco) {
                barra(PB, "value", std::min(100, valoreBarra(PB) + 1));
                const bool inviato = w.flush();
                ++esito.esecuzioni;
                nelBlocco = 0;
                if (!inviato) break;
                kv::pumpEvents();
            }
        }
        // Leftover rows are sent unless the writer stopped. With 251 rows and blocks of 2, 125
        // full batches are followed by one batch of 1.
        if (nelBlocco > 0 && !w.stopped()) {
            w.flush();
            ++esito.esecuzioni;
        }
        // A finished upload shows a full bar, also when the batches were fewer than 100.
        barra(PB, "value", 100);
        ok = w.finish();
        if (!ok) esito.errore = w.lastError();
    } else {
        // The writer's error is preferred; if it has none, the database's error is used, for
        // example from a failed delete.
        esito.errore = w.lastError().isEmpty() ? db.lastError() : w.lastError();
    }
    esito.scartate = w.failed();
    if (propria) {
        // A failed commit also sets ok false, so scritte becomes 0 and confermato false.
        if (ok) ok = db.commit();
        else db.rollback();
        if (!ok && esito.errore.isEmpty()) esito.errore = db.lastError();
    }
    esito.scritte = ok ? w.written() : 0; // rolled back otherwise
    esito.confermato = ok;
    T.enableControls();
    return esito;
}

bool SpostaRecordSuServer(kv::SqlDatabase& db, const kv::DataSet& D, const QString& Tabella, const QString& CampoChiave) {
    try {
        // Both names pass the guard before they reach the SQL text; a record without the key field
        // fails at once.
        if (!NomeTabellaValido(Tabella) || !NomeTabellaValido(CampoChiave) || !D.isOpen() || !D.hasField(CampoChiave))
            return false;
        const QString tabella = Tabella.toUpper();
        kv::SqlQuery q(db, QStringLiteral("select * from ") + tabella + QStringLiteral(" where ") + CampoChiave.toUpper() +
                               QStringLiteral(" = :A"));
        q.bindValue(QStringLiteral("A"), D.value(CampoChiave));
        if (!q.open()) return false;
        const bool trovato = !q.eof();
        // The table's columns that the record also has.
        QStringList colonne;
        for (int i = 0; i < q.fieldCount(); ++i) {
            const QString n = q.field(i).name.toUpper();
            // Only columns that D also has and whose names pass the guard take part, in upper
            // case.
            if (D.hasField(n) && NomeTabellaValido(n)) colonne << n;
        }
        q.close();
        // With no column in common, nothing is written and the answer is false.
        if (colonne.isEmpty()) return false;
        QString sql;
        if (trovato) {
            // The first row found: the key's rows all take the record (they share the key value).
            QStringList set;
            for (const QString& c : colonne) set << c + QStringLiteral(" = :") + c;
            sql = QStringLiteral("update ") + tabella + QStringLiteral(" set ") + set.join(QStringLiteral(", ")) +
                  QStringLiteral(" where ") + CampoChiave.toUpper() + QStringLiteral(" = :KEY__");
        } else {
            QStringList p;
            for (const QString& c : colonne) p << u':' + c;
            sql = QStringLiteral("insert into ") + tabella + QStringLiteral(" (") + colonne.join(QStringLiteral(", ")) +
                  QStringLiteral(") values (") + p.join(QStringLiteral(", ")) + u')';
        }
        kv::SqlQuery e(db, sql);
        for (const QString& c : colonne) e.bindValue(c, D.value(c));
        // The key is bound again under its own parameter for the WHERE clause, apart from the SET
        // parameter of the same column.
        if (trovato) e.bindValue(QStringLiteral("KEY__"), D.value(CampoChiave));
        return e.exec();
    } catch (...) {
        return false;
    }
}

QString CodiceConservaDownload() { return qEnvironmentVariable("KELVARA_CODICE_CONSERVA_DOWNLOAD"); }

int EliminaTemporanei(const QString& cartellaDownload, const QString& amministrazione, const QString& codiceConserva) {
    // The code check comes first; an empty code never matches, as the header states.
    if (!codiceConserva.isEmpty() && amministrazione == codiceConserva) return 0;
    if (cartellaDownload.isEmpty()) return 0;
    QDir d(cartellaDownload);
    if (!d.exists()) return 0;
    // Emptying the folder of its files is emptying a folder: never one the program lives from,
    // however its path reaches it.
    if (!kv::folderRemovalRefusal(cartellaDownload).isEmpty()) return 0;
    int n = 0;
    // Hidden and system files are included, while subfolders and the dot entries are not listed.
    const QFileInfoList voci = d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : voci) {
        if (f.fileName().compare(QStringLiteral("impostazioni.txt"), Qt::CaseInsensitive) == 0) continue;
        // A symlink is removed as a link, even a broken one, which isFile alone would miss. Only
        // successful removals are counted.
        if ((f.isSymLink() || f.isFile()) && kv::removeFileGuarded(f.absoluteFilePath())) ++n;
    }
    return n;
}

} // namespace kelvara
