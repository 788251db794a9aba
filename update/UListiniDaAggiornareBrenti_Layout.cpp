// The look of the wholesaler edition's update window: its panels (filters, search and buttons;
// discount progress; totals and brand-list progress), the grid of brands with its columns and
// the drawing of its cells, the pop-up menu and the start-up timer.
#include "update/UListiniDaAggiornareBrenti.h"
#include "update/UGrigliaIniziali.h"

#include "platform/data/MemTable.h"
#include "platform/gui/GridGroupModel.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

void TWAggiornaBrenti::creaComponenti() {
    auto* v = new QVBoxLayout(this);
    PMenu = new QWidget(this);
    PMenu->setObjectName(QStringLiteral("PMenu"));
    auto* h = new QHBoxLayout(PMenu);
    auto* g1 = new QGroupBox(PMenu);
    auto* g1l = new QVBoxLayout(g1);
    Filtro1 = new QCheckBox(QStringLiteral("Visualizza solo listini attivati"), g1);
    Filtro1->setObjectName(QStringLiteral("Filtro1"));
    Filtro2 = new QCheckBox(QStringLiteral("Visualizza solo listini  da aggiornare"), g1);
    Filtro2->setObjectName(QStringLiteral("Filtro2"));
    CBSigleMetel = new QCheckBox(QStringLiteral("Visualizza sigle METEL"), g1);
    CBSigleMetel->setObjectName(QStringLiteral("CBSigleMetel"));
    Filtro1->setChecked(true);
    Filtro2->setChecked(true);
    g1l->addWidget(Filtro1);
    g1l->addWidget(Filtro2);
    g1l->addWidget(CBSigleMetel);
    auto* g2 = new QGroupBox(PMenu);
    auto* g2l = new QVBoxLayout(g2);
    auto* g3 = new QGroupBox(PMenu);
    auto* g3l = new QVBoxLayout(g3);
    // The search block in the middle box; the two buttons, which fill the same place, in the last.
    kelvara::CreaRigaRicerca(g2l, g2, QStringLiteral("Cerca un listino per descrizione"), QStringLiteral("..."), 1,
                             Filtro3, Filtro3Bottone);
    kelvara::CreaBottoniAggiorna(g3, BAggiorna, BInterrompi);
    g3l->addWidget(BAggiorna);
    g3l->addWidget(BInterrompi);
    h->addWidget(g1);
    h->addWidget(g2, 1);
    h->addWidget(g3);
    v->addWidget(PMenu);

    PSconti = new QWidget(this);
    PSconti->setObjectName(QStringLiteral("PSconti"));
    auto* ps = new QHBoxLayout(PSconti);
    Label2 = new QLabel(QStringLiteral("Preparazione tabelle di sconto:"), PSconti);
    Label2->setObjectName(QStringLiteral("Label2"));
    PBSconti = new QProgressBar(PSconti);
    PBSconti->setObjectName(QStringLiteral("PBSconti"));
    ps->addWidget(Label2);
    ps->addWidget(PBSconti, 1);
    v->addWidget(PSconti);

    GView = new kv::GridView(this);
    GView->setObjectName(QStringLiteral("Listini"));
    model_ = new kv::GridModel(TLis.get(), GView);
    // Grouped by the initial-letter group of the name, groups always expanded.
    gruppi_ = new kv::GridGroupModel(model_, QStringLiteral("INIZIALE"), GView);
    gruppi_->groupCaption = [](const QString& key, int) { return key; };
    GView->setGridModel(gruppi_);
    creaColonne();
    v->addWidget(GView, 1);

    PTotSel = new QWidget(this);
    PTotSel->setObjectName(QStringLiteral("PTotSel"));
    auto* pt = new QHBoxLayout(PTotSel);
    LTotSel = new QLabel(PTotSel);
    LTotSel->setObjectName(QStringLiteral("LTotSel"));
    GruppoMarchi = new QGroupBox(QStringLiteral("Elaboraz. elenco marchi:"), PTotSel);
    GruppoMarchi->setObjectName(QStringLiteral("GruppoMarchi"));
    auto* gm = new QHBoxLayout(GruppoMarchi);
    PBMarchi = new QProgressBar(GruppoMarchi);
    PBMarchi->setObjectName(QStringLiteral("PBMarchi"));
    gm->addWidget(PBMarchi);
    pt->addWidget(LTotSel, 1);
    pt->addWidget(GruppoMarchi);
    v->addWidget(PTotSel);

    Popup = new QMenu(this);
    kelvara::AggiungiVociSelezione(Popup, this, [this](int modo) { Selezionatutto1Click(modo); });
    // "Seleziona tutto" and "Deseleziona tutto" show the pictures of a brand imported and failed.
    Popup->actions().at(0)->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    Popup->actions().at(1)->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    Popup->addSeparator();
    Popup->addSeparator();
    Popup->addAction(QStringLiteral("Ricarica elenco"), this, [this] { Refresh1Click(); });
    Popup->addAction(QStringLiteral("Stampa elenco"), this, [this] { Stampaelenco1Click(); });
    GView->setPopupMenu(Popup);

    TTT = new QTimer(this);
    TTT->setInterval(100);
    TTT->setSingleShot(true);
}

void TWAggiornaBrenti::creaColonne() {
    auto* ini = GView->createColumn(QStringLiteral("INIZIALE"));
    ini->setVisible(false);
    auto* sel = GView->createColumn(QStringLiteral("SELEZIONATO"));
    sel->setKind(kv::GridColumnKind::CheckBox);
    sel->setCheckValues(QStringLiteral("S"), QStringLiteral("N"));
    sel->setEditable(true);
    // The code column shows the brand code, or its Metel code while CBSigleMetel is ticked.
    impostaColonnaSigla();
    // In the order of the view's items, which the update run counts on.
    for (const char* campo : {"SIGLAVISTA", "ICO", "DENOMINAZIONE", "ULTIMOAGGIORNAMENTO", "DATADISPONIBILE",
                              "AVANZAMENTO", "ATTIVATO", "ESITO"})
        GView->createColumn(QLatin1String(campo));
    GView->columnByFieldName(QStringLiteral("ICO"))->setVisible(false);
    GView->columnByFieldName(QStringLiteral("ATTIVATO"))->setVisible(false);
    // The check box, the progress bar and the outcome have no caption.
    kelvara::DisponiColonneGriglia(*GView, {{"SELEZIONATO", "", 24},
                                            {"SIGLAVISTA", "Sigla", 65},
                                            {"DENOMINAZIONE", "Denominazione", 166},
                                            {"ULTIMOAGGIORNAMENTO", "Ult. agg.to", 80},
                                            {"DATADISPONIBILE", "Data disponibile", 80},
                                            {"AVANZAMENTO", "", 70},
                                            {"ESITO", "", 30}});
    kelvara::TBarraAvanzamento::Installa(GView, QStringLiteral("AVANZAMENTO"));
    // The names take the room the other columns leave (they are cut only where none is left).
    kelvara::ColonnaElastica(*GView, QStringLiteral("DENOMINAZIONE"));
    // A click on a caption sorts the brands within their initial-letter groups (the user may
    // neither filter nor group them).
    GView->setSortable(true);
    for (kv::GridColumn* c : GView->columnsInOrder()) {
        c->setGroupable(false);
        c->setFilterable(false);
    }
    GView->customDrawCell = [this](const QModelIndex& index, QStyleOptionViewItem& o) {
        GViewCustomDrawCell(index, o);
    };
}

// Inactive brands in grey; the date available green when newer than the last import, red when
// older; the outcome as a picture; the focused row in bold with its content colours.
void TWAggiornaBrenti::GViewCustomDrawCell(const QModelIndex& index, QStyleOptionViewItem& o) {
    const int row = index.row();
    if (gruppi_->isGroupRow(row)) return;
    const QString campo = GView->fieldNameAt(index);
    const bool attivato = gruppi_->value(row, QStringLiteral("ATTIVATO")).toString() == QLatin1String("S");
    QColor testo = attivato ? QColor(Qt::black) : QColor(Qt::gray);
    if (campo == QLatin1String("DATADISPONIBILE")) {
        const QDate d = gruppi_->value(row, QStringLiteral("DATADISPONIBILE")).toDate();
        const QDate u = gruppi_->value(row, QStringLiteral("ULTIMOAGGIORNAMENTO")).toDate();
        testo = d > u ? QColor(Qt::darkGreen) : d == u ? QColor(Qt::black) : QColor(Qt::red);
    }
    if (campo == QLatin1String("ESITO")) {
        // The outcome as a picture, centred: done or failed.
        kelvara::DisegnaEsito(o, gruppi_->value(row, QStringLiteral("ESITO")).toString(), GView);
    }
    o.palette.setColor(QPalette::Text, testo);
    o.palette.setColor(QPalette::HighlightedText, testo);
    if (o.state & QStyle::State_Selected) {
        // The focused row keeps its content colours, in bold.
        o.state &= ~QStyle::State_Selected;
        o.font.setBold(true);
    }
}

void TWAggiornaBrenti::impostaColonnaSigla() {
    gruppi_->setCalculated(QStringLiteral("SIGLAVISTA"), [this](const kv::GridModelBase& m, int row) {
        if (gruppi_->isGroupRow(row)) return QVariant();
        return m.value(row, campoSigla());
    });
    gruppi_->setSortFieldOf(QStringLiteral("SIGLAVISTA"), [this] { return campoSigla(); });
}

QString TWAggiornaBrenti::campoSigla() const { return sigleMetel_ ? QStringLiteral("SIGLAMET") : QStringLiteral("SIGLA"); }
