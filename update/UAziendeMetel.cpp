/*
 * Downloads the manufacturer-list archive, unpacks it and merges its workbook into AZIENDEMETEL;
 * it also sorts names into initial-letter groups. ScaricaAziendeMetel builds the archive and
 * workbook paths from the temporary folder, downloads the archive, removes any earlier workbook
 * and extracts the new one. It calls AggiornaMarche only while its code is still 0. AggiornaMarche
 * maps header names to column indexes, then for each row reads the stored download date and
 * activation flag and writes them back in the same upsert, so the merge keeps both. Rows refused
 * for their own values are counted and skipped; any other database error rolls back the whole
 * transaction.
 */
#include "update/UAziendeMetel.h"

#include "platform/data/SqlQuery.h"
#include "platform/net/Zip.h"
#include "platform/xls/XlsReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace kelvara {

// Only the first character of the upper-cased, trimmed name decides: " bravo" becomes "BRAVO",
// whose 'B' lies in A..C.
QString GruppoIniziale(const QString& nome) {
    const QString t = nome.toUpper().trimmed();
    if (t.isEmpty()) return QStringLiteral("....");
    const char16_t c = t[0].unicode();
    if (c >= u'0' && c <= u'9') return QStringLiteral("0..9");
    static const struct { char16_t da, a; const char* gruppo; } gruppi[] = {
        {u'A', u'C', "A..C"}, {u'D', u'F', "D..F"}, {u'G', u'I', "G..I"}, {u'J', u'L', "J..L"}, {u'M', u'O', "M..O"},
        {u'P', u'R', "P..R"}, {u'S', u'U', "S..U"}, {u'V', u'Z', "V..Z"}};
    // The ranges are disjoint and checked in order. A character above 'Z', such as an upper-cased
    // accented letter, matches none and falls through to "....".
    for (const auto& g : gruppi)
        if (c >= g.da && c <= g.a) return QLatin1String(g.gruppo);
    return QStringLiteral("....");
}

namespace {

// The lower limit for the workbook's dates, and the value ULTAGG takes when its cell holds no
// date.
const QDate kData2000(2000, 1, 1);
// Written as DATAULTDWL when the stored download date is missing or earlier than kData2000.
const QDate kMaiScaricato(1999, 12, 31);

// Sets the text only when a target is given and always answers false, so callers can return its
// result directly.
bool errore(QString* out, const QString& testo) {
    if (out) *out = testo;
    return false;
}

} // namespace

// Zero or a negative count gives an empty text; 1 takes the singular form, and 3 gives "Aziende
// Metel: 3 righe scartate".
QString TestoRigheScartate(int scartate) {
    if (scartate <= 0) return {};
    return scartate == 1 ? QStringLiteral("Aziende Metel: 1 riga scartata")
                         : QStringLiteral("Aziende Metel: %1 righe scartate").arg(scartate);
}

bool AggiornaMarche(kv::SqlDatabase& db, const QString& fileXls, const QDate& oggiDato,
                    const AvanzamentoMarche& avanzamento, QString* err, int* scartate) {
    // An invalid date, the default, means the current date; it is written as DATAULTCTRL on every
    // merged row.
    const QDate oggi = oggiDato.isValid() ? oggiDato : QDate::currentDate();
    // A row the table cannot hold is skipped and counted; the merge goes on with the next.
    int saltate = 0;
    // Zeroed at once, so an early failure reports no skipped rows; the real count is stored only
    // after the commit.
    if (scartate) *scartate = 0;
    auto salta = [&](int r, const QString& sigla, const QString& motivo) {
        // Only the first skipped row's reason goes to *err, but the post-increment counts every
        // skip. r counts from 0 with the header at 0, so index 4 is reported as "Riga 5".
        if (saltate++ == 0 && err) *err = QStringLiteral("Riga %1 (%2): %3").arg(r + 1).arg(sigla, motivo);
    };
    kv::XlsReader x;
    const QString aperto = x.open(fileXls);
    // open answers an empty text on success and the reason otherwise.
    if (!aperto.isEmpty()) return errore(err, aperto);
    if (!x.selectSheet(0)) return errore(err, QStringLiteral("Il foglio di lavoro non ha fogli"));

    static const char* const nomi[] = {"SIGLA", "RAGSOC", "SITO", "SIGLAAZIENDA", "FLGSMF", "ULTAGG", "NLISTINO",
                                       "DECORRENZA", "DATAULTLIS", "DATAULTFST", "DATAULTFSC", "DATAULTBAR", "URL"};
    QHash<QString, int> col;
    // Each known header starts at -1 (absent); headers not in the list are ignored.
    for (const char* n : nomi) col.insert(QLatin1String(n), -1);
    for (int c = 0; c < x.columnCount(); ++c) {
        const QString h = x.cellText(0, c).trimmed().toUpper();
        if (col.contains(h)) col[h] = c; // the rightmost of equal headers counts
    }
    // Without SIGLA no row can be keyed. The check comes before the transaction starts, so there
    // is nothing to undo.
    if (col.value(QStringLiteral("SIGLA")) < 0) return errore(err, QStringLiteral("Colonna SIGLA mancante"));

    const int ultima = x.rowCount();
    // Row 0 is the header, so the loop reports positions from 1 up to rowCount.
    if (avanzamento) avanzamento(0, ultima);
    // A missing column or a blank cell gives the default: with no SITO column the row gets "n.d.".
    auto testo = [&](int r, const char* nome, const QString& predefinito) {
        const int c = col.value(QLatin1String(nome));
        const QString t = c < 0 ? QString() : x.cellText(r, c).trimmed();
        return t.isEmpty() ? predefinito : t;
    };
    // A missing column gives an invalid date, which the callers replace.
    auto data = [&](int r, const char* nome) {
        const int c = col.value(QLatin1String(nome));
        return c < 0 ? QDate() : x.date(r, c);
    };

    // Begun only after every workbook check. From here, each exit either rolls back or commits.
    if (!db.transaction()) return errore(err, db.lastError());
    kv::SqlQuery leggi(db, QStringLiteral("Select DATAULTDWL, ATTIVATA from AZIENDEMETEL where SIGLA=:A"));
    // "matching (SIGLA)" updates the row with that code or inserts a new one. Every column is
    // written each time, so DATAULTDWL and ATTIVATA must be fed back from the values leggi read.
    kv::SqlQuery scrivi(db, QStringLiteral(
        "update or insert into AZIENDEMETEL (SIGLA, RAGSOC, SITO, SIGLAAZIENDA, FLGSMF, ULTAGG, NLISTINO, DECORRENZA, "
        "DATAULTLIS, DATAULTFST, DATAULTFSC, DATAULTBAR, DATAULTCTRL, DATAULTDWL, ATTIVATA, URL) values (:SIGLA, "
        ":RAGSOC, :SITO, :SIGLAAZIENDA, :FLGSMF, :ULTAGG, :NLISTINO, :DECORRENZA, :DATAULTLIS, :DATAULTFST, "
        ":DATAULTFSC, :DATAULTBAR, :DATAULTCTRL, :DATAULTDWL, :ATTIVATA, :URL) matching (SIGLA)"));
    for (int r = 1; r < ultima; ++r) {
        if (avanzamento) avanzamento(r, ultima);
        // Trimmed and upper-cased, so " abc" and "ABC" hit the same row. A later workbook row with
        // the same code overwrites the values of the earlier one.
        const QString sigla = x.cellText(r, col.value(QStringLiteral("SIGLA"))).trimmed().toUpper();
        if (sigla.isEmpty()) continue;
        leggi.bindValue(QStringLiteral("A"), sigla);
        if (!leggi.open()) {
            // A code the table cannot hold cannot be looked for; any other error ends the list.
            if (!leggi.lastErrorAboutRow()) {
                db.rollback();
                return errore(err, leggi.lastError());
            }
            salta(r, sigla, leggi.lastError());
            continue;
        }
        QDate dwl;
        QVariant attivata;
        // A code not yet stored leaves dwl invalid and attivata null; below, they become
        // kMaiScaricato and 0.
        if (!leggi.eof()) {
            dwl = leggi.value(0).toDate();
            attivata = leggi.value(1);
        }
        // Closed before scrivi runs on the same database, and ready to be bound again for the next
        // row.
        leggi.close();

        bool fok = false;
        // Stays 1 when the column is missing or the cell is not a whole number. For example 2.5 or
        // a text keep 1, while 0 gives 0.
        int flgsmf = 1;
        if (const int c = col.value(QStringLiteral("FLGSMF")); c >= 0) {
            const double v = x.number(r, c, &fok);
            // The first test rejects fractions; the bound keeps the int conversion within int
            // range.
            if (fok && v == double(qint64(v)) && std::abs(v) < 2147483647.0) flgsmf = int(v);
        }
        QDate ultagg = data(r, "ULTAGG");
        // This date also stands in for every later date that is missing or earlier than 2000.
        if (!ultagg.isValid()) ultagg = kData2000;
        // A DECORRENZA of 1998-05-01, or an empty cell, takes the row's ULTAGG instead.
        auto dopo2000 = [&](const char* nome) {
            const QDate d = data(r, nome);
            return d.isValid() && d >= kData2000 ? d : ultagg;
        };
        bool aok = false;
        // -1 when nothing is stored; aok stays false when the stored value does not convert.
        const int att = attivata.isNull() ? -1 : attivata.toInt(&aok);

        scrivi.bindValue(QStringLiteral("SIGLA"), sigla);
        scrivi.bindValue(QStringLiteral("RAGSOC"), testo(r, "RAGSOC", QStringLiteral("n.d.")));
        scrivi.bindValue(QStringLiteral("SITO"), testo(r, "SITO", QStringLiteral("n.d.")));
        scrivi.bindValue(QStringLiteral("SIGLAAZIENDA"), testo(r, "SIGLAAZIENDA", sigla));
        scrivi.bindValue(QStringLiteral("FLGSMF"), flgsmf);
        scrivi.bindValue(QStringLiteral("ULTAGG"), ultagg);
        scrivi.bindValue(QStringLiteral("NLISTINO"), testo(r, "NLISTINO", QStringLiteral("n.d.")));
        scrivi.bindValue(QStringLiteral("DECORRENZA"), dopo2000("DECORRENZA"));
        scrivi.bindValue(QStringLiteral("DATAULTLIS"), dopo2000("DATAULTLIS"));
        scrivi.bindValue(QStringLiteral("DATAULTFST"), dopo2000("DATAULTFST"));
        scrivi.bindValue(QStringLiteral("DATAULTFSC"), dopo2000("DATAULTFSC"));
        scrivi.bindValue(QStringLiteral("DATAULTBAR"), dopo2000("DATAULTBAR"));
        scrivi.bindValue(QStringLiteral("DATAULTCTRL"), oggi);
        // The stored download date survives the merge when it is valid and not before 2000.
        scrivi.bindValue(QStringLiteral("DATAULTDWL"), dwl.isValid() && dwl >= kData2000 ? dwl : kMaiScaricato);
        // Only a stored 0 or 1 is kept; a new code, a null or any other value becomes 0.
        scrivi.bindValue(QStringLiteral("ATTIVATA"), aok && (att == 0 || att == 1) ? att : 0);
        scrivi.bindValue(QStringLiteral("URL"), testo(r, "URL", QString()));
        if (!scrivi.exec()) {
            // A row refused for its own values is skipped (the server undid that statement
            // alone); any other error (a full disk, a lost connection) ends the list with the
            // table as it was.
            if (!scrivi.lastErrorAboutRow()) {
                db.rollback();
                return errore(err, scrivi.lastError());
            }
            salta(r, sigla, scrivi.lastError());
        }
    }
    // A failed commit leaves *scartate at 0, since the count is written only below.
    if (!db.commit()) return errore(err, db.lastError());
    if (scartate) *scartate = saltate;
    if (avanzamento) avanzamento(ultima, ultima);
    return true;
}

// Later steps can overwrite an earlier code. A failed extraction (108) that also leaves no
// workbook ends as 109 and keeps the extraction's error text.
int ScaricaAziendeMetel(kv::SqlDatabase& db, TDownload& download, const QString& metelVer2,
                        const QString& cartellaTemporanea, DownloadTarget* barraStato,
                        const AvanzamentoMarche& avanzamento, QString* err, const QDate& oggi, int* scartate) {
    if (scartate) *scartate = 0;
    QString cartella = cartellaTemporanea;
    while (cartella.size() > 1 && (cartella.endsWith(u'/') || cartella.endsWith(u'\\'))) cartella.chop(1);
    QString base = metelVer2;
    if (!base.endsWith(u'/')) base += u'/';
    const QString archivio = cartella + QStringLiteral("/Aziende.zip");
    const QString xls = cartella + QStringLiteral("/Aziende_Met.xls");
    if (!download.DoDownload(base + QStringLiteral("aziendemetelzip.zip"), archivio, barraStato,
                             barraStato ? TDownload::pbBarraStato : TDownload::pbNessuno,
                             QStringLiteral("Download sigle..."))) {
        if (err) *err = download.lastError();
        return 107;
    }
    // After the download the same bar is reset to show the processing step.
    if (barraStato) {
        barraStato->setPosition(0);
        barraStato->setCaption(QStringLiteral("Elaborazione..."));
    }
    int codice = 0;
    QFile::remove(xls); // a workbook of an earlier run must not pass for this archive's
    QString e;
    // e collects the extraction's reason; 109 below keeps it when it is set.
    if (!kv::zip::extractAll(archivio, cartella, &e)) codice = 108;
    if (!QFileInfo(xls).isFile()) {
        codice = 109;
        if (e.isEmpty()) e = QStringLiteral("\"Aziende_Met.xls\" non trovato nell'archivio");
    }
    // The merge runs only when both files are in place. It writes e only on failure, or when it
    // skips a row.
    if (codice == 0 && !AggiornaMarche(db, xls, oggi, avanzamento, &e, scartate)) codice = 113;
    // Set even on success: with skipped rows it holds the first skipped row's reason.
    if (err) *err = e;
    return codice;
}

} // namespace kelvara
