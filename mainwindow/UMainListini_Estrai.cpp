// Opening a group's search page and taking articles out of a group: Interroga, Estrai,
// EstraiXML, EstraiXML2.
#include "mainwindow/UMainListini.h"

#include "database/UArticoliXML.h"
#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Ricerca.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UEsportaDataSet.h"
#include "database/UHostQuery.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// Group names become object names and file names: letters, digits and "_" only.
bool nomeGruppoValido(const QString& g) {
    if (g.isEmpty()) return false;
    for (QChar c : g)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_')) return false;
    return true;
}

// The sheets whose fields a table in the selection layout carries after its article fields,
// in field order (each sheet's fields begin with its LISTINO).
QStringList schedeDellaTabella(const kv::MemTable& t, int campiArticolo) {
    QStringList out;
    const int n = kelvara::NumeroCampiScheda();
    static const QString suffisso = QStringLiteral("_LISTINO");
    for (int i = campiArticolo; i + n <= t.fieldCount(); i += n) {
        const QString nome = t.field(i).name;
        if (!nome.endsWith(suffisso)) break;
        out << nome.left(nome.size() - suffisso.size());
    }
    return out;
}

// Article XML of a private table with the sheets it carries (never those the user activated).
QString xmlDellaTabella(kv::MemTable& t, int campiArticolo) {
    return ScriviArticoliXML(t, campiArticolo, schedeDellaTabella(t, campiArticolo), kelvara::NumeroCampiScheda());
}

// Copies at most 99 hits with a code into the table. Hits that could not be read raise: a part of
// them is never answered as all of them.
void copiaRisultati(kv::MemTable& t, kv::DataSet& q, const QString& listino) {
    int contatore = 1;
    for (bool ok = q.first(); ok && !q.eof() && contatore < 100; ok = q.next()) {
        if (q.text(QStringLiteral("SIGLACODICE")).isEmpty()) continue;
        t.append();
        for (int f = 0; f < t.fieldCount(); ++f) {
            if (t.field(f).calculated) continue;
            const int k = q.fieldIndex(t.field(f).name);
            if (k >= 0 && !q.field(k).calculated) t.setValue(f, q.value(k));
        }
        t.setValue(QStringLiteral("LISTINO_PROVENIENZA"), listino);
        t.post();
        ++contatore;
    }
    if (q.isError())
        throw std::runtime_error(QStringLiteral("Lettura degli articoli non riuscita: %1").arg(q.errorText()).toStdString());
}

} // namespace

QWidget* TWMainListini::PaginaGruppo(const QString& gruppo) const {
    const QString name = QStringLiteral("OFFICEPAGE_") + gruppo;
    for (int i = 0; i < PaginaPrinc->count(); ++i)
        if (PaginaPrinc->widget(i)->objectName() == name) return PaginaPrinc->widget(i);
    return nullptr;
}

QString TWMainListini::GruppoPredefinito() const {
    // The first group of the catalogue, "LISTINI_METEL" when it is among them.
    QString out = QStringLiteral("*");
    try {
        if (!DMQuillon || !DMQuillon->Connessione) return out;
        kv::SqlQuery q(*DMQuillon->Connessione, QStringLiteral("Select distinct GRUPPO from ELENCOLIS"));
        if (!q.open()) return out;
        bool primo = true;
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) {
            const QString g = q.text(QStringLiteral("GRUPPO"));
            if (primo) out = g;
            primo = false;
            if (g == QLatin1String("LISTINI_METEL")) return g;
        }
        if (q.isError()) return QStringLiteral("*");
    } catch (...) {
    }
    return out;
}

TFrameRicercaSuListino* TWMainListini::ApriPaginaGruppo(const QString& gruppo) {
    if (QWidget* page = PaginaGruppo(gruppo)) {
        PaginaPrinc->setCurrentWidget(page);
        TFrameRicercaSuListino* frame = FrameRicerca(gruppo);
        if (frame && isVisible()) frame->GrigliaListino->setFocus();
        return frame;
    }
    if (!nomeGruppoValido(gruppo)) throw std::invalid_argument("Nome di listino non valido: " + gruppo.toStdString());
    auto* nuova = new QWidget(PaginaPrinc);
    nuova->setObjectName(QStringLiteral("OFFICEPAGE_") + gruppo);
    auto* l = new QVBoxLayout(nuova);
    l->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TFrameRicercaSuListino(nuova);
    frame->setObjectName(QStringLiteral("FRAME_") + gruppo);
    frame->SettaNumeroSelezionati = [this] { SettaNumeroSelezionati(); };
    frame->ScriviAltezzaBarra = [this](const QString& h) { AltezzaBarra->setText(h); };
    l->addWidget(frame);
    bool ok = false;
    int altezza = AltezzaBarra->text().toInt(&ok);
    if (!ok) altezza = 16;
    frame->InitFrame(gruppo, altezza);
    PaginaPrinc->insertTab(0, nuova, QStringLiteral("Listino: ") + gruppo);
    PaginaPrinc->setCurrentIndex(0);
    return frame;
}

TFrameRicercaSuListino* TWMainListini::Interroga(const QString& listino, const QString& codice) {
    QString gruppo = listino;
    if (gruppo.trimmed().isEmpty()) return nullptr;
    if (gruppo.trimmed() == QLatin1String("*")) gruppo = GruppoPredefinito();
    if (gruppo.trimmed().isEmpty()) return nullptr;

    QString cod = codice.isEmpty() ? QStringLiteral("----") : codice;
    TFrameRicercaSuListino* frame = ApriPaginaGruppo(gruppo);
    if (!frame) return nullptr;
    if (cod == QLatin1String("----")) cod = frame->EdCodice->count() > 0 ? frame->EdCodice->itemText(0) : QString();
    frame->EdCodice->setEditText(cod);
    frame->BCerca0->click();
    if (isVisible()) frame->GrigliaListino->setFocus();
    return frame;
}

QString TWMainListini::Estrai(const QString& listino, const QString& codice, const QString& tipo,
                              const QString& nomefile) {
    QString gruppo = listino;
    if (gruppo.trimmed().isEmpty()) return {};
    if (gruppo.trimmed() == QLatin1String("*")) gruppo = GruppoPredefinito();
    if (gruppo.trimmed().isEmpty()) return {};
    TFrameRicercaSuListino* frame = ApriPaginaGruppo(gruppo);
    if (!frame) return {};
    if (isVisible()) frame->GrigliaListino->setFocus();
    // No marker here: the code goes in as given, the empty code included.
    frame->EdCodice->setEditText(codice);
    frame->BCerca0->click();
    kv::SqlQuery* q = frame->QueryLis.get();
    // The query itself tells whether there is anything to write (a grid grouped by the database
    // has read none of its rows); a search that failed is a failure, not an empty result.
    if (!q) return {};
    if (!q->isOpen() || q->isEmpty()) return q->isError() ? QStringLiteral("ERR") : QString();
    const bool ok = EsportaDataSet(*q, nomefile, tipo, QStringLiteral(";"), QStringLiteral("\""), true);
    // The export read the cursor to its end: the grid reads its rows again.
    frame->Modello->reload();
    return ok ? QStringLiteral("OK") : QStringLiteral("ERR");
}

QString TWMainListini::EstraiXML(const QString& listino, const QString& codice, const QString& schedasconto) {
    if (!DMQuillon || !DMQuillon->QuerySuListini) return {};
    kelvara::TQuerySuListini& q = *DMQuillon->QuerySuListini;
    kelvara::TSelezioneSchede& sel = *DMQuillon->Selezione;
    q.close();
    try {
        if (kelvara::PreparaQuery(q, listino, codice, QString(), false, false) < 0 || q.isEmpty()) return {};
    } catch (const std::exception&) {
        return {};
    }
    kv::MemTable t(QStringLiteral("TEstrai"));
    t.setFields(sel.TMemTracciatiSel.fields());
    const int campiArticolo = t.fieldCount();
    int primo = 0, ultimo = 0;
    // A name that cannot become field names gives no sheet columns.
    sel.CreaCampiScheda(schedasconto, t, primo, ultimo);
    t.onCalcFields = &kelvara::TSelezioneSchede::TMemSelezionatiCalcFields;
    t.open();
    copiaRisultati(t, q, listino);
    if (t.storedRowCount() == 0) return {};
    if (!schedasconto.isEmpty() && ultimo >= primo) {
        const QString elenco = kelvara::GetElencoSchedeSco(*DMQuillon->Connessione);
        if (elenco.contains(schedasconto + QLatin1Char(';'))) sel.ApplicaSchedaSconti(schedasconto, t, false);
        // The named sheet is then the one active on the selection page, in place of the user's
        // (closing the table deactivates them): what the host reads next is priced by it.
        // A name that cannot become field names has no columns and activates nothing.
        kv::MemTable& attive = sel.TMemSchedeAttive;
        attive.close();
        attive.open();
        attive.append();
        attive.setValue(0, schedasconto);
        attive.post();
    }
    // The XML carries the table's own sheet, now the active one.
    return xmlDellaTabella(t, campiArticolo);
}

QString TWMainListini::EstraiXML2(const QString& listino, const QString& sigla, const QString& codice,
                                  const QString& dove) {
    if (!DMQuillon || !DMQuillon->QuerySuListini) return {};
    kelvara::TQuerySuListini& q = *DMQuillon->QuerySuListini;
    q.close();
    try {
        int r = -1;
        if (dove == QLatin1String("CODICE")) r = kelvara::PreparaQuery(q, listino, codice, QString(), false, false);
        else if (dove == QLatin1String("DESCR")) r = kelvara::PreparaQuery(q, listino, sigla, codice, true, false);
        else if (dove == QLatin1String("CODICE2")) r = kelvara::PreparaQuery(q, listino, codice, QString(), false, true);
        if (r < 0 || !q.isOpen() || q.isEmpty()) return {};
    } catch (const std::exception&) {
        return {};
    }
    kv::MemTable t(QStringLiteral("TEstrai2"));
    t.setFields(DMQuillon->Selezione->TMemTracciatiSel.fields());
    const int campiArticolo = t.fieldCount();
    t.open();
    copiaRisultati(t, q, listino);
    if (t.storedRowCount() == 0) return {};
    return xmlDellaTabella(t, campiArticolo);
}
