/*
 * Writes the articles of each code listed in a memory table of lines out as XLS workbooks, in one
 * of two ways: a publishing run into a tag's folder, or an export of the marked lines into a given
 * folder. Both first copy the group/code pairs out of the table. For each pair they open that
 * code's articles with ApriArticoliSigla, hand the query to TableToXLS, then advance a progress
 * window and pump events. Pubblica stops at the first failure or cancel and writes the index
 * workbook only after every code succeeded. EsportaSigleXLS skips codes whose articles cannot be
 * opened and carries on.
 */
#include "update/UPubblicazioneXLS.h"

#include "database/UFunzioniUtili_Numeri.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UGauge.h"
#include "database/UTableToXLS.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/EventPump.h"

#include <QDir>
#include <QFileInfo>
#include <utility>
#include <vector>

namespace kelvara {

namespace {

// The characters kept in a code when it becomes part of a file name; the export adds "-" to them.
const QString kAmmessi = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_");

// Joins RecordArticolo's field names in record order, so every article query returns the same
// columns in the same order.
QString colonneArticolo() {
    QStringList c;
    for (const CampoArticolo& f : RecordArticolo) c << QLatin1String(f.nome);
    return c.join(QStringLiteral(", "));
}

} // namespace

// An unknown tag gives an empty path, which Pubblica reports as an error before touching the disk.
QString CartellaPubblicazione(const QString& cartellaTemporanea, int tag) {
    const char* sotto = nullptr;
    switch (tag) {
    case 1: sotto = "METSMALL_1Y"; break;
    case 2: sotto = "METFULL_1Y"; break;
    case 3: sotto = "LOrvik"; break;
    case 4: sotto = "IDRO"; break;
    default: return {};
    }
    return QDir(cartellaTemporanea).filePath(QStringLiteral("ESPORTATI/PUBBLICAZIONI/") + QLatin1String(sotto));
}

QString NomeWorkbookPubblicazione(int tag, const QString& sigla) {
    // Tags 1, 2 and any other tag fall to "_MET_"; for example tag 4 gives "_TQ4_" + filtered code
    // + ".XLS".
    const QString prefisso = tag == 3 ? QStringLiteral("_LQ4_") : tag == 4 ? QStringLiteral("_TQ4_") : QStringLiteral("_MET_");
    return prefisso + FiltraCaratteri(sigla, kAmmessi) + QStringLiteral(".XLS");
}

bool ApriArticoliSigla(kv::SqlQuery& q, const QString& gruppo, const QString& sigla) {
    // An empty table name means the group has no partition for the code, so false is returned and
    // q is left without a statement.
    const QString tabella = GetNomeTabella(gruppo, sigla.trimmed());
    if (tabella.isEmpty()) return false;
    q.setSql(QStringLiteral("select ") + colonneArticolo() + QStringLiteral(" from ") + tabella +
             QStringLiteral(" where SIGLA=:S order by SIGLACODICE"));
    // The trimmed code is bound as a parameter and matched with "=", so longer codes that only
    // start with it stay out.
    q.bindValue(QStringLiteral("S"), sigla.trimmed());
    return q.open();
}

EsitoPubblicazione Pubblica(kv::SqlDatabase& db, int tag, kv::MemTable& linee, const QString& cartellaTemporanea,
                            QObject* owner, int righePerFile) {
    EsitoPubblicazione e;
    e.cartella = CartellaPubblicazione(cartellaTemporanea, tag);
    // A bad tag or a closed table gives Errore with no message text.
    if (e.cartella.isEmpty() || !linee.isOpen()) {
        e.stato = EsitoPubblicazione::Errore;
        return e;
    }
    // The folder is emptied and made again.
    if (QFileInfo(e.cartella).isDir()) CancellaCartella(e.cartella);
    QDir().mkpath(e.cartella);
    // Checking that the folder now exists and is empty catches both a deletion and a creation that
    // did not take effect.
    if (!QFileInfo(e.cartella).isDir() || !QDir(e.cartella).isEmpty()) {
        e.stato = EsitoPubblicazione::Errore;
        e.errore = kErroreCartellaPubblicazioni;
        return e;
    }

    // The lines as they are now (the workbook writer's progress lets the interface run).
    std::vector<std::pair<QString, QString>> codici;
    for (bool ok = linee.first(); ok && !linee.eof(); ok = linee.next())
        codici.emplace_back(linee.text(QStringLiteral("GRUPPO")), linee.text(QStringLiteral("SIGLA")));

    kv::ProgressWindow* pw = nullptr;
    ApriGauge(pw, owner, int(codici.size()) - 1, QStringLiteral("Generazione files..."), true);
    if (pw) pw->moveBy(-(pw->height() + 20));
    for (const auto& [gruppo, sigla] : codici) {
        // Cancel is looked at only between codes, so a code already being written is finished (or
        // stopped by its own writer) first.
        if (pw && pw->cancelled()) {
            e.stato = EsitoPubblicazione::Interrotta;
            break;
        }
        kv::SqlQuery q(db);
        if (!ApriArticoliSigla(q, gruppo, sigla)) {
            e.stato = EsitoPubblicazione::Errore;
            e.errore = QStringLiteral("Lettura degli articoli di %1 / %2 non riuscita: %3").arg(gruppo, sigla, q.lastError());
            break;
        }
        QString dir = e.cartella, file = NomeWorkbookPubblicazione(tag, sigla);
        const RisultatoTableToXLS r = TableToXLS(q, dir, file, true, tag, sigla, righePerFile);
        if (r.esito == EsitoTableToXLS::Interrotta) {
            e.stato = EsitoPubblicazione::Interrotta;
            break;
        }
        // Only write and zip failures stop the run here; other outcomes, such as an empty code, go
        // on to the next code.
        if (r.esito == EsitoTableToXLS::ErroreScrittura || r.esito == EsitoTableToXLS::ErroreZip) {
            e.stato = EsitoPubblicazione::Errore;
            e.errore = QStringLiteral("Pubblicazione di %1 non riuscita").arg(sigla);
            break;
        }
        // An outcome without an archive, such as an empty code, adds nothing to the list.
        if (!r.archivio.isEmpty()) e.archivi << r.archivio;
        AvanzaGauge(pw);
        kv::pumpEvents();
    }
    // A cancel pressed while the last code was being written would otherwise leave Completata and
    // let the index be written.
    if (pw && pw->cancelled() && e.stato == EsitoPubblicazione::Completata) e.stato = EsitoPubblicazione::Interrotta;
    ChiudiGauge(pw);
    // Puts the table's cursor back on its first line after the loop.
    linee.first();
    if (e.stato != EsitoPubblicazione::Completata) return e;

    // The index.
    QString dir = e.cartella, file = QStringLiteral("ELENCO.XLS");
    RisultatoTableToXLS r;
    // Tags 1 and 2 index manufacturers from AZIENDEMETEL, tag 1 only those with FLGSMF not zero;
    // the other tags index the lines themselves.
    if (tag == 1 || tag == 2) {
        kv::SqlQuery q(db, tag == 1 ? QStringLiteral("Select SIGLA,RAGSOC,ULTAGG,FLGSMF from AZIENDEMETEL where FLGSMF<>0")
                                    : QStringLiteral("Select SIGLA,RAGSOC,ULTAGG,FLGSMF from AZIENDEMETEL"));
        if (!q.open()) {
            e.stato = EsitoPubblicazione::Errore;
            e.errore = q.lastError();
            return e;
        }
        r = TableToXLS(q, dir, file, true, TipoElenco, QString(), righePerFile);
    } else {
        r = TableToXLS(linee, dir, file, true, TipoElenco, QString(), righePerFile);
        linee.first();
    }
    // An empty index (Vuota) keeps the run Completata but adds no archive.
    if (r.esito == EsitoTableToXLS::Completata) e.archivi << r.archivio;
    else if (r.esito != EsitoTableToXLS::Vuota) {
        e.stato = r.esito == EsitoTableToXLS::Interrotta ? EsitoPubblicazione::Interrotta : EsitoPubblicazione::Errore;
        e.errore = QStringLiteral("Scrittura dell'elenco non riuscita");
    }
    return e;
}

QStringList EsportaSigleXLS(kv::SqlDatabase& db, kv::MemTable& linee, const QString& cartella, QObject* owner) {
    QStringList fatti;
    if (!linee.isOpen()) return fatti;
    const int fg = linee.fieldIndex(QStringLiteral("GRUPPO")), fs = linee.fieldIndex(QStringLiteral("SIGLA")),
              fsel = linee.fieldIndex(QStringLiteral("SELEZIONATO"));
    std::vector<std::pair<QString, QString>> marcati;
    // Reads stored rows by index, so the table's cursor does not move while the marked lines are
    // collected.
    for (int i = 0; i < linee.storedRowCount(); ++i)
        if (linee.storedValue(i, fsel).toString() == QLatin1String("S"))
            marcati.emplace_back(linee.storedValue(i, fg).toString(), linee.storedValue(i, fs).toString());
    kv::ProgressWindow* pw = nullptr;
    const int totale = int(marcati.size());
    ApriGauge(pw, owner, totale, QStringLiteral("Esportazione listini selezionati"), true);
    if (pw) pw->moveBy(-(pw->height() + 10));
    int n = 0;
    for (const auto& [gruppo, sigla] : marcati) {
        if (pw && pw->cancelled()) break;
        ++n;
        // The caption counts codes as they start; the third of ten shows "(3/10)".
        if (pw) pw->setCaption(QStringLiteral("Esportazione listini selezionati (%1/%2)").arg(n).arg(totale));
        kv::SqlQuery q(db);
        // A code whose articles cannot be opened is left out of the result without a message, and
        // the progress still advances.
        if (ApriArticoliSigla(q, gruppo, sigla)) {
            QString dir = cartella, file = FiltraCaratteri(sigla, kAmmessi + QStringLiteral("-")) + QStringLiteral(".XLS");
            const RisultatoTableToXLS r = TableToXLS(q, dir, file, false, TipoEsportazione, sigla);
            if (r.esito == EsitoTableToXLS::Completata) fatti << sigla;
            // Outcomes other than Completata and Interrotta just leave the code out of the result.
            if (r.esito == EsitoTableToXLS::Interrotta) break;
        }
        AvanzaGauge(pw);
        kv::pumpEvents();
    }
    ChiudiGauge(pw);
    return fatti;
}

} // namespace kelvara
