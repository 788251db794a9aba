// The wholesaler-format export of the marked lists of the edition's own group.
#include "database/UEsportaBrenti.h"

#include "database/UDMQuillon_Ricerca.h"
#include "database/UEsportaMetel.h"
#include "database/UFileEsportazione.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UGauge.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/EventPump.h"
#include "platform/text/FixedWidth.h"
#include "platform/text/ItFormat.h"

#include <QSet>
#include <QStringList>
#include <cmath>
#include <stdexcept>

namespace kelvara {
namespace {

// A fixed-width text field: control characters are blanks, so each article stays one line.
QString taglia(const QString& t, int n) { return kv::blankControls(t.left(n)).leftJustified(n, QLatin1Char(' ')); }
// A fixed-width date: YYYYMMDD, the day 0 of the old date values for a missing date.
QString dataFissa(const QDate& d) { return DataAAAAMMGG(false, d.isValid() ? d : QDate(1899, 12, 30)); }
// std::llround rounds halves away from zero: 2.5 gives "3" and -2.5 gives "-3".
QString intero(double v) { return QString::number(static_cast<qint64>(std::llround(v))); }

// Fields are joined with semicolons and nothing is added around them, so callers quote the text
// fields themselves.
QString riga(const QStringList& campi) { return campi.join(QLatin1Char(';')); }
// Every header name is quoted the same way as text values.
QString testata(const QStringList& nomi) {
    QStringList q;
    for (const QString& n : nomi) q << CampoVirgolette(n);
    return riga(q);
}

// Every failure in the passes leaves through this exception; no pass catches it, so the caller
// receives the message.
[[noreturn]] void errore(const QString& testo) { throw std::runtime_error(testo.toStdString()); }

// Closes its progress window when the scope ends, exceptions included; with no window, nothing
// counts as cancelled.
struct GaugeAperto {
    kv::ProgressWindow* w = nullptr;
    ~GaugeAperto() { ChiudiGauge(w); }
    bool annullato() const { return w && w->cancelled(); }
};

// The table of the edition named by a prefix, through the one guard of table names.
QString tabellaEdizione(const QString& prefisso, const QString& progetto) {
    // Example: prefix TABSCO and edition " ab " give TABSCOAB. A name that NomeTabellaValido
    // refuses stops the pass before any query is built with it.
    const QString t = prefisso + progetto.trimmed().toUpper();
    if (!NomeTabellaValido(t)) errore(QStringLiteral("Nome di tabella non valido: %1").arg(t));
    return t;
}

QString percorso(const QString& cartella, const QString& nome) { return UnisciPercorso(cartella, nome); }

} // namespace

QString GruppoListinoBrenti(const QString& progetto) { return QStringLiteral("LISTINO_") + progetto; }

// Layout 0 uses fixed names. Layout 1 names the files after the edition, so edition X gives
// X_MET.txt and X_FSC_MET.txt.
QString FileArticoliBrenti(const QString& progetto, int tracciato) {
    return tracciato == 0 ? QStringLiteral("ANAGA00.csv") : progetto + QStringLiteral("_MET.txt");
}

QString FileFamiglieBrenti(const QString& progetto, int tracciato) {
    return tracciato == 0 ? QStringLiteral("SCONT00.csv") : progetto + QStringLiteral("_FSC_MET.txt");
}

// The three layout-0 files, the brand file among them, followed by the two layout-1 files.
QStringList FileEsportazioneBrenti(const QString& progetto) {
    return {FileArticoliBrenti(progetto, 0), FileFamiglieBrenti(progetto, 0), kFileMarcheBrenti,
            FileArticoliBrenti(progetto, 1), FileFamiglieBrenti(progetto, 1)};
}

// --- layout 0 --------------------------------------------------------------------------------------

QString CampoVirgolette(const QString& valore) { return TraApici(valore); }

QString TestataAnagaBrenti() {
    return testata({"COD_NUMERICO", "COD_PRODOTTO", "DESCRIZIONE", "COD_FORNITORE", "SERIE_VENDITA", "PREZZO_LISTINO",
                    "IVA", "GRUPPO1", "GRUPPO2", "GRUPPO3", "UNITA_MISURA", "QTAMIN_ACQUISTABILE", "MOLTIPL_PREZZO",
                    "PREZZO_NETTO", "MOLTIPL_PREZZO_NETTO", "BARCODE", "STATO_PRODOTTO"});
}

// Values follow the order of TestataAnagaBrenti's 17 names, and each one is quoted. COD_FAMSCO is
// split into its first six characters and the two after them, so ABC123XY becomes ABC123 and XY.
// codifica 1 takes the code from CODICE2, and any other value takes it from SIGLACODICE. The three
// groups are always "00".
QString RigaAnagaBrenti(const kv::DataSet& a, int codifica) {
    const QString famiglia = a.text(QStringLiteral("COD_FAMSCO"));
    const QString zero = QStringLiteral("00");
    const QStringList campi = {
        a.text(QStringLiteral("EANCONFEZIONE")).mid(4, 13),
        codifica == 1 ? a.text(QStringLiteral("CODICE2")) : a.text(QStringLiteral("SIGLACODICE")),
        a.text(QStringLiteral("DESCRIZIONE")).toUpper(),
        famiglia.left(6),
        famiglia.mid(6, 2),
        kv::it::formatNumber(a.number(QStringLiteral("PRZPUBBLICO")), 2, true),
        a.text(QStringLiteral("CATEGORIE_MERC")).trimmed(),
        zero,
        zero,
        zero,
        a.text(QStringLiteral("UM")).left(2).toUpper(),
        intero(a.number(QStringLiteral("QTARAEE"))),
        intero(a.number(QStringLiteral("VALRAME"))),
        kv::it::formatNumber(a.number(QStringLiteral("PRZNETTOBASE")), 2, true),
        QString::number(a.value(QStringLiteral("NPEZZI")).toLongLong()),
        a.text(QStringLiteral("EAN")),
        a.text(QStringLiteral("STATO")).left(2),
    };
    QStringList q;
    for (const QString& c : campi) q << CampoVirgolette(c);
    return riga(q);
}

QString TestataScontoBrenti() {
    return testata({"COD_FORNITORE", "SERIE_VENDITA", "DESC_SERIE_VENDITA", "SCONTO1", "SCONTO2", "SCONTO3", "SCONTO4",
                    "SCONTO5", "DATA_VALIDITA"});
}

// Without a sheet row, the description is empty and the five discounts are 0. The discounts are
// the only unquoted fields and are written with 5 decimals. An invalid date leaves the last field
// empty.
QString RigaScontoBrenti(const QString& codice, const kv::DataSet* sconto, const QDate& data) {
    QStringList campi = {CampoVirgolette(codice.left(6)), CampoVirgolette(codice.mid(6, 2)),
                         CampoVirgolette(sconto ? sconto->text(QStringLiteral("DESCSCO")).toUpper() : QString())};
    for (int i = 1; i <= 5; ++i)
        campi << kv::it::formatNumber(sconto ? sconto->number(QStringLiteral("SC%1").arg(i)) : 0.0, 5, true);
    campi << CampoVirgolette(data.isValid() ? kv::it::formatDate(data) : QString());
    return riga(campi);
}

QString TestataMarcaBrenti() { return testata({"RAGIONE_SOCIALE", "SIGLA", "DESCMA", "CODICE_FORNITORE"}); }

// With codifica 1 the brand is SIGLA2, unless it is blank or "-", in which case SIGLA1 trimmed is
// used; any other codifica takes SIGLA1 untrimmed. RAGSOC, upper-cased, fills both the first and
// the third column.
QString RigaMarcaBrenti(const kv::DataSet& az, int codifica) {
    const QString ragsoc = az.text(QStringLiteral("RAGSOC")).toUpper();
    QString marca = az.text(QStringLiteral("SIGLA1"));
    if (codifica == 1) {
        marca = az.text(QStringLiteral("SIGLA2")).trimmed();
        if (marca.isEmpty() || marca == QLatin1String("-")) marca = az.text(QStringLiteral("SIGLA1")).trimmed();
    }
    return riga({CampoVirgolette(ragsoc), CampoVirgolette(marca), CampoVirgolette(ragsoc),
                 CampoVirgolette(az.text(QStringLiteral("SIGLA3")))});
}

// --- layout 1 --------------------------------------------------------------------------------------

QString TestataSimilMetelBrenti(const QString& progetto, const QDate& oggi) {
    // The date is formed once and written three times. With the date at eight characters, the
    // header is 20+3+11+6+8+8+69+3+8+41 = 177 characters, the length reserved for each article
    // record.
    const QString data = dataFissa(oggi);
    return taglia(QStringLiteral("LISTINO ") + progetto, 20) + taglia(progetto, 3) + QString(11, QLatin1Char('0')) +
           QString(6, QLatin1Char('0')) + data + data +
           taglia(QStringLiteral("LISTINO ") + progetto + QStringLiteral(" FORMATO SIMIL-METEL"), 69) +
           QStringLiteral("020") + data + QString(41, QLatin1Char(' '));
}

QString RecordSimilMetelBrenti(const kv::DataSet& a, int codifica) {
    const QString codice2 = a.text(QStringLiteral("CODICE2"));
    const QString stato = a.text(QStringLiteral("STATO"));
    QString r;
    // With each part at its stated width, the record comes to
    // 3+16+13+43+10+5+7+11+11+6+3+3+1+1+8+36 = 177 characters.
    r.reserve(177);
    if (codifica == 1) {
        // codifica 1 splits CODICE2: its first three characters become the brand and the rest
        // becomes the code.
        r += taglia(codice2, 3);
        r += taglia(codice2.mid(3), 16);
    } else {
        r += taglia(a.text(QStringLiteral("SIGLA")), 3);
        r += taglia(a.text(QStringLiteral("CODICE")), 16);
    }
    r += RiempiZeri(a.text(QStringLiteral("EAN")), 13);
    r += taglia(a.text(QStringLiteral("DESCRIZIONE")), 43);
    r += QString(10, QLatin1Char('0'));
    r += QStringLiteral("00005");
    r += QStringLiteral("999999") + QLatin1Char('Z');
    r += CampoNumericoFisso(CentesimiSimilMetel(a.number(QStringLiteral("PRZPUBBLICO"))), 11, QLatin1Char('0'));
    r += CampoNumericoFisso(CentesimiSimilMetel(a.number(QStringLiteral("PRZNETTOBASE"))), 11, QLatin1Char('0'));
    r += CampoNumericoFisso(QString::number(a.value(QStringLiteral("NPEZZI")).toLongLong()), 6, QLatin1Char('0'));
    r += QStringLiteral("EUR");
    r += taglia(a.text(QStringLiteral("UM")), 3);
    r += QLatin1Char('0');
    // Only the second character of STATO is written; a shorter value gives a blank.
    r += stato.size() >= 2 ? stato.at(1) : QLatin1Char(' ');
    r += dataFissa(a.date(QStringLiteral("ULTAGGIORNAMENTO")));
    r += taglia(a.text(QStringLiteral("COD_FAMSCO")), 36);
    return r;
}

QString TestataFamiglieSimilMetelBrenti() {
    // Padded to 94 characters, the length of a family record: 3+3+18+70.
    return QStringLiteral("FAMIGLIE DI SCONTO  020").leftJustified(94, QLatin1Char(' '));
}

QString RecordFamigliaSimilMetelBrenti(const QString& sigla, const QString& siglaMetel, const QString& codice,
                                       const QString& descrizione, int codifica) {
    QString marca = sigla;
    // The brand is written twice. With codifica 1, a non-blank siglaMetel replaces sigla.
    if (codifica == 1 && !siglaMetel.trimmed().isEmpty()) marca = siglaMetel;
    marca = taglia(marca, 3);
    return marca + marca + taglia(codice, 18) + taglia(descrizione, 70);
}

// --- the passes ------------------------------------------------------------------------------------

void EsportaArticoliBrenti(kv::SqlDatabase& db, const QString& progetto, const std::vector<ListinoBrenti>& listini,
                           const ModalitaBrenti& modo, const QString& cartella, QObject* owner) {
    FileEsportazione f(percorso(cartella, FileArticoliBrenti(progetto, modo.tracciato)));
    f.scrivi(modo.tracciato == 0 ? TestataAnagaBrenti() : TestataSimilMetelBrenti(progetto, QDate::currentDate()));

    const QString gruppo = GruppoListinoBrenti(progetto);
    const int totale = int(listini.size());
    GaugeAperto g1;
    ApriGauge(g1.w, owner, totale, QStringLiteral("Esportazione listini selezionati"), true);
    // The list gauge moves up by its own height plus 10 before the per-list gauges open.
    if (g1.w) g1.w->moveBy(-(g1.w->height() + 10));

    // A cancel on the list gauge ends the loop, and the file is still closed below with the lines
    // already written.
    for (int n = 0; n < totale && !g1.annullato(); ++n) {
        const ListinoBrenti& l = listini[size_t(n)];
        if (g1.w) g1.w->setCaption(QStringLiteral("Esportazione listini selezionati (%1/%2)").arg(n + 1).arg(totale));
        // The by-code search of the list's code; a code that names no partition has no articles.
        kv::SqlQuery q(db);
        int righe = 0;
        // righe stays 0 when GetNomeTabella finds no table for the list, so that list's gauge
        // opens empty and its query is never opened. A negative count from PreparaQuery stops the
        // export.
        if (!GetNomeTabella(gruppo, l.sigla.trimmed()).isEmpty()) {
            righe = PreparaQuery(q, gruppo, l.sigla, QString(), false, false);
            if (righe < 0)
                errore(QStringLiteral("Ricerca degli articoli di %1 (%2) non riuscita: %3")
                           .arg(l.sigla, gruppo, q.lastError()));
        }
        {
            GaugeAperto g2;
            // This gauge is opened without a cancel option. The row loop still watches the list
            // gauge, so a cancel there stops the export in the middle of a list.
            ApriGauge(g2.w, owner, righe,
                      QStringLiteral("Esportazione: ") + l.denominazione + QStringLiteral("  (") + l.sigla +
                          QStringLiteral(")..."),
                      false);
            if (q.isOpen()) {
                for (bool avanti = q.first(); avanti && !q.eof() && !g1.annullato(); avanti = q.next()) {
                    f.scrivi(modo.tracciato == 0 ? RigaAnagaBrenti(q, modo.codifica)
                                                 : RecordSimilMetelBrenti(q, modo.codifica));
                    AvanzaGauge(g2.w);
                    kv::pumpEvents();
                }
            }
            // Checked after the loop, so a read error met while stepping stops the export instead
            // of passing as the end of the rows.
            if (q.isError())
                errore(QStringLiteral("Lettura degli articoli di %1 (%2) non riuscita: %3")
                           .arg(l.sigla, gruppo, q.lastError()));
            q.close();
        }
        AvanzaGauge(g1.w);
        kv::pumpEvents();
    }
    f.chiudi();
}

void EsportaFamiglieBrenti(kv::SqlDatabase& db, const QString& progetto, const std::vector<ListinoBrenti>& listini,
                           const ModalitaBrenti& modo, const QString& cartella, QObject* owner) {
    FileEsportazione f(percorso(cartella, FileFamiglieBrenti(progetto, modo.tracciato)));
    f.scrivi(modo.tracciato == 0 ? TestataScontoBrenti() : TestataFamiglieSimilMetelBrenti());

    const QString gruppo = GruppoListinoBrenti(progetto);
    // Only layout 0 needs the discount table; for layout 1, no table name is formed or checked.
    const QString tabsco = modo.tracciato == 0 ? tabellaEdizione(QStringLiteral("TABSCO"), progetto) : QString();
    const int totale = int(listini.size());
    GaugeAperto g;
    ApriGauge(g.w, owner, totale, QStringLiteral("Esportazione famiglie di sconto"), true);
    if (g.w) g.w->moveBy(-(g.w->height() + 10));

    for (int n = 0; n < totale && !g.annullato(); ++n) {
        const ListinoBrenti& l = listini[size_t(n)];
        if (g.w) g.w->setCaption(QStringLiteral("Esportazione famiglie di sconto (%1/%2)").arg(n + 1).arg(totale));
        const QString tabella = GetNomeTabella(gruppo, l.sigla.trimmed());
        if (!tabella.isEmpty()) {
            // The table name comes from GetNomeTabella and is joined into the text; the list code
            // goes in as a bound value.
            kv::SqlQuery q(db, QStringLiteral("select distinct cod_famsco, famsco, sigla, (left(codice2,3)) as "
                                              "siglamet from ") +
                                   tabella + QStringLiteral(" where SIGLA = :S order by 1, 2, 3, 4"));
            q.bindValue(QStringLiteral("S"), l.sigla);
            if (!q.open())
                errore(QStringLiteral("Lettura delle famiglie di %1 non riuscita: %2").arg(l.sigla, q.lastError()));
            // The rows are distinct by the family and its CODICE2 prefix too; a line equal to one
            // already written for the list (the prefix not used by it) is not repeated.
            QSet<QString> scritte;
            // Example: a family found under two CODICE2 prefixes gives two query rows, but in
            // layout 0 it gives the same line twice, and that line is written once.
            auto scriviUnaVolta = [&](const QString& r) {
                if (scritte.contains(r)) return;
                scritte.insert(r);
                f.scrivi(r);
            };
            for (bool avanti = q.first(); avanti && !q.eof(); avanti = q.next()) {
                const QString codice = q.text(QStringLiteral("COD_FAMSCO"));
                if (modo.tracciato == 0) {
                    // At most one row of the discount table per family, looked up by the code's
                    // supplier part and series, split the same way as in RigaScontoBrenti.
                    kv::SqlQuery s(db, QStringLiteral("select first 1 * from ") + tabsco +
                                           QStringLiteral(" where CODFOR = :F and CODSCO = :C"));
                    s.bindValue(QStringLiteral("F"), codice.left(6));
                    s.bindValue(QStringLiteral("C"), codice.mid(6, 2));
                    if (!s.open())
                        errore(QStringLiteral("Lettura della tabella %1 non riuscita: %2").arg(tabsco, s.lastError()));
                    // A family with no row in the discount table is still written, with an empty
                    // description and zero discounts.
                    const bool trovato = s.first() && !s.eof();
                    if (s.isError())
                        errore(QStringLiteral("Lettura della tabella %1 non riuscita: %2").arg(tabsco, s.lastError()));
                    // Every family of a list carries that list's last update date.
                    scriviUnaVolta(RigaScontoBrenti(codice, trovato ? &s : nullptr, l.ultimoAggiornamento));
                } else {
                    scriviUnaVolta(RecordFamigliaSimilMetelBrenti(q.text(QStringLiteral("SIGLA")),
                                                            q.text(QStringLiteral("SIGLAMET")), codice,
                                                            q.text(QStringLiteral("FAMSCO")), modo.codifica));
                }
            }
            if (q.isError())
                errore(QStringLiteral("Lettura delle famiglie di %1 non riuscita: %2").arg(l.sigla, q.lastError()));
        }
        AvanzaGauge(g.w);
        kv::pumpEvents();
    }
    f.chiudi();
}

void EsportaMarcheBrenti(kv::SqlDatabase& db, const QString& progetto, const ModalitaBrenti& modo,
                         const QString& cartella, QObject* owner) {
    const QString aziende = tabellaEdizione(QStringLiteral("AZIENDE"), progetto);
    kv::SqlQuery q(db, QStringLiteral("Select * from ") + aziende);
    if (!q.open()) errore(QStringLiteral("Lettura della tabella %1 non riuscita: %2").arg(aziende, q.lastError()));
    // The row count is used only to size the gauge.
    const int righe = q.recordCount();

    GaugeAperto g;
    ApriGauge(g.w, owner, righe, QStringLiteral("Esportazione elenco marche"), true);
    // The brand file is opened only after the table query has succeeded and its rows have been
    // counted.
    FileEsportazione f(percorso(cartella, kFileMarcheBrenti));
    f.scrivi(TestataMarcaBrenti());
    for (bool avanti = q.first(); avanti && !q.eof() && !g.annullato(); avanti = q.next()) {
        f.scrivi(RigaMarcaBrenti(q, modo.codifica));
        AvanzaGauge(g.w);
        kv::pumpEvents();
    }
    if (q.isError()) errore(QStringLiteral("Lettura della tabella %1 non riuscita: %2").arg(aziende, q.lastError()));
    f.chiudi();
}

void EsportaFileBrenti(kv::SqlDatabase& db, const QString& progetto, const std::vector<ListinoBrenti>& listini,
                       const ModalitaBrenti& modo, const QString& cartella, QObject* owner) {
    // The passes run in this order, and an exception from one skips those after it. The brand list
    // is written only for layout 0.
    EsportaArticoliBrenti(db, progetto, listini, modo, cartella, owner);
    EsportaFamiglieBrenti(db, progetto, listini, modo, cartella, owner);
    if (modo.tracciato == 0) EsportaMarcheBrenti(db, progetto, modo, cartella, owner);
}

} // namespace kelvara
