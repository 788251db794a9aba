// The special-lists update window: the index of one folder of the maker's server, the filters
// and counts, and the run that downloads and imports the ticked lists one after another.
#include "update/UListiniDaAggiornare2.h"

#include "database/UDMQuillon.h"
#include "platform/net/HttpClient.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "platform/gui/GridGroupModel.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"
#include "platform/gui/Theme.h"
#include "platform/sys/EventPump.h"
#include "update/UAziendeMetel.h"
#include "update/UImportaListinoXLS.h"
#include "update/URigaRicerca.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using kv::FieldDef;
using kv::FieldType;
using kv::MemTable;

namespace {

// Runs a count query on t and reads the single TOTRIGHE column back through campi; returns 0 if
// the table is closed or the query fails, so the status panels show 0 rather than an error.
int conta(MemTable& t, const QString& sql) {
    QVariantList campi{QStringLiteral("TOTRIGHE")};
    if (!t.isOpen() || !EseguiTxQuery(t, sql, {}, {}, &campi)) return 0;
    return campi.value(0).toInt();
}

} // namespace

// The window deletes itself when closed and stays above other windows.
TWListiniDaAggiornare2::TWListiniDaAggiornare2(QWidget* owner) : kv::FormDialog(owner) {
    setObjectName(QStringLiteral("WListiniDaAggiornare2"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(820, 560);
    TLis = std::make_unique<MemTable>(QStringLiteral("TLis"));
    // INIZIALE and RAGGRUPPAMENTO are never filled by the loader; TLisBeforePost derives both from
    // GRUPPO and DENOMINAZIONE on every post.
    TLis->setFields({FieldDef::str("GRUPPO", 50), FieldDef::str("INIZIALE", 4), FieldDef::str("SIGLA", 10),
                     FieldDef::str("DENOMINAZIONE", 50), FieldDef::of("ULTIMOAGGIORNAMENTO", FieldType::Date),
                     FieldDef::str("ATTIVATO", 1), FieldDef::of("DATADISPONIBILE", FieldType::Date),
                     FieldDef::str("SELEZIONATO", 1), FieldDef::of("AVANZAMENTO", FieldType::Integer),
                     FieldDef::str("ESITO", 1),
                     // The group rows of the grid: list group and initial letters together.
                     FieldDef::str("RAGGRUPPAMENTO", 60)});
    // Every post first normalises the row and then refreshes the counts and the visibility of "
    // Aggiorna".
    TLis->beforePost = [this](MemTable& t) { TLisBeforePost(t); };
    TLis->afterPost = [this](MemTable&) { TLisAfterPost(); };

    auto* v = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    auto* h = new QHBoxLayout(top);
    auto* filtri = new QVBoxLayout;
    Filtro1 = new QCheckBox(QStringLiteral("Visualizza solo listini attivati"), top);
    Filtro1->setObjectName(QStringLiteral("Filtro1"));
    Filtro2 = new QCheckBox(QStringLiteral("Visualizza solo listini  da aggiornare"), top);
    Filtro2->setObjectName(QStringLiteral("Filtro2"));
    // With both filters ticked, mode 0 shows only activated lists whose available date is newer
    // than the installed one.
    Filtro1->setChecked(true);
    Filtro2->setChecked(true);
    filtri->addWidget(Filtro1);
    filtri->addWidget(Filtro2);
    h->addLayout(filtri);
    // Filtro3, Filtro3Bottone, BAggiorna and BInterrompi are not created in this constructor but
    // are used from here on, and CollegaComandi below connects them to the search, update and stop
    // handlers.
    AccodaComandi(h, top, QStringLiteral("Cerca un listino per descrizione (anche parziale)"),
                  QStringLiteral("cerca (F10)"));
    v->addWidget(top);

    GView = new kv::GridView(this);
    GView->setObjectName(QStringLiteral("GView"));
    model_ = new kv::GridModel(TLis.get(), GView);
    // Table, flat model and group model are chained: rows sit under their RAGGRUPPAMENTO key,
    // which is also the group caption as it stands, and groups cannot be collapsed.
    gruppi_ = new kv::GridGroupModel(model_, QStringLiteral("RAGGRUPPAMENTO"), GView);
    gruppi_->groupCaption = [](const QString& key, int) { return key; };
    gruppi_->setAlwaysExpanded(true);
    // The tick box is the only column made editable here.
    auto* sel = gruppi_->createColumn(QStringLiteral("SELEZIONATO"));
    sel->setKind(kv::GridColumnKind::CheckBox);
    sel->setEditable(true);
    GView->setGridModel(gruppi_);
    // The check box, the progress bar and the outcome have no caption.
    kelvara::DisponiColonneGriglia(*GView, {{"SELEZIONATO", "", 24},
                                            {"SIGLA", "Sigla", 60},
                                            {"DENOMINAZIONE", "Denominazione", 320},
                                            {"DATADISPONIBILE", "Disponibile", 90},
                                            {"AVANZAMENTO", "", 60},
                                            {"ESITO", "", 40}});
    kelvara::TBarraAvanzamento::Installa(GView, QStringLiteral("AVANZAMENTO"));
    GView->bandedHeader()->hide();
    GView->setGroupRowStyle(QColor(0xd8, 0xe4, 0xf8), QColor(0x00, 0x00, 0x40));
    GView->setShowGrid(true);
    // The outcome shows as an icon: a tick for "S", a cross for "N".
    GView->customDrawCell = [this](const QModelIndex& index, QStyleOptionViewItem& o) {
        // Only the ESITO cell is redrawn; its text is always cleared, so "S"/"N" never shows as
        // letters, and an empty outcome leaves the cell blank.
        if (GView->fieldNameAt(index) != QLatin1String("ESITO")) return;
        const QString e = index.data(Qt::DisplayRole).toString();
        o.text.clear();
        if (e.isEmpty()) return;
        o.icon = style()->standardIcon(e == QLatin1String("S") ? QStyle::SP_DialogApplyButton
                                                               : QStyle::SP_DialogCancelButton);
        o.features |= QStyleOptionViewItem::HasDecoration;
        o.decorationAlignment = Qt::AlignCenter;
    };
    v->addWidget(GView, 1);

    Barra = new QStatusBar(this);
    Barra->setObjectName(QStringLiteral("Barra"));
    // Each status panel gets the same stretch, so they share the bar's width.
    for (QLabel*& p : Pannelli) {
        p = new QLabel(Barra);
        Barra->addWidget(p, 1);
    }
    v->addWidget(Barra);

    Popup = new QMenu(this);
    // The popup's selection entries pass their mode to Selezionatutto1Click.
    kelvara::AggiungiVociSelezione(Popup, this, [this](int modo) { Selezionatutto1Click(modo); });
    GView->setPopupMenu(Popup);

    // Both filters share one handler, which also clears all ticks.
    connect(Filtro1, &QCheckBox::clicked, this, &TWListiniDaAggiornare2::Filtro1Click);
    connect(Filtro2, &QCheckBox::clicked, this, &TWListiniDaAggiornare2::Filtro1Click);
    CollegaComandi(this, [this] { Filtro3PropertiesButtonClick(); }, [this] { BAggiornaClick(); },
                   [this] { BInterrompiClick(); });

    if (DMQuillon) {
        kv::SettaGrafica(this, DMQuillon->Stile_1, DMQuillon->Stile_2, DMQuillon->Stile_3, DMQuillon->Stile_4,
                         DMQuillon->Stile_5);
        Server = DMQuillon->ServerProduttore;
        CartellaTemporanea = DMQuillon->CartellaTemporanea;
    }
    // The buttons stay hidden until TLisAfterPost finds at least one ticked row.
    BAggiorna->setVisible(false);
    BInterrompi->setVisible(false);
}

TWListiniDaAggiornare2::~TWListiniDaAggiornare2() {
    delete GView; // the view goes before the table it shows
    GView = nullptr;
}

// Normalises the current row before it is stored. A missing DATADISPONIBILE takes
// ULTIMOAGGIORNAMENTO, so that row never passes Filtro2's strict ">" test. SELEZIONATO becomes "N"
// unless it is "S". ESITO stays empty or becomes "S"/"N". A null AVANZAMENTO becomes 0. The text
// keys are uppercased and trimmed before INIZIALE is computed. For example, GRUPPO " abc " becomes
// "ABC", and RAGGRUPPAMENTO becomes "ABC", two spaces, then the initial group. Any exception is
// swallowed and the row posts as far as it got.
void TWListiniDaAggiornare2::TLisBeforePost(MemTable& t) {
    try {
        if (t.isNull(QStringLiteral("DATADISPONIBILE")))
            t.setValue(QStringLiteral("DATADISPONIBILE"), t.value(QStringLiteral("ULTIMOAGGIORNAMENTO")));
        if (t.text(QStringLiteral("SELEZIONATO")) != QLatin1String("S")) t.setValue(QStringLiteral("SELEZIONATO"), QStringLiteral("N"));
        const QString esito = t.text(QStringLiteral("ESITO"));
        if (!esito.isEmpty() && esito != QLatin1String("S")) t.setValue(QStringLiteral("ESITO"), QStringLiteral("N"));
        if (t.isNull(QStringLiteral("AVANZAMENTO"))) t.setValue(QStringLiteral("AVANZAMENTO"), 0);
        for (const char* c : {"GRUPPO", "SIGLA", "DENOMINAZIONE"})
            t.setValue(QLatin1String(c), t.text(QLatin1String(c)).toUpper().trimmed());
        const QString iniziale = kelvara::GruppoIniziale(t.text(QStringLiteral("DENOMINAZIONE")));
        t.setValue(QStringLiteral("INIZIALE"), iniziale);
        t.setValue(QStringLiteral("RAGGRUPPAMENTO"), t.text(QStringLiteral("GRUPPO")) + QStringLiteral("  ") + iniziale);
    } catch (...) {
    }
}

// Counts are refreshed only in mode 0: posts made while loading (mode 1) or updating (mode 2)
// leave the panels untouched. FormShow and BAggiornaClick call this again once they return to mode
// 0.
void TWListiniDaAggiornare2::TLisAfterPost() {
    if (modo_ != 0 || !TLis->isOpen()) return;
    Pannelli[0]->setText(QStringLiteral("Totale listini: %1").arg(conta(*TLis, QStringLiteral("select count(sigla) as TOTRIGHE from DATASET"))));
    const int sel = conta(*TLis, QStringLiteral("select count(sigla) as TOTRIGHE from DATASET where SELEZIONATO='S'"));
    Pannelli[1]->setText(QStringLiteral("Selezionati: %1").arg(sel));
    // During an update the button's visibility is left to BAggiornaClick.
    if (!aggiornando_) BAggiorna->setVisible(sel > 0);
}

// Builds the row filter from the mode. Mode 2 keeps only ticked rows, and mode 1 uses an empty
// condition. Mode 0 joins the active filters with AND, for example "ATTIVATO = 'S' AND
// DATADISPONIBILE > ULTIMOAGGIORNAMENTO" plus the search condition when Filtro3 has text.
void TWListiniDaAggiornare2::TLisFilterRecord() {
    QString cond;
    if (modo_ == 2) {
        cond = QStringLiteral("SELEZIONATO = 'S'");
    } else if (modo_ == 0) {
        QStringList parti;
        if (Filtro1->isChecked()) parti << QStringLiteral("ATTIVATO = 'S'");
        if (Filtro2->isChecked()) parti << QStringLiteral("DATADISPONIBILE > ULTIMOAGGIORNAMENTO");
        if (!Filtro3->text().isEmpty())
            parti << kelvara::CondizioneTestoCercato(Filtro3->text(), {"DENOMINAZIONE", "SIGLA"});
        cond = parti.join(QStringLiteral(" AND "));
    }
    try {
        TLis->setFilter(cond);
    } catch (...) {
        // A condition the table rejects falls back to no filter, showing every row rather than
        // none.
        TLis->clearFilter();
    }
    // Re-expanding after each refilter keeps newly shown groups open.
    gruppi_->expandAll();
}

// Changing the mode reapplies the filter at once.
void TWListiniDaAggiornare2::impostaModo(int modo) {
    modo_ = modo;
    TLisFilterRecord();
}

void TWListiniDaAggiornare2::showEvent(QShowEvent* e) {
    kv::FormDialog::showEvent(e);
    if (!mostrato_) {
        mostrato_ = true;
        // Loading is deferred through a zero-delay timer so the window is shown before the
        // download starts, and only on the first show.
        QTimer::singleShot(0, this, [this] { FormShow(); });
    }
}

// Loads the index only once. Controls are detached and mode 1 drops all filtering while rows are
// appended.
void TWListiniDaAggiornare2::FormShow() {
    if (caricato_) return;
    TLis->disableControls();
    impostaModo(1);
    const kelvara::TipoListinoXLS* tipo = kelvara::TipoListino(Tipo);
    if (tipo) {
        setWindowTitle(QString::fromUtf8(tipo->caption));
        QString base = Server.trimmed();
        while (base.endsWith(u'/')) base.chop(1);
        const QString cartella = kelvara::ScaricaElenco(
            (base + QLatin1String(tipo->cartella) + QStringLiteral("ELENCO.zip")).toUpper(), CartellaTemporanea,
            Oggi.isValid() ? Oggi : QDate::currentDate());
        // ScaricaElenco signals failure with "ERR"; otherwise the returned folder must hold
        // ELENCO_1.XLS.
        if (cartella != QLatin1String("ERR")) CaricaIndice(cartella + QStringLiteral("/ELENCO_1.XLS"));
    }
    // An index that could not be read leaves an empty list, which the counts show too.
    if (!TLis->isOpen()) TLis->open();
    BAggiorna->setVisible(false);
    BInterrompi->setVisible(false);
    impostaModo(0);
    TLis->enableControls();
    TLis->first();
    // caricato_ is set before the count refresh, and the refresh is needed because every post made
    // during loading was ignored in mode 1.
    caricato_ = true;
    TLisAfterPost();
}

// Returns false and leaves the table as it was if the type is unknown, the file is missing or
// LeggiIndice fails. Otherwise it reopens the table and appends one row per index entry.
bool TWListiniDaAggiornare2::CaricaIndice(const QString& file) {
    const kelvara::TipoListinoXLS* tipo = kelvara::TipoListino(Tipo);
    if (!tipo || !QFileInfo::exists(file)) return false;
    std::vector<kelvara::VoceIndice> voci;
    if (!kelvara::LeggiIndice(file, tipo->metel, Oggi.isValid() ? Oggi : QDate::currentDate(), voci)) return false;
    TLis->close();
    TLis->open();
    for (const kelvara::VoceIndice& v : voci) {
        TLis->append();
        TLis->setValue(QStringLiteral("GRUPPO"), v.gruppo);
        TLis->setValue(QStringLiteral("SIGLA"), v.sigla);
        TLis->setValue(QStringLiteral("DENOMINAZIONE"), v.denominazione);
        TLis->setValue(QStringLiteral("DATADISPONIBILE"), v.datadisponibile);
        // Without a database connection every list counts as not installed: kDataNonInstallato and
        // "N".
        std::pair<QDate, QString> stato{kelvara::kDataNonInstallato, QStringLiteral("N")};
        if (DMQuillon && DMQuillon->Connessione)
            stato = kelvara::StatoListinoInstallato(*DMQuillon->Connessione, v.gruppo.trimmed(), v.sigla.trimmed().toUpper());
        TLis->setValue(QStringLiteral("ULTIMOAGGIORNAMENTO"), stato.first);
        TLis->setValue(QStringLiteral("ATTIVATO"), stato.second);
        TLis->setValue(QStringLiteral("SELEZIONATO"), QStringLiteral("N"));
        TLis->post();
    }
    // The sort matches the grouping; INIZIALE is already filled because each post went through
    // TLisBeforePost.
    TLis->sortBy({QStringLiteral("GRUPPO"), QStringLiteral("INIZIALE"), QStringLiteral("DENOMINAZIONE")});
    return true;
}

// Clears every tick and progress value with two update queries, but keeps the outcomes.
void TWListiniDaAggiornare2::azzeraSpunteEAvanzamento() {
    if (!TLis->isOpen()) return;
    EseguiTxQuery(*TLis, QStringLiteral("Update DATASET set SELEZIONATO='N'"));
    EseguiTxQuery(*TLis, QStringLiteral("Update DATASET set AVANZAMENTO=0"));
}

// Ignored while an update runs. Each filter or search change clears all ticks, so no row can stay
// ticked while the new filter hides it. The counts are then refreshed.
void TWListiniDaAggiornare2::Filtro1Click() {
    if (aggiornando_) return;
    impostaModo(0);
    azzeraSpunteEAvanzamento();
    TLisFilterRecord();
    TLisAfterPost();
}

void TWListiniDaAggiornare2::Filtro3PropertiesButtonClick() { Filtro1Click(); }

void TWListiniDaAggiornare2::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F10) {
        Filtro3PropertiesButtonClick();
        return;
    }
    // Escape is swallowed during an update so it cannot close the window.
    if (e->key() == Qt::Key_Escape && aggiornando_) return;
    kv::FormDialog::keyPressEvent(e);
}

void TWListiniDaAggiornare2::Selezionatutto1Click(int tag) {
    if (aggiornando_ || !TLis->isOpen()) return;
    // Ticks rows by the popup's mode, keyed on SIGLA, and then recounts.
    kelvara::SelezionaRigheGriglia(*TLis, tag, GView, QStringLiteral("SIGLA"));
    TLisAfterPost();
}

// Returns false during an update or when the code is not in the table; the post refreshes the
// counts through afterPost.
bool TWListiniDaAggiornare2::Spunta(const QString& sigla, bool on) {
    if (aggiornando_ || !TLis->locate(QStringLiteral("SIGLA"), sigla)) return false;
    TLis->edit();
    TLis->setValue(QStringLiteral("SELEZIONATO"), on ? QStringLiteral("S") : QStringLiteral("N"));
    TLis->post();
    return true;
}

// Moves the current row to the code; nothing happens if it is not found. The importer's progress
// callback writes through here.
void TWListiniDaAggiornare2::imposta(const QString& sigla, const QString& campo, const QVariant& valore) {
    if (!TLis->locate(QStringLiteral("SIGLA"), sigla)) return;
    TLis->edit();
    TLis->setValue(campo, valore);
    TLis->post();
}

// Needs a known type, a connection and the row. Name and date are read before the import because
// the progress callback moves the current row.
bool TWListiniDaAggiornare2::AggiornaSiglaCorrente(const QString& sigla, int record_idx) {
    (void)record_idx;
    const kelvara::TipoListinoXLS* tipo = kelvara::TipoListino(Tipo);
    if (!tipo || !DMQuillon || !DMQuillon->Connessione || !TLis->locate(QStringLiteral("SIGLA"), sigla)) return false;
    const QString denominazione = TLis->text(QStringLiteral("DENOMINAZIONE"));
    const QDate data = TLis->date(QStringLiteral("DATADISPONIBILE"));
    // A new importer per list: it polls Annulla to stop and writes its percentage into this code's
    // row.
    imp_ = std::make_unique<kelvara::TImportaListinoXLS>(*DMQuillon->Connessione, DMQuillon->Progetto);
    imp_->Annullato = [this] { return Annulla; };
    imp_->Avanzamento = [this, sigla](int p) { imposta(sigla, QStringLiteral("AVANZAMENTO"), p); };
    const kelvara::EsitoAggiornamento e =
        kelvara::AggiornaSiglaCorrente(*imp_, *tipo, Server, CartellaTemporanea, sigla, denominazione, data,
                                       Oggi.isValid() ? Oggi : QDate::currentDate());
    if (e.scaricato) {
        // The row's outcome; once the list is imported the user's date of it is the server's (a
        // list that failed or was interrupted keeps its date and is still one to update).
        if (TLis->locate(QStringLiteral("SIGLA"), sigla)) {
            TLis->edit();
            TLis->setValue(QStringLiteral("AVANZAMENTO"), 100);
            TLis->setValue(QStringLiteral("ESITO"), e.ok ? QStringLiteral("S") : QStringLiteral("N"));
            if (e.ok) {
                TLis->setValue(QStringLiteral("ULTIMOAGGIORNAMENTO"), data);
                TLis->setValue(QStringLiteral("ATTIVATO"), QStringLiteral("S"));
            }
            TLis->post();
        }
    }
    // The importer is dropped before returning, whatever the outcome. The result is true only when
    // the list was both downloaded and imported.
    imp_.reset();
    return e.scaricato && e.ok;
}

void TWListiniDaAggiornare2::BAggiornaClick() {
    // Nothing happens during an update, with the table closed, or with no stored rows.
    if (aggiornando_ || !TLis->isOpen() || TLis->storedRowCount() == 0) return;
    InviaMessaggioFinestra(QString::fromLatin1(kClasseAvvisoListini), WM_AVVISO_LISTINI_OFFSET, 1);
    Annulla = false;
    // The update is the window's work: closing the window meanwhile asks whether to stop it.
    Lavoro lavoro(*this);
    aggiornando_ = true;
    BAggiorna->setVisible(false);
    BInterrompi->setVisible(true);
    // Mode 2 leaves only ticked rows, so the collection below takes just those.
    impostaModo(2);
    TLis->first();
    GView->setEnabled(false);
    Filtro1->setEnabled(false);
    Filtro2->setEnabled(false);
    Filtro3Bottone->setEnabled(false);
    // The ticked lists are taken now: nothing done meanwhile changes the list under the loop.
    QStringList sigle;
    for (bool ok = TLis->first(); ok && !TLis->eof(); ok = TLis->next()) sigle << TLis->text(QStringLiteral("SIGLA"));
    bool ok = true;
    // "Interrompi" stops a download under way too, not only the reading of a workbook.
    kv::HttpCancelScope interruzione([this] { return Annulla; });
    // After the first failure ok stays false and later codes are skipped. For example, with A, B
    // and C ticked and B failing, C is never tried. Events are still pumped each turn so
    // Interrompi can set Annulla.
    for (int i = 0; i < sigle.size() && !Annulla; ++i) {
        if (ok) ok = AggiornaSiglaCorrente(sigle[i], i);
        kv::pumpEvents(true);
    }
    // Annulla is reset so the next run starts clean.
    Annulla = false;
    aggiornando_ = false;
    GView->setEnabled(true);
    Filtro1->setEnabled(true);
    Filtro2->setEnabled(true);
    Filtro3Bottone->setEnabled(true);
    BAggiorna->setVisible(true);
    BInterrompi->setVisible(false);
    // After a failure the view stays in mode 2, showing the ticked rows and their outcomes. Only
    // full success returns to mode 0 and recounts. The owner's list is reloaded in both cases.
    if (ok) {
        impostaModo(0);
        TLisAfterPost();
    }
    if (M_AggiornaElencoClick) M_AggiornaElencoClick();
}

void TWListiniDaAggiornare2::closeWork() { TLis->close(); }

// A panel index outside 0–2 gives an empty string.
QString TWListiniDaAggiornare2::TestoStato(int panel) const {
    return panel >= 0 && panel < 3 ? Pannelli[panel]->text() : QString();
}

// Collects SIGLA from rows 0 to recordCount()-1 by index, or returns an empty list when the table
// is closed.
QStringList TWListiniDaAggiornare2::SigleVisibili() {
    QStringList out;
    if (!TLis->isOpen()) return out;
    const int f = TLis->fieldIndex(QStringLiteral("SIGLA"));
    for (int r = 0; r < TLis->recordCount(); ++r) out << TLis->valueAt(r, f).toString();
    return out;
}
