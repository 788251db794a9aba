// The wholesaler list export of the marked lists of a navigator panel.
#include "database/UEsportaGrossista.h"

#include "database/UDMQuillon.h"
#include "database/UFileEsportazione.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UGauge.h"
#include "database/UHostEsporta.h"
#include "database/UTabelleListino.h"
#include "platform/sys/EventPump.h"
#include "platform/text/ItFormat.h"

#include <stdexcept>
#include <vector>

namespace kelvara {
namespace {

// A line of values enclosed in double quotes (a quote inside written twice) and separated by ";".
QString rigaDelimitata(const QStringList& valori) {
    // Values are joined by ";" with no separator after the last one.
    QString out;
    for (int i = 0; i < valori.size(); ++i) {
        if (i) out += QLatin1Char(';');
        out += TraApici(valori.at(i));
    }
    return out;
}

// Clears the export context and lets the table show its changes again, also on the way out of
// an error.
struct RipristinoExport {
    // The loop below sets both context fields for each list; clearing them on scope exit keeps
    // them from outliving the export.
    TDMQuillon& dm;
    kv::MemTable& lis;
    ~RipristinoExport() {
        dm.EsportaInBaseAScheda.clear();
        dm.EsportaInBaseAListino.clear();
        lis.enableControls();
    }
};

// Closes its window on scope exit, so every return or throw closes both the list and the article
// windows.
struct GaugeAperto {
    kv::ProgressWindow* w = nullptr;
    ~GaugeAperto() { ChiudiGauge(w); }
};

} // namespace

// The full column layout of the wholesaler line; the "-" entries never become columns.
const QStringList& ColonneListinoGrossista() {
    static const QStringList l = {
        "SIGLA", "CODICE", "EAN", "EANCONFEZIONE", "DESCRIZIONE", "UM", "NPEZZI", "PRZPUBBLICO", "SCACC", "PRZNETTOBASE",
        "SCEACC", "PRZNETTISSIMO", "RAEE", "QTARAEE", "ULTAGGIORNAMENTO", "COD_FAMSCO", "FAMSCO", "COD_FAMSTAT",
        "FAMSTAT", "PRODUTTORE", "PESORAME", "VALRAME", "STATO", "SCHEDA", "RICARICO", "PREZZOVENDITA", "-", "-", "-"};
    return l;
}

// A decimal goes through the Italian format and then CampoNumericoFisso; an invalid date gives an
// empty field; any other type gives its trimmed text.
QString ValoreListinoGrossista(const kv::DataSet& d, int indice) {
    const QVariant v = d.value(indice);
    switch (d.field(indice).type) {
    case kv::FieldType::Money:
    case kv::FieldType::Float: return CampoNumericoFisso(kv::it::formatNumber(v.toDouble(), 5, false), 0, QLatin1Char('0'));
    case kv::FieldType::Date:
    case kv::FieldType::DateTime: {
        const QDate g = v.toDate();
        return g.isValid() ? kv::it::formatDate(g) : QString();
    }
    case kv::FieldType::Integer:
    case kv::FieldType::LargeInt: return QString::number(v.toLongLong());
    default: return v.toString().trimmed();
    }
}

QString EsportaListinoGrossista(TDMQuillon& dm, kv::MemTable& TLis, const QString& nomefile, QObject* owner) {
    // Checked before any window opens or the table is touched.
    if (!dm.QExport || !dm.Connessione) throw std::runtime_error("Query di esportazione non disponibile.");
    TQExport& q = *dm.QExport;
    // Declared before the gauge, so on exit the gauge closes first, then the context is cleared
    // and controls are enabled.
    RipristinoExport ripristino{dm, TLis};
    GaugeAperto g1;
    ApriGauge(g1.w, owner, TLis.recordCount(), QStringLiteral("Esportazione listino..."), true);
    if (g1.w) g1.w->moveBy(-(g1.w->height() + 20));
    // Disabled only after the guard exists, so every exit enables them again.
    TLis.disableControls();
    bool avanti = TLis.first();

    // Written beside the destination and put in its place at the end: an export that stops with
    // an error leaves an earlier file as it was.
    FileEsportazione f(nomefile);

    // The columns are the names the export query has a field for, in the list's order (its
    // layout is fixed, so the header is known before any search).
    QStringList colonne;
    for (const QString& n : ColonneListinoGrossista())
        if (n != QLatin1String("-") && TQExport::NomiCampi().contains(n)) colonne << n;
    QStringList testa;
    for (const QString& n : colonne) testa << n.left(100).trimmed();
    f.scrivi(rigaDelimitata(testa));

    const int iGruppo = TLis.fieldIndex(QStringLiteral("GRUPPO"));
    const int iSigla = TLis.fieldIndex(QStringLiteral("SIGLA"));
    const int iSel = TLis.fieldIndex(QStringLiteral("SELEZIONATO"));
    if (iGruppo < 0 || iSigla < 0 || iSel < 0)
        throw std::runtime_error("La tabella dei listini non ha i campi GRUPPO, SIGLA e SELEZIONATO.");

    for (; avanti && !TLis.eof(); avanti = TLis.next()) {
        // Only rows whose SELEZIONATO is exactly "S" are exported; every row still advances the
        // list window.
        if (TLis.value(iSel).toString() == QLatin1String("S")) {
            const QString gruppo = TLis.value(iGruppo).toString();
            const QString sigla = TLis.value(iSigla).toString();
            dm.EsportaInBaseAScheda.clear();
            // The group reaches PreparaQuery both through this context field and as an argument; a
            // negative answer is a failure.
            dm.EsportaInBaseAListino = gruppo;
            if (dm.PreparaQuery(q, gruppo, sigla, QString(), false, false) < 0)
                throw std::runtime_error(
                    QStringLiteral("Ricerca degli articoli di %1 (%2) non riuscita.").arg(sigla, gruppo).toStdString());
            // The count uses the trimmed sigla as the SIGLACODICE prefix, while PreparaQuery
            // receives it untrimmed.
            const QString tabella = GetNomeTabella(gruppo, sigla.trimmed());
            QVariant n;
            int righe = 0;
            if (tabella.isEmpty() ||
                !LeggiValoreSQL(QStringLiteral("select count(*) as N from ") + tabella +
                                    QStringLiteral(" where SIGLACODICE starting with :A"),
                                *dm.Connessione, QStringLiteral("N"), owner, n, righe,
                                {{QStringLiteral("A"), sigla.trimmed()}}))
                throw std::runtime_error(
                    QStringLiteral("Conteggio degli articoli di %1 (%2) non riuscito.").arg(sigla, gruppo).toStdString());
            // The count sizes the article window and gates the loop: with a count of 0 no row is
            // written, even if the query returned some.
            const int conteggio = n.toInt();
            GaugeAperto g2;
            ApriGauge(g2.w, owner, conteggio,
                      QStringLiteral("Esportazione marchio \"") + sigla + QLatin1Char('"'), false);
            if (conteggio > 0) {
                std::vector<int> indici;
                // Indexes are looked up again for each list; a column the query lacks gives an
                // empty value.
                for (const QString& n : colonne) indici.push_back(q.fieldIndex(n));
                // Once cancel is pressed, this check stops the rows of this list and of every
                // following list, which are still prepared and counted; the file is then put in
                // place with what was written.
                for (bool riga = q.first(); riga && !q.eof() && !(g1.w && g1.w->cancelled()); riga = q.next()) {
                    QStringList valori;
                    for (int i : indici) valori << (i < 0 ? QString() : ValoreListinoGrossista(q, i));
                    f.scrivi(rigaDelimitata(valori));
                    AvanzaGauge(g2.w);
                    // Events are processed after each row, which is how a cancel click can reach
                    // the check above.
                    kv::pumpEvents();
                }
                kv::throwIfError(q, QStringLiteral("Lettura degli articoli di %1 (%2) non riuscita").arg(sigla, gruppo));
            }
        }
        AvanzaGauge(g1.w);
        kv::pumpEvents();
    }
    // The query is closed only on success; failures arrive as exceptions, so the answer is always
    // "OK".
    q.close();
    f.chiudi();
    return QStringLiteral("OK");
}

} // namespace kelvara
