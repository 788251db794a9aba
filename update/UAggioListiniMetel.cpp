/*
 * Imports one maker's Metel price list into that maker's partition table.
 * AggioListiniMetelNoThread downloads the archive and hands it to ImportaArchivio, which unpacks
 * it and finds the text member; leggiEScrivi then streams the article lines into the table through
 * a batch writer, and dataCatalogo dates the catalogue rows and deletes the two files. Every
 * failure goes through fallisce, which keeps only the first code and text and returns false.
 * ImportaArchivio sets marca_ before leggiEScrivi reads it, so the reading step depends on that
 * order.
 */
#include "update/UAggioListiniMetel.h"

#include "database/UTabelleListino.h"
#include "database/UTextStream.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/SqlQuery.h"
#include "platform/net/Zip.h"
#include "platform/sys/EventPump.h"
#include "update/UEsitoFile.h"
#include "update/UTracciatoMET.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <memory>

namespace kelvara {

namespace {

// A code names files and an address: letters and digits only (and "_" or "-" after the first).
bool siglaValida(const QString& marca) {
    // The pattern is compiled once. It rejects an empty code and any dot, slash or space, because
    // the code is pasted into file names and the download address. For example, "AB-1" passes,
    // while "-AB" and "A.B" fail.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*$"));
    return re.match(marca).hasMatch();
}

} // namespace

// The constructor strips every trailing separator, so the "/" that NomeArchivio adds gives exactly
// one. For example, "C:\tmp\\" becomes "C:\tmp". The size guard keeps a bare "/" as it is.
TAggioListiniMetel::TAggioListiniMetel(kv::SqlDatabase& db, TDownload& download, QString cartellaTemporanea,
                                       QString metelVer2)
    : db_(db), download_(download), cartella_(std::move(cartellaTemporanea)), metel_(std::move(metelVer2)) {
    while (cartella_.size() > 1 && (cartella_.endsWith(u'/') || cartella_.endsWith(u'\\'))) cartella_.chop(1);
    // An empty address stays empty. Any other address gets one trailing "/", so metel_ + code +
    // "ZIP.zip" lands inside the folder.
    if (!metel_.isEmpty() && !metel_.endsWith(u'/')) metel_ += u'/';
}

QString TAggioListiniMetel::NomeArchivio(const QString& marca) const {
    // With folder "/tmp" and code "ABC", this gives "/tmp/ABCaa.zip", which is not the server's
    // name "ABCZIP.zip".
    return cartella_ + u'/' + marca + QStringLiteral("aa.zip");
}

QString TAggioListiniMetel::NomeFileTesto(const QString& marca) const {
    return cartella_ + u'/' + marca + QStringLiteral("_MET.txt");
}

// Columns and parameters are built in the same RecordArticolo order, so each ":name" matches its
// column. Because of "matching (SIGLACODICE)", a re-import updates the articles it already holds
// instead of adding them again.
QString TAggioListiniMetel::IstruzioneScrittura(const QString& tabella) {
    QStringList colonne, parametri;
    for (const CampoArticolo& c : RecordArticolo) {
        colonne << QLatin1String(c.nome);
        parametri << u':' + QLatin1String(c.nome);
    }
    return QStringLiteral("update or insert into ") + tabella + QStringLiteral(" (") + colonne.join(QStringLiteral(", ")) +
           QStringLiteral(") values(") + parametri.join(QStringLiteral(", ")) + QStringLiteral(") matching (SIGLACODICE)");
}

// A later call leaves an earlier code and text untouched. The constant false return lets callers
// write "return fallisce(...)".
bool TAggioListiniMetel::fallisce(int codice, const QString& testo) {
    if (CodiceErrore == 0) {
        CodiceErrore = codice;
        Errore = testo;
    }
    return false;
}

void TAggioListiniMetel::cella(int percento) {
    // The clamp keeps the cell at 100 when the real line count exceeds Stima. Without a Target,
    // nothing is shown.
    if (Target) Target->setCellPercent(Record, Colonna, std::clamp(percento, 0, 100));
}

bool TAggioListiniMetel::AggioListiniMetelNoThread(const QString& marca) {
    // The reset is needed because fallisce records only while CodiceErrore is 0.
    CodiceErrore = 0;
    Errore.clear();
    if (!siglaValida(marca) || GetNomeTabella(QStringLiteral("LISTINI_METEL"), marca).isEmpty())
        return fallisce(301, QStringLiteral("Sigla \"%1\" senza tabella").arg(marca));
    const QString archivio = NomeArchivio(marca);
    // An interrupted download becomes 120 and any other download failure becomes 307; both carry
    // the downloader's text.
    if (!download_.DoDownload(metel_ + marca + QStringLiteral("ZIP.zip"), archivio, Target, TDownload::pbGriglia, {},
                              Record, Colonna))
        return download_.lastInterrupted() ? fallisce(120, download_.lastError()) : fallisce(307, download_.lastError());
    return ImportaArchivio(marca, archivio);
}

bool TAggioListiniMetel::ImportaArchivio(const QString& marca, const QString& archivio) {
    CodiceErrore = 0;
    Errore.clear();
    RigheLette = RigheScritte = RigheScartate = Stima = RigheAltroProduttore = 0;
    // This is the form that each line's SIGLA and the header's maker are compared with.
    marca_ = marca.trimmed().toUpper();
    // The code is checked again here because this entry point skips AggioListiniMetelNoThread.
    const QString tabella = siglaValida(marca) ? GetNomeTabella(QStringLiteral("LISTINI_METEL"), marca) : QString();
    if (tabella.isEmpty()) return fallisce(301, QStringLiteral("Sigla \"%1\" senza tabella").arg(marca));

    // The text file of the archive: the member named code + "_MET.txt" (letter case aside).
    QString errore;
    const QStringList membri = kv::zip::list(archivio, &errore);
    // An empty list without error text is not a failure here: no member matches, so it ends as 309
    // below.
    if (membri.isEmpty() && !errore.isEmpty()) return fallisce(308, errore);
    QString testo = NomeFileTesto(marca);
    const QString atteso = marca + QStringLiteral("_MET.txt");
    QString membro;
    // The match ignores letter case. If several members match, the last one wins.
    for (const QString& m : membri)
        if (m.compare(atteso, Qt::CaseInsensitive) == 0) membro = m;
    // A file left by an earlier run must not pass for this archive's.
    QFile::remove(testo);
    if (!membro.isEmpty()) {
        QFile::remove(cartella_ + u'/' + membro);
        testo = cartella_ + u'/' + membro;
    }
    if (!kv::zip::extractAll(archivio, cartella_, &errore)) return fallisce(308, errore);
    if (membro.isEmpty() || !QFileInfo(testo).isFile())
        return fallisce(309, QStringLiteral("\"%1\" non trovato nell'archivio").arg(atteso));

    if (!leggiEScrivi(tabella, testo)) {
        // When the cancel test is on as reading fails, the code becomes 120 and whatever text was
        // recorded is kept.
        if (Annullato && Annullato()) CodiceErrore = 120;
        return false;
    }
    // A cancel that arrives after a successful read skips the dating and the deletion of the
    // files.
    if (Annullato && Annullato()) {
        CodiceErrore = 120;
        Errore = QStringLiteral("Interrotto");
        return false;
    }
    return dataCatalogo(marca, archivio, testo);
}

bool TAggioListiniMetel::leggiEScrivi(const QString& tabella, const QString& testo) {
    // Estimate of the article lines: file size over the length of the first article line.
    try {
        // This first stream is closed when the try block ends; the writing pass opens a fresh one.
        TTextStream s(testo, TTextStream::FineRiga::Qualsiasi);
        // The header, when in the standard form, names the maker of the list.
        const QString produttore = ProduttoreIntestazioneMET(s.ReadLn());
        // A header not in the standard form yields an empty maker and passes this check.
        if (!produttore.isEmpty() && produttore != marca_)
            return fallisce(313, QStringLiteral("Il file contiene il listino di %1, non di %2").arg(produttore, marca_));
        qsizetype lunghezza = 0;
        // Blank lines are skipped until the first article line, whose length is the divisor. For
        // example, s.Size() of 3,000,000 and a length of 200 give Stima 15000.
        while (!s.Eof() && lunghezza == 0) {
            const QString r = s.ReadLn();
            if (!RigaMETVuota(r)) lunghezza = r.size();
        }
        // A file that holds only a header and blank lines ends here.
        if (lunghezza == 0) return fallisce(310, QStringLiteral("Nessun articolo nel file"));
        Stima = s.Size() / lunghezza;
    } catch (const std::exception& e) {
        return fallisce(310, QString::fromUtf8(e.what()));
    }
    std::unique_ptr<TTextStream> s;
    try {
        s = std::make_unique<TTextStream>(testo, TTextStream::FineRiga::Qualsiasi);
        // Skipping the header means RigheLette counts only the lines after it.
        s->ReadLn(); // header, not read
    } catch (const std::exception& e) {
        return fallisce(310, QString::fromUtf8(e.what()));
    }

    kv::BatchWriter w(db_, IstruzioneScrittura(tabella));
    w.setTypesFromTable(tabella);
    w.setBlockSize(DimensioneArray);
    // A row refused for its own values is counted in failed() instead of stopping the import.
    w.setSkipFailedRows(true);
    const QDate oggi = Oggi.isValid() ? Oggi : QDate::currentDate();
    // The whole file goes in one transaction, in arrays of DimensioneArray rows: a row refused
    // for its own values is skipped, any other error (a full disk, a lost connection) ends the
    // import with the code's earlier rows and dates as they were.
    bool ok = w.begin();
    // When begin fails, ok is false, so the loop never runs and abort below still runs.
    if (!ok) fallisce(312, QStringLiteral("Scrittura delle righe non riuscita: ") + w.lastError());
    cella(0);
    qint64 t = 0;
    bool annullato = false;
    const int colonnaSigla = IndiceCampoArticolo(QStringLiteral("SIGLA"));
    TEsitoFile esito(marca_ + QStringLiteral("_MET.txt"), GenereRiga::Produttore, marca_);
    while (ok && !s->Eof()) {
        // Cancel is polled before each line is read.
        if (Annullato && Annullato()) {
            annullato = true;
            break;
        }
        const QString riga = s->ReadLn();
        // Blank lines are counted too.
        ++RigheLette;
        if (!RigaMETVuota(riga)) {
            QVariantList articolo = LeggiRigaMET(riga, oggi);
            // Only the code's own articles belong in its partition.
            if (articolo.at(colonnaSigla).toString().trimmed().toUpper() != marca_) {
                ++RigheAltroProduttore;
                esito.Riga(false);
                // The event pump runs here as well, because continue skips the pump at the end of
                // the loop.
                kv::pumpEvents();
                continue;
            }
            esito.Riga();
            // A false return means an error other than a refused row, which ends the whole import.
            if (!w.addRow(articolo)) {
                ok = fallisce(312, QStringLiteral("Scrittura delle righe non riuscita: ") + w.lastError());
                break;
            }
            ++t;
            // For example, t = 3000 with Stima 15000 shows 20 percent. The cell is updated only
            // every PassoAvanzamento written rows, and only when Stima is above 0.
            if (t % PassoAvanzamento == 0 && Stima > 0) cella(int(std::lround(double(t) * 100.0 / double(Stima))));
        }
        kv::pumpEvents();
    }
    // The last cancel test catches a cancel after the final line. ok stays true, so finish still
    // commits the arrays already sent, and the function then returns 120.
    if (ok && (annullato || (Annullato && Annullato()))) {
        // Rows queued but not yet written are not written; the arrays already written stay.
        w.discardQueued();
        annullato = true;
    }
    // A file with no article of the code replaces nothing.
    if (ok && !annullato && !esito.Sostituisce()) ok = fallisce(313, esito.Messaggio());
    if (ok && !w.finish()) ok = fallisce(312, QStringLiteral("Scrittura delle righe non riuscita: ") + w.lastError());
    // abort rolls the transaction back, which is why RigheScritte is 0 on failure.
    if (!ok) w.abort();
    RigheScritte = ok ? w.written() : 0; // rolled back otherwise
    RigheScartate = w.failed();
    kv::pumpEvents(true);
    s.reset();
    cella(0);
    // Counters and the cell are already reset before the cancel is reported.
    if (annullato) return fallisce(120, QStringLiteral("Interrotto"));
    return ok;
}

bool TAggioListiniMetel::dataCatalogo(const QString& marca, const QString& archivio, const QString& testo) {
    const QDate oggi = Oggi.isValid() ? Oggi : QDate::currentDate();
    // Both dates change in one transaction, so either both are written or neither is.
    if (!db_.transaction()) return fallisce(311, db_.lastError());
    kv::SqlQuery e(db_, QStringLiteral(
        "update ELENCOLIS set ULTIMOAGGIORNAMENTO=:D where SIGLA=:S and GRUPPO='LISTINI_METEL'"));
    e.bindValue(QStringLiteral("D"), oggi);
    e.bindValue(QStringLiteral("S"), marca);
    kv::SqlQuery a(db_, QStringLiteral("update AZIENDEMETEL set DATAULTDWL=:D where SIGLA=:S"));
    a.bindValue(QStringLiteral("D"), oggi);
    a.bindValue(QStringLiteral("S"), marca);
    if (!e.exec()) {
        db_.rollback();
        return fallisce(311, e.lastError());
    }
    if (!a.exec()) {
        db_.rollback();
        return fallisce(311, a.lastError());
    }
    if (!db_.commit()) return fallisce(311, db_.lastError());
    // The files are deleted only after the commit, so a 311 from a deletion leaves the dates
    // already written. Files that do not exist are skipped.
    for (const QString& f : {archivio, testo})
        if (QFileInfo::exists(f) && !QFile::remove(f)) return fallisce(311, QStringLiteral("Impossibile eliminare ") + f);
    return true;
}

} // namespace kelvara
