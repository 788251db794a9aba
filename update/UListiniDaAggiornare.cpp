// The Metel update window: its pages of activated and not yet activated codes, the manufacturer
// list loaded when it opens, the filters and counts, and the update run over the ticked codes.
#include "update/UListiniDaAggiornare.h"

#include "database/UDMQuillon.h"
#include "platform/net/HttpClient.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"
#include "platform/gui/Theme.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/TerminationSignals.h"
#include "update/UAziendeMetel.h"
#include "update/UGrigliaIniziali.h"
#include "update/URigaRicerca.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

// Global pointer to the open window; the destructor resets it only when it still points at this
// window, so a newer window's pointer is left alone.
TWListiniDaAggiornare* WListiniDaAggiornare = nullptr;

using kv::FieldDef;
using kv::FieldType;
using kv::MemTable;

namespace {

// Date written at activation (ELENCOLIS ULTIMOAGGIORNAMENTO and AZIENDEMETEL DATAULTDWL). The
// colouring also treats a missing date as this date, so a code just activated shows red against
// any later server date.
const QDate kData2000(2000, 1, 1);

// Picks the first usable folder: DMQuillon's CartellaTemporanea, then PRGDIR + "/TEMP", then the
// system temp path + "/Kelvara". The folder is created on each call. A failed mkpath is not
// reported, and the path is returned anyway.
QString cartellaTemporanea() {
    QString c = DMQuillon ? DMQuillon->CartellaTemporanea : QString();
    if (c.isEmpty() && DMQuillon) c = DMQuillon->PRGDIR + QStringLiteral("/TEMP");
    if (c.isEmpty()) c = QDir::tempPath() + QStringLiteral("/Kelvara");
    QDir().mkpath(c);
    return c;
}

} // namespace

// The progress cell of the code being imported: the AVANZAMENTO of a row of "ATTIVATI".
class TWListiniDaAggiornare::Cella : public DownloadTarget {
public:
    explicit Cella(TWListiniDaAggiornare& w) : w_(w) {}
    // Moves to the row, writes the percent into AVANZAMENTO and posts. It then returns to the
    // bookmarked record so the cursor stays where it was. The column argument is ignored. A row
    // that setRecNo cannot reach is left untouched. Each post runs ListiniBeforePost and
    // ListiniAfterPost.
    void setCellPercent(int row, int, int percent) override {
        MemTable& t = *w_.TLisA;
        const qint64 bm = t.bookmark();
        if (!t.setRecNo(row)) return;
        t.edit();
        t.setValue(QStringLiteral("AVANZAMENTO"), percent);
        t.post();
        if (bm >= 0) t.gotoBookmark(bm);
    }

private:
    TWListiniDaAggiornare& w_;
};

// The status bar: caption in panel 0, progress in panel 1.
class TWListiniDaAggiornare::Stato : public DownloadTarget {
public:
    explicit Stato(TWListiniDaAggiornare& w) : w_(w) {}
    // The real maximum is kept here and the bar stays at 0..100, so positions are shown as
    // percentages.
    void setMaximum(qint64 m) override {
        max_ = m;
        w_.BarraProgresso->setMaximum(100);
    }
    qint64 maximum() const override { return max_; }
    void setPosition(qint64 p) override {
        // For example, a maximum of 2000 and a position of 500 give 25. The result is capped at
        // 100, and a maximum of 0 keeps the bar at 0.
        w_.BarraProgresso->setValue(max_ > 0 ? int(std::min<qint64>(100, p * 100 / max_)) : 0);
        if (max_ > 0 && p >= max_) w_.BarraProgresso->setValue(100);
    }
    void setCaption(const QString& c) override { w_.BarraTesto->setText(c); }

private:
    TWListiniDaAggiornare& w_;
    qint64 max_ = 0;
};

// Builds both tables and the widgets. The manufacturer list is not read here: showEvent starts the
// single-shot timer, and TTTTimer loads it once the window is up.
TWListiniDaAggiornare::TWListiniDaAggiornare(QWidget* owner) : kv::FormDialog(owner) {
    // FormCreate
    setObjectName(QStringLiteral("WListiniDaAggiornare"));
    setWindowTitle(QStringLiteral("Seleziona listini da aggiornare"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 600);
    TLisA = std::make_unique<MemTable>(QStringLiteral("TLisA"));
    TLisNA = std::make_unique<MemTable>(QStringLiteral("TLisNA"));
    // Both tables get the same fields and the same post hooks, so a row can be copied from one
    // page to the other with CopiaRecord.
    definisciTabella(*TLisA);
    definisciTabella(*TLisNA);
    cella_ = std::make_unique<Cella>(*this);

    auto* v = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PTop"));
    auto* h = new QHBoxLayout(top);
    Filtro2 = new QCheckBox(QStringLiteral("Visualizza solo listini  da aggiornare"), top);
    Filtro2->setObjectName(QStringLiteral("Filtro2"));
    h->addWidget(Filtro2);
    AccodaComandi(h, top, QStringLiteral("Cerca un listino per descrizione (anche parziale)"),
                  QStringLiteral("AGGIORNA VISUALIZZAZIONE (F10)"));
    v->addWidget(top);

    Pager = new QTabWidget(this);
    Pager->setObjectName(QStringLiteral("Pager"));
    Pager->setTabPosition(QTabWidget::West);
    // The true flag adds the ESITO column, so only the ATTIVATI page shows the outcome of an
    // update.
    GViewAttivati = creaVista(*TLisA, modelA_, gruppiA_, true);
    GViewAttivati->setObjectName(QStringLiteral("GViewAttivati"));
    cxGridDBTableView1 = creaVista(*TLisNA, modelNA_, gruppiNA_, false);
    cxGridDBTableView1->setObjectName(QStringLiteral("cxGridDBTableView1"));
    Pager->addTab(GViewAttivati, QStringLiteral("ATTIVATI"));
    Pager->addTab(cxGridDBTableView1, QStringLiteral("DA ATTIVARE"));
    v->addWidget(Pager, 1);

    Barra = new QStatusBar(this);
    Barra->setObjectName(QStringLiteral("Barra"));
    BarraTesto = new QLabel(Barra);
    BarraProgresso = new QProgressBar(Barra);
    BarraProgresso->setRange(0, 100);
    BarraProgresso->setValue(0);
    Barra->addWidget(BarraTesto, 1);
    Barra->addPermanentWidget(BarraProgresso);
    v->addWidget(Barra);
    stato_ = std::make_unique<Stato>(*this);

    Popup = new QMenu(this);
    // The menu's tags count from 0, the selection modes from 1.
    kelvara::AggiungiVociSelezione(Popup, this, [this](int modo) { Selezionatutto1Click(modo - 1); });
    GViewAttivati->setPopupMenu(Popup);
    cxGridDBTableView1->setPopupMenu(Popup);

    // Single-shot, 100 ms after showEvent starts it, so the window can paint before the slow
    // download and load.
    TTT = new QTimer(this);
    TTT->setInterval(100);
    TTT->setSingleShot(true);
    connect(TTT, &QTimer::timeout, this, &TWListiniDaAggiornare::TTTTimer);
    connect(Filtro2, &QCheckBox::clicked, this, &TWListiniDaAggiornare::Filtro1Click);
    CollegaComandi(this, [this] { Filtro3PropertiesButtonClick(); }, [this] { BAggiornaClick(); },
                   [this] { BInterrompiClick(); });

    if (DMQuillon)
        kv::SettaGrafica(this, DMQuillon->Stile_1, DMQuillon->Stile_2, DMQuillon->Stile_3, DMQuillon->Stile_4,
                         DMQuillon->Stile_5);
    // The update buttons stay hidden until ListiniAfterPost finds at least one ticked row.
    Annulla_ImpoListini = false;
    BAggiorna->setVisible(false);
    BInterrompi->setVisible(false);
}

TWListiniDaAggiornare::~TWListiniDaAggiornare() {
    if (WListiniDaAggiornare == this) WListiniDaAggiornare = nullptr;
    // The views go before the tables they show.
    delete GViewAttivati;
    delete cxGridDBTableView1;
    GViewAttivati = cxGridDBTableView1 = nullptr;
}

void TWListiniDaAggiornare::definisciTabella(MemTable& t) {
    std::vector<FieldDef> f = {
        FieldDef::str("SIGLA", 3),        FieldDef::str("RAGSOC", 50),
        FieldDef::str("SITO", 100),       FieldDef::str("SIGLAAZIENDA", 3),
        FieldDef::of("FLGSMF", FieldType::Integer), FieldDef::of("ULTAGG", FieldType::Date, "Ult. agg."),
        FieldDef::str("NLISTINO", 50, "Nr. listino"), FieldDef::of("DECORRENZA", FieldType::Date),
        FieldDef::of("DATAULTLIS", FieldType::Date), FieldDef::of("DATAULTFST", FieldType::Date),
        FieldDef::of("DATAULTFSC", FieldType::Date), FieldDef::of("DATAULTBAR", FieldType::Date),
        FieldDef::of("DATAULTCTRL", FieldType::Date), FieldDef::of("DATAULTDWL", FieldType::Date, "Ult. download"),
        FieldDef::of("ATTIVATA", FieldType::Integer), FieldDef::str("URL", 150),
        FieldDef::str("SELEZIONATO", 1),  FieldDef::of("AVANZAMENTO", FieldType::Integer),
        FieldDef::str("INIZIALE", 5),     FieldDef::str("ESITO", 1),
        // "S" when the code has a newer list on the server than the user's last download.
        FieldDef::str("DAAGGIORNARE", 1)};
    // The post hooks keep the rows normalised and keep the counts in the status bar current after
    // every post.
    t.setFields(f);
    t.beforePost = [this](MemTable& m) { ListiniBeforePost(m); };
    t.afterPost = [this](MemTable& m) { ListiniAfterPost(m); };
}

// One page: a grid over the table, grouped by initial letter, with a check column bound to
// SELEZIONATO. AVANZAMENTO is drawn as a progress bar, and the cell colours and outcome pictures
// come from GViewAttivatiCustomDrawCell.
kv::GridView* TWListiniDaAggiornare::creaVista(MemTable& t, kv::GridModel*& model, kv::GridGroupModel*& gruppi,
                                               bool esito) {
    auto* view = new kv::GridView(this);
    model = new kv::GridModel(&t, view);
    // The codes under their initial-letter group, the groups always open, no header row.
    gruppi = kelvara::RaggruppaPerIniziale(*view, model, kelvara::ContenutoGriglia::Dispari);
    auto* sel = view->createColumn(QStringLiteral("SELEZIONATO"));
    sel->setKind(kv::GridColumnKind::CheckBox);
    sel->setEditable(true);
    kelvara::DisponiColonneGriglia(*view, {{"SELEZIONATO", "", 24},
                                           {"SIGLA", "Sigla", 50},
                                           {"RAGSOC", "Ragione sociale", 300},
                                           {"NLISTINO", "Nr. listino", 90},
                                           {"DATAULTDWL", "Ult. download", 90},
                                           {"ULTAGG", "Ult. agg.", 90},
                                           {"AVANZAMENTO", "", 60}});
    if (esito) kelvara::DisponiColonneGriglia(*view, {{"ESITO", "", 40}});
    // The name takes what the other columns leave: the progress and the outcome stay in view.
    kelvara::ColonnaElastica(*view, QStringLiteral("RAGSOC"));
    view->createColumn(QStringLiteral("ATTIVATA"))->setVisible(false);
    kelvara::TBarraAvanzamento::Installa(view, QStringLiteral("AVANZAMENTO"));
    view->customDrawCell = [this, view](const QModelIndex& index, QStyleOptionViewItem& o) {
        GViewAttivatiCustomDrawCell(view, index, o);
    };
    return view;
}

void TWListiniDaAggiornare::GViewAttivatiCustomDrawCell(kv::GridView* view, const QModelIndex& index,
                                                        QStyleOptionViewItem& o) {
    const kv::GridModelBase* m = view->gridModel();
    // Group header rows keep the default look.
    if (!m || index.data(kv::GridModelBase::GroupRowRole).toBool()) return;
    const QString campo = view->fieldNameAt(index);
    if (campo == QLatin1String("DATAULTDWL")) {
        // Green once the last download is as new as the server's list; a missing date is 01/01/2000.
        QDate dwl = m->value(index.row(), QStringLiteral("DATAULTDWL")).toDate();
        QDate ult = m->value(index.row(), QStringLiteral("ULTAGG")).toDate();
        if (!dwl.isValid()) dwl = kData2000;
        if (!ult.isValid()) ult = kData2000;
        // The comparison is >=, so a download on the same day as the server's list counts as up to
        // date.
        const QColor c = dwl >= ult ? QColor(Qt::darkGreen) : QColor(Qt::red);
        o.palette.setColor(QPalette::Text, c);
        o.palette.setColor(QPalette::HighlightedText, c);
    } else if (campo == QLatin1String("ESITO")) {
        // The outcome as a picture, centred: done or failed.
        o.text.clear();
        kelvara::DisegnaEsito(o, m->value(index.row(), QStringLiteral("ESITO")).toString(), view);
    }
}

// Each table has its own mode. 0 applies the user's filters, 1 shows only ticked rows, and 2 (used
// while loading) clears the filter and skips the recount in ListiniAfterPost.
int TWListiniDaAggiornare::Modo(const MemTable& t) const { return &t == TLisA.get() ? modoA_ : modoNA_; }

void TWListiniDaAggiornare::ImpostaModo(MemTable& t, int modo) {
    (&t == TLisA.get() ? modoA_ : modoNA_) = modo;
}

// Normalises a row before it is stored. SELEZIONATO becomes "N" unless it is "S". A non-empty
// ESITO other than "S" becomes "N", while an empty one stays empty. AVANZAMENTO defaults to 0.
// SIGLA and RAGSOC are upper-cased and trimmed, and INIZIALE is derived from the name.
void TWListiniDaAggiornare::ListiniBeforePost(MemTable& t) {
    try {
        if (t.text(QStringLiteral("SELEZIONATO")) != QLatin1String("S")) t.setValue(QStringLiteral("SELEZIONATO"), QStringLiteral("N"));
        const QString esito = t.text(QStringLiteral("ESITO"));
        if (!esito.isEmpty() && esito != QLatin1String("S")) t.setValue(QStringLiteral("ESITO"), QStringLiteral("N"));
        if (t.isNull(QStringLiteral("AVANZAMENTO"))) t.setValue(QStringLiteral("AVANZAMENTO"), 0);
        t.setValue(QStringLiteral("SIGLA"), t.text(QStringLiteral("SIGLA")).toUpper().trimmed());
        const QString ragsoc = t.text(QStringLiteral("RAGSOC")).toUpper().trimmed();
        t.setValue(QStringLiteral("RAGSOC"), ragsoc);
        t.setValue(QStringLiteral("INIZIALE"), kelvara::GruppoIniziale(ragsoc));
        // A missing date counts as the earliest possible date.
        const QDate dwl = t.date(QStringLiteral("DATAULTDWL"));
        const QDate ult = t.date(QStringLiteral("ULTAGG"));
        // A missing server date (ULTAGG) gives "N" whatever the download date is. A valid server
        // date with no download gives "S".
        const bool daAggiornare = ult.isValid() && (!dwl.isValid() || dwl < ult);
        t.setValue(QStringLiteral("DAAGGIORNARE"), daAggiornare ? QStringLiteral("S") : QStringLiteral("N"));
    } catch (...) {
    }
}

// Skipped in mode 2, so loading does not recount on every row. The status text shows all rows of
// both pages, the activated ones and the ticked ones. The buttons are only changed outside an
// update.
void TWListiniDaAggiornare::ListiniAfterPost(MemTable& t) {
    if (Modo(t) == 2) return;
    int att = 0, daatt = 0, att_sel = 0, daatt_sel = 0;
    if (Conta(att, daatt, att_sel, daatt_sel))
        BarraTesto->setText(QStringLiteral("Tot. listini: %1 - Attivati: %2  (sel. %3)")
                                .arg(att + daatt)
                                .arg(att)
                                .arg(att_sel + daatt_sel));
    if (!aggiornando_) {
        BAggiorna->setVisible(att_sel + daatt_sel > 0);
        BInterrompi->setVisible(false);
    }
}

// Row counts come from the open tables. Ticked rows are counted with a query over the table's
// DATASET, and a failing query counts 0. Any exception gives false, and the caller then leaves the
// status text as it was.
bool TWListiniDaAggiornare::Conta(int& att, int& daatt, int& att_sel, int& daatt_sel) {
    try {
        att = TLisA->isOpen() ? TLisA->recordCount() : 0;
        daatt = TLisNA->isOpen() ? TLisNA->recordCount() : 0;
        auto selezionati = [](MemTable& t) {
            if (!t.isOpen()) return 0;
            QVariantList campi{QStringLiteral("TOTRIGHE")};
            if (!EseguiTxQuery(t, QStringLiteral("select count(SIGLA) as TOTRIGHE from DATASET where SELEZIONATO='S'"), {},
                               {}, &campi))
                return 0;
            return campi.value(0).toInt();
        };
        att_sel = selezionati(*TLisA);
        daatt_sel = selezionati(*TLisNA);
        return true;
    } catch (...) {
        return false;
    }
}

// Mode 1 shows the ticked rows only. Mode 0 combines the "to update" tick and the search text with
// AND. Any other mode sets an empty filter. If the filter cannot be set, it is cleared, so every
// row shows.
void TWListiniDaAggiornare::ListiniFilterRecord(MemTable& t) {
    QString cond;
    const int modo = Modo(t);
    if (modo == 1) {
        cond = QStringLiteral("SELEZIONATO = 'S'");
    } else if (modo == 0) {
        QStringList parti;
        if (Filtro2->isChecked()) parti << QStringLiteral("DAAGGIORNARE = 'S'");
        if (!Filtro3->text().isEmpty())
            parti << kelvara::CondizioneTestoCercato(Filtro3->text(), {"RAGSOC", "SIGLA", "SIGLAAZIENDA"});
        cond = parti.join(QStringLiteral(" AND "));
    }
    try {
        t.setFilter(cond);
    } catch (...) {
        t.clearFilter();
    }
}

void TWListiniDaAggiornare::showEvent(QShowEvent* e) {
    kv::FormDialog::showEvent(e);
    // Starts the load only on the first showing and only when it is not already pending.
    if (!caricato_ && !TTT->isActive()) TTT->start();
}

// Each page is closed, put in mode 2 with its filter cleared, and reopened. It is then filled from
// AZIENDEMETEL, ATTIVATA 1 for ATTIVATI and 0 for DA ATTIVARE. The sort matches the initial-letter
// grouping. A failed read shows a message and the page keeps whatever was loaded.
void TWListiniDaAggiornare::caricaTabelle() {
    if (!DMQuillon || !DMQuillon->Connessione) return;
    struct Pagina {
        MemTable* t;
        int attivata;
    } pagine[] = {{TLisA.get(), 1}, {TLisNA.get(), 0}};
    for (const Pagina& p : pagine) {
        p.t->close();
        ImpostaModo(*p.t, 2);
        ListiniFilterRecord(*p.t);
        p.t->open();
        OpzioniCaricaQuery o;
        o.senzaGauge = true;
        o.owner = this;
        if (!CaricaQueryInMemTable(QStringLiteral("select * from AZIENDEMETEL where ATTIVATA=:A order by RAGSOC"),
                                   *DMQuillon->Connessione, *p.t, o, {{QStringLiteral("A"), p.attivata}}))
            kv::MessageDlg(QStringLiteral("Lettura dei listini non riuscita:\r") + DMQuillon->Connessione->lastError(),
                           kv::MsgType::Error);
        p.t->sortBy({QStringLiteral("INIZIALE"), QStringLiteral("RAGSOC"), QStringLiteral("SIGLA")});
        // Back to mode 0. The filter is applied later by Filtro1Click in TTTTimer.
        ImpostaModo(*p.t, 0);
    }
}

void TWListiniDaAggiornare::TTTTimer() {
    TTT->stop();
    Annulla_ImpoListini = false;
    BarraTesto->clear();
    BarraProgresso->setValue(0);
    // Starts at 107 and stays 107 without a connection. Only a result other than 107 loads the
    // tables, and only 0 gives no error text.
    codiceMarche_ = 107;
    scartateMarche_ = 0;
    QString errore;
    if (DMQuillon && DMQuillon->Connessione)
        codiceMarche_ = kelvara::ScaricaAziendeMetel(
            *DMQuillon->Connessione, download_, DMQuillon->Metel_Ver2, cartellaTemporanea(), stato_.get(),
            [this](int pos, int max) {
                BarraProgresso->setMaximum(std::max(1, max));
                BarraProgresso->setValue(pos);
                BarraProgresso->repaint();
            },
            &errore, {}, &scartateMarche_);
    if (codiceMarche_ != 107) caricaTabelle();
    BarraTesto->clear();
    BarraProgresso->setMaximum(100);
    BarraProgresso->setValue(0);
    // The window always opens filtered to the codes with a newer list on the server.
    Filtro2->setChecked(true);
    Filtro1Click();
    if (codiceMarche_ != 0) {
        // A server out of reach is named first; the code follows the text.
        QString testo = QStringLiteral("Errore nel download aziende Metel. - Codice errore: %1").arg(codiceMarche_);
        if (codiceMarche_ == 107 && download_.lastUnreachable())
            testo = ServerNonRaggiungibile(DMQuillon ? DMQuillon->Metel_Ver2 : QString()) + u' ' + testo;
        BarraTesto->setText(testo);
    } else if (scartateMarche_ > 0) {
        BarraTesto->setText(kelvara::TestoRigheScartate(scartateMarche_));
    }
    TLisA->first();
    TLisNA->first();
    Pager->setCurrentIndex(0);
    // Set last: BAggiornaClick does nothing until the load has finished.
    caricato_ = true;
}

// Rebuilds the manufacturers from Aziende_Met.xls in the temporary folder, showing progress in the
// bar. It returns false without a connection, and discarded rows are counted in scartateMarche_.
bool TWListiniDaAggiornare::AggiornaMarche() {
    if (!DMQuillon || !DMQuillon->Connessione) return false;
    BarraProgresso->setValue(0);
    BarraTesto->setText(QStringLiteral("Elaborazione..."));
    return kelvara::AggiornaMarche(*DMQuillon->Connessione, cartellaTemporanea() + QStringLiteral("/Aziende_Met.xls"),
                                   {}, [this](int pos, int max) {
                                       BarraProgresso->setMaximum(std::max(1, max));
                                       BarraProgresso->setValue(pos);
                                       BarraProgresso->repaint();
                                   }, nullptr, &scartateMarche_);
}

void TWListiniDaAggiornare::Filtro1Click() {
    for (MemTable* t : {TLisA.get(), TLisNA.get()}) {
        ListiniFilterRecord(*t);
        // The recount runs only for open tables, so its query never meets a closed DATASET.
        if (t->isOpen()) ListiniAfterPost(*t);
    }
}

// The search button and F10 end: both pages go back to the user's filters. It is ignored during an
// update so the ticked-only view used by the loop stays.
void TWListiniDaAggiornare::Filtro3PropertiesButtonClick() {
    if (aggiornando_) return;
    ImpostaModo(*TLisA, 0);
    ImpostaModo(*TLisNA, 0);
    Filtro1Click();
}

void TWListiniDaAggiornare::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F10) {
        Filtro3PropertiesButtonClick();
        return;
    }
    if (e->key() == Qt::Key_Escape && aggiornando_) return; // Escape does not stop an update
    kv::FormDialog::keyPressEvent(e);
}

// Tab 0 is ATTIVATI, tab 1 DA ATTIVARE. Both helpers follow the visible page.
MemTable& TWListiniDaAggiornare::tabellaAttiva() { return Pager->currentIndex() == 0 ? *TLisA : *TLisNA; }
kv::GridView* TWListiniDaAggiornare::vistaAttiva() {
    return Pager->currentIndex() == 0 ? GViewAttivati : cxGridDBTableView1;
}

void TWListiniDaAggiornare::Selezionatutto1Click(int tag) {
    if (aggiornando_) return;
    MemTable& t = tabellaAttiva();
    if (!t.isOpen()) return;
    // The menu's tag is converted back to the selection mode here; the rows are matched by SIGLA.
    kelvara::SelezionaRigheGriglia(t, tag + 1, vistaAttiva(), QStringLiteral("SIGLA"));
    ListiniAfterPost(t);
}

// Activates one code in a single transaction: the ELENCOLIS row of group LISTINI_METEL is inserted
// or updated, and AZIENDEMETEL is marked activated. Any failure rolls back both writes and throws
// runtime_error, which BAggiornaClick catches.
void TWListiniDaAggiornare::Gestisci(const QString& sigla, const QString& ragsoc) {
    kv::SqlDatabase& db = *DMQuillon->Connessione;
    if (!db.transaction()) throw std::runtime_error(db.lastError().toStdString());
    kv::SqlQuery e(db, QStringLiteral(
        "update or insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, TIPO, ULTIMOAGGIORNAMENTO, ZIPPATO, "
        "ESTENSIONEFILE, CONFIGURAZIONE, FILETIPO) values ('LISTINI_METEL', :A, :D, 'ONLIN', :U, '.ZIP', '1', '', '') "
        "matching (GRUPPO, SIGLA)"));
    e.bindValue(QStringLiteral("A"), sigla);
    e.bindValue(QStringLiteral("D"), ragsoc);
    e.bindValue(QStringLiteral("U"), kData2000);
    kv::SqlQuery a(db, QStringLiteral("update AZIENDEMETEL set DATAULTDWL=:U, ATTIVATA=1 where SIGLA=:A"));
    a.bindValue(QStringLiteral("A"), sigla);
    a.bindValue(QStringLiteral("U"), kData2000);
    // Short-circuit: when the ELENCOLIS write fails, the AZIENDEMETEL update is not run, and the
    // message chosen below is the first write's error.
    if (!e.exec() || !a.exec()) {
        const QString err = e.lastError().isEmpty() ? a.lastError() : e.lastError();
        db.rollback();
        throw std::runtime_error(err.toStdString());
    }
    if (!db.commit()) throw std::runtime_error(db.lastError().toStdString());
}

bool TWListiniDaAggiornare::AggioListiniMetelNoThread(const QString& marca, kv::GridView* GView, int record_idx,
                                                      int col_idx) {
    (void)GView;
    if (!DMQuillon || !DMQuillon->Connessione) return false;
    // A new importer for each code. Its progress goes to the ATTIVATI row given by record_idx
    // through the Cella target.
    kelvara::TAggioListiniMetel imp(*DMQuillon->Connessione, download_, cartellaTemporanea(), DMQuillon->Metel_Ver2);
    imp.Target = cella_.get();
    imp.Record = record_idx;
    imp.Colonna = col_idx;
    // The program being ended by a further signal interrupts the update as "Interrompi" does.
    imp.Annullato = [this] { return Annulla_ImpoListini || kv::terminationForced(); };
    return imp.AggioListiniMetelNoThread(marca);
}

// Locks the grids, filters and tabs during an update, so the ticks and the page the loop relies on
// cannot change.
void TWListiniDaAggiornare::abilitaComandi(bool on) {
    GViewAttivati->setEnabled(on);
    cxGridDBTableView1->setEnabled(on);
    Filtro2->setEnabled(on);
    Filtro3->setEnabled(on);
    Filtro3Bottone->setEnabled(on);
    Pager->tabBar()->setEnabled(on);
}

void TWListiniDaAggiornare::BAggiornaClick() {
    if (aggiornando_ || !caricato_) return;
    // Sent before anything is done, on each run, including one that later stops on an activation
    // error.
    InviaMessaggioFinestra(QStringLiteral("TFMainDiZ"), WM_AVVISO_LISTINI_OFFSET, 1);
    for (MemTable* t : {TLisA.get(), TLisNA.get()}) {
        try {
            // Commits an edit still open in a grid, so a tick just clicked is counted. Errors are
            // ignored.
            if (t->state() == MemTable::State::Edit || t->state() == MemTable::State::Insert) t->post();
        } catch (...) {
        }
    }
    // Activation of the ticked codes of "DA ATTIVARE".
    try {
        TLisNA->disableControls();
        ImpostaModo(*TLisNA, 1);
        ListiniFilterRecord(*TLisNA);
        QStringList daAttivare;
        // The codes are collected first and each row is then found with locate, because activating
        // rows changes the filtered table being walked.
        for (bool ok = TLisNA->first(); ok && !TLisNA->eof(); ok = TLisNA->next())
            daAttivare << TLisNA->text(QStringLiteral("SIGLA"));
        for (const QString& s : daAttivare) {
            if (!TLisNA->locate(QStringLiteral("SIGLA"), s)) continue;
            // Each code is committed on its own. If one throws, the codes before it stay
            // activated, and the catch below restores the filter and stops before any download.
            Gestisci(s, TLisNA->text(QStringLiteral("RAGSOC")));
            TLisNA->edit();
            TLisNA->setValue(QStringLiteral("ATTIVATA"), 1);
            TLisNA->setValue(QStringLiteral("DATAULTDWL"), kData2000);
            TLisNA->post();
            CopiaRecord(*TLisA, *TLisNA, true);
        }
        // The moved codes join their initial-letter groups on "ATTIVATI".
        if (!daAttivare.isEmpty())
            TLisA->sortBy({QStringLiteral("INIZIALE"), QStringLiteral("RAGSOC"), QStringLiteral("SIGLA")});
        ImpostaModo(*TLisNA, 0);
        ListiniFilterRecord(*TLisNA);
        TLisNA->enableControls();
    } catch (const std::exception& ex) {
        ImpostaModo(*TLisNA, 0);
        ListiniFilterRecord(*TLisNA);
        TLisNA->enableControls();
        kv::MessageDlg(QString::fromUtf8(ex.what()), kv::MsgType::Error, kv::mbOK);
        return;
    }

    // The update runs on the ATTIVATI page. The cancel flag is reset so an earlier "Interrompi"
    // does not stop this run.
    Pager->setCurrentIndex(0);
    Annulla_ImpoListini = false;
    // The update is the window's work: closing the window meanwhile asks whether to stop it.
    Lavoro lavoro(*this);
    // aggiornando_ blocks re-entry, menu selection, search and the Escape key until the loop ends.
    aggiornando_ = true;
    BAggiorna->setVisible(false);
    BInterrompi->setVisible(true);
    abilitaComandi(false);
    TLisA->first();
    // ATTIVATI now shows only its ticked rows, and those rows are the codes the loop imports.
    ImpostaModo(*TLisA, 1);
    ListiniFilterRecord(*TLisA);

    // "Interrompi" stops a download under way too, not only the reading of a file.
    kv::HttpCancelScope interruzione([this] { return Annulla_ImpoListini; });
    // The codes are taken now: nothing done meanwhile changes the list under the loop.
    QStringList codici;
    for (int i = 0; i < TLisA->recordCount(); ++i)
        codici << TLisA->valueAt(i, TLisA->fieldIndex(QStringLiteral("SIGLA"))).toString();
    // The column index is handed to the importer; the Cella target ignores it.
    _colonna_griglia = TLisA->fieldIndex(QStringLiteral("AVANZAMENTO"));
    bool tutti = true;
    // Writes the outcome and progress of a code and returns its record number, or -1 when the code
    // is no longer in the table. Through ListiniBeforePost, an empty outcome stays empty (no
    // picture) while the code is being worked.
    auto imposta = [this](const QString& sigla, const QVariant& esito, int avanzamento) {
        if (!TLisA->locate(QStringLiteral("SIGLA"), sigla)) return -1;
        TLisA->edit();
        TLisA->setValue(QStringLiteral("ESITO"), esito);
        TLisA->setValue(QStringLiteral("AVANZAMENTO"), avanzamento);
        TLisA->post();
        return TLisA->recNo();
    };
    for (const QString& sigla : codici) {
        // Checked before each code, so a stop leaves the remaining codes with the outcome they
        // had.
        if (Annulla_ImpoListini || kv::terminationForced()) break;
        const int riga = imposta(sigla, QString(), 100);
        if (riga < 0) continue;
        _record_griglia = riga;
        const bool ok = AggioListiniMetelNoThread(sigla, GViewAttivati, _record_griglia, _colonna_griglia);
        if (!ok) tutti = false;
        // Only a successful import sets today's download date. On the next post ListiniBeforePost
        // then sets DAAGGIORNARE to "N" once today is not before the server date.
        if (ok) {
            TLisA->locate(QStringLiteral("SIGLA"), sigla);
            TLisA->edit();
            TLisA->setValue(QStringLiteral("DATAULTDWL"), QDate::currentDate());
            TLisA->post();
        }
        imposta(sigla, ok ? QStringLiteral("S") : QStringLiteral("N"), 100);
        // Lets the window repaint and handle an "Interrompi" click between codes.
        kv::pumpEvents(true);
    }
    // A stopped run counts as incomplete, so the ticked-only view stays and shows what was done. A
    // complete run goes back to the user's filters.
    if (Annulla_ImpoListini || kv::terminationForced()) tutti = false;
    Annulla_ImpoListini = false;
    aggiornando_ = false;
    abilitaComandi(true);
    BInterrompi->setVisible(false);
    BAggiorna->setVisible(true);
    if (tutti) {
        ImpostaModo(*TLisA, 0);
        ListiniFilterRecord(*TLisA);
    }
    // Called after every run, whatever its outcome.
    if (M_AggiornaElencoClick) M_AggiornaElencoClick();
}

// Only sets the flag. It is read by the loop, by the importer's cancel test and by the HTTP cancel
// scope, which also stops a download under way.
void TWListiniDaAggiornare::BInterrompiClick() { Annulla_ImpoListini = true; }

QString TWListiniDaAggiornare::TestoStato() const { return BarraTesto->text(); }

// Looks the code up by index over the stored rows of ATTIVATI without moving the cursor. It
// returns an empty text when the code is not there.
QString TWListiniDaAggiornare::Esito(const QString& sigla) const {
    const int fs = TLisA->fieldIndex(QStringLiteral("SIGLA"));
    const int fe = TLisA->fieldIndex(QStringLiteral("ESITO"));
    for (int i = 0; i < TLisA->storedRowCount(); ++i)
        if (TLisA->storedValue(i, fs).toString() == sigla) return TLisA->storedValue(i, fe).toString();
    return {};
}
