// The Metel-like export of the marked lists of a navigator panel.
#include "database/UEsportaMetel.h"

#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Ricerca.h"
#include "database/UFileEsportazione.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UGauge.h"
#include "platform/data/SqlQuery.h"
#include "platform/data/TxQuery.h"
#include "platform/sys/EventPump.h"
#include "platform/text/FixedWidth.h"

#include <cmath>
#include <stdexcept>

namespace kelvara {
namespace {

// Fixed-width text fields: control characters are blanks, so each article stays one line.
QString blank(const QString& t, int n) { return kv::blankControls(t).leftJustified(n, QLatin1Char(' ')); }
// Cuts the text to its first n characters before blanking controls and padding, so the value stays
// inside its field; blank only pads, so a longer text widens the line and moves every later field.
QString taglia(const QString& t, int n) { return kv::blankControls(t.left(n)).leftJustified(n, QLatin1Char(' ')); }

// A day without a valid date is written as 30/12/1899, so the field still takes its 8 digits: an
// empty ULTAGGIORNAMENTO gives 18991230.
QString dataSimilMetel(const QDate& d) { return DataAAAAMMGG(false, d.isValid() ? d : QDate(1899, 12, 30)); }

// Closes its progress window when it goes out of scope, so a search or write error that throws
// still closes the windows before the exception leaves the export.
struct GaugeAperto {
    kv::ProgressWindow* w = nullptr;
    ~GaugeAperto() { ChiudiGauge(w); }
};

// Runs whether the export returns or throws: TLis goes back to its first row, and only then are
// its controls, disabled at the start, enabled again.
struct Ripristino {
    kv::MemTable& lis;
    ~Ripristino() {
        lis.first();
        lis.enableControls();
    }
};

} // namespace

// Arrotonda rounds the decimal value, and llround then absorbs the binary error of the product:
// 12.345 gives 12.35 and then 1235; -3.456 gives -3.46 and then -346.
QString CentesimiSimilMetel(double prezzo) {
    double x = prezzo;
    Arrotonda(x, 2, QStringLiteral("v"));
    return QString::number(static_cast<qint64>(std::llround(x * 100.0)));
}

// The widths add up to 177 (20+3+11+6+8+8+30+39+3+8+41) while the year has four digits; both texts
// holding the edition code go through taglia, so a long code cannot widen the header.
QString TestataSimilMetel(const QString& progetto, const QDate& oggi) {
    const QString data = dataSimilMetel(oggi);
    return taglia(QStringLiteral("LISTINO ") + progetto, 20) + taglia(progetto, 3) + QString(11, QLatin1Char('0')) +
           QString(6, QLatin1Char('0')) + data + data +
           taglia(QStringLiteral("LISTINO ") + progetto + QStringLiteral(" FORMATO SIMIL-MET"), 30) +
           QString(39, QLatin1Char(' ')) + QStringLiteral("020") + data + QString(41, QLatin1Char(' '));
}

QString RecordSimilMetel(const kv::DataSet& a) {
    QString r;
    r.reserve(177);
    r += taglia(a.text(QStringLiteral("SIGLA")), 3);
    r += taglia(a.text(QStringLiteral("CODICE")), 16);
    r += RiempiZeri(a.text(QStringLiteral("EAN")), 13);
    r += taglia(a.text(QStringLiteral("DESCRIZIONE")), 43);
    r += QStringLiteral("00000") + QStringLiteral("00000");
    // Numbers zero-filled; a negative one keeps its "-" in the field's first place.
    const QChar zero = QLatin1Char('0');
    // The cut to 5 counts a minus sign as one of the characters: 123456 gives 12345, and -7 stays
    // -7 and becomes -0007 in CampoNumericoFisso.
    r += CampoNumericoFisso(QString::number(a.value(QStringLiteral("QTARAEE")).toLongLong()).left(5), 5, zero);
    r += QStringLiteral("999999") + QLatin1Char('Z');
    // Prices are not cut: hundredths needing more than 11 characters make the record longer than
    // 177.
    r += CampoNumericoFisso(CentesimiSimilMetel(a.number(QStringLiteral("PRZPUBBLICO"))), 11, zero);
    r += CampoNumericoFisso(CentesimiSimilMetel(a.number(QStringLiteral("PRZNETTOBASE"))), 11, zero);
    r += CampoNumericoFisso(QString::number(a.value(QStringLiteral("NPEZZI")).toLongLong()), 6, zero);
    r += QStringLiteral("EUR");
    r += blank(a.text(QStringLiteral("UM")), 3);
    r += QLatin1Char('0');
    r += dataSimilMetel(a.date(QStringLiteral("ULTAGGIORNAMENTO")));
    r += QLatin1Char(' ');
    r += blank(a.text(QStringLiteral("COD_FAMSCO")), 36);
    return r;
}

QString EsportaFormatoMetel(TDMQuillon& dm, kv::MemTable& TLis, const QString& nomefile, QObject* owner) {
    if (!dm.Connessione) throw std::runtime_error("Connessione al database non disponibile.");
    TLis.disableControls();
    Ripristino ripristino{TLis};
    TLis.first();

    // Written beside the destination and put in its place at the end: an export that stops with
    // an error leaves an earlier file as it was.
    FileEsportazione f(nomefile);
    auto scrivi = [&](const QString& riga) { f.scrivi(riga); };
    // The header goes out before the marked rows are read; any later throw leaves the file
    // uncommitted, so nothing replaces the destination.
    scrivi(TestataSimilMetel(dm.Progetto, QDate::currentDate()));

    kv::MemTable marcati;
    const kv::TxResult tx = kv::execTxQuery(TLis, QStringLiteral("Select * from DATASET where SELEZIONATO='S'"), {},
                                            &marcati);
    if (!tx.ok) throw std::runtime_error(QStringLiteral("Lettura dei listini selezionati: %1").arg(tx.error).toStdString());
    const int totale = marcati.recordCount();

    GaugeAperto g1;
    // Only the lists' window gets a cancel button; it is shifted by its own height plus 10 before
    // the article windows appear.
    ApriGauge(g1.w, owner, totale, QStringLiteral("Esportazione listini selezionati"), true);
    if (g1.w) g1.w->moveBy(-(g1.w->height() + 10));

    int numero = 0;
    for (bool avanti = marcati.first(); avanti && !marcati.eof() && !(g1.w && g1.w->cancelled()); avanti = marcati.next()) {
        ++numero;
        if (g1.w) g1.w->setCaption(QStringLiteral("Esportazione listini selezionati (%1/%2)").arg(numero).arg(totale));
        const QString gruppo = marcati.text(QStringLiteral("GRUPPO"));
        const QString sigla = marcati.text(QStringLiteral("SIGLA"));
        {
            // The articles of the list by the code prefix, in SIGLACODICE order.
            kv::SqlQuery q(*dm.Connessione);
            if (PreparaQuery(q, gruppo, sigla, QString(), false, false) < 0)
                throw std::runtime_error(
                    QStringLiteral("Ricerca degli articoli di %1 (%2) non riuscita.").arg(sigla, gruppo).toStdString());
            const int righe = q.recordCount();
            // Scoped to this list: its window closes at the end of each list, before the next list
            // opens its own.
            GaugeAperto g2;
            ApriGauge(g2.w, owner, righe,
                      QStringLiteral("Esportazione: ") + marcati.text(QStringLiteral("DENOMINAZIONE")) +
                          QStringLiteral("  (") + sigla + QStringLiteral(")..."),
                      false);
            // The inner loop also watches the lists' cancel button, so cancelling stops mid-list;
            // both loops then end and chiudi still puts in place the file with the lines written
            // so far.
            for (bool riga = q.first(); riga && !q.eof() && !(g1.w && g1.w->cancelled()); riga = q.next()) {
                scrivi(RecordSimilMetel(q));
                AvanzaGauge(g2.w);
            }
            // A read error met while stepping through the articles becomes an exception here,
            // after the loop, and the file is not put in place.
            kv::throwIfError(q, QStringLiteral("Lettura degli articoli di %1 (%2) non riuscita").arg(sigla, gruppo));
        }
        AvanzaGauge(g1.w);
        kv::pumpEvents();
    }
    f.chiudi();
    return QStringLiteral("OK");
}

} // namespace kelvara
