/*
 * A window that lists Metel makers not activated yet and activates the ones the user ticks.
 * Prepara loads the AZIENDEMETEL rows with ATTIVATA=0 into the in-memory table T. TBeforePost
 * normalises every posted row: the tick is forced to S or N, code and name are upper-cased, and
 * the initial group is filled in. The grid shows T grouped by initial letter, and the search row
 * filters it. B1Click walks T and calls Gestisci on each ticked row; each activation commits on
 * its own.
 */
#include "update/UAttivaSelettivo.h"

#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UGauge.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"
#include "platform/gui/Theme.h"
#include "platform/sys/MessageDlg.h"
#include "update/UAziendeMetel.h"
#include "update/UGrigliaIniziali.h"
#include "update/URigaRicerca.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TWAttivaSelettivo* WAttivaSelettivo = nullptr;

using kv::FieldDef;
using kv::FieldType;
using kv::MemTable;

// T is created in the initialiser list because the grid model built below takes T.get().
TWAttivaSelettivo::TWAttivaSelettivo(QWidget* owner) : kv::FormDialog(owner), T(std::make_unique<MemTable>(QStringLiteral("T"))) {
    setObjectName(QStringLiteral("WAttivaSelettivo"));
    setWindowTitle(QStringLiteral("Attivazione sigle/marchi trattati"));
    // Closing deletes the window, and the destructor then clears WAttivaSelettivo when it points
    // here.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 600);
    // INIZIALE is never loaded from the database: TBeforePost fills it in, and it is the first
    // sort key.
    T->setFields({FieldDef::str("SIGLA", 20), FieldDef::str("RAGSOC", 20), FieldDef::of("FLGSMF", FieldType::Integer),
                  FieldDef::str("ATTIVATA", 20), FieldDef::str("SELEZIONATO", 20), FieldDef::str("INIZIALE", 20)});
    T->beforePost = [this](MemTable& t) { TBeforePost(t); };

    auto* v = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    auto* tv = new QVBoxLayout(top);
    kelvara::CreaRigaRicerca(tv, top, QStringLiteral("Cerca un listino per descrizione (anche parziale)"),
                             QStringLiteral("cerca (F10)"), 1, Filtro3, Filtro3Bottone);
    v->addWidget(top);

    EleLisDBTableView1 = new kv::GridView(this);
    EleLisDBTableView1->setObjectName(QStringLiteral("EleLisDBTableView1"));
    model_ = new kv::GridModel(T.get(), EleLisDBTableView1);
    // The manufacturers under their initial-letter group, the groups always open, no header row.
    gruppi_ = kelvara::RaggruppaPerIniziale(*EleLisDBTableView1, model_, kelvara::ContenutoGriglia::Pari);
    auto* sel = EleLisDBTableView1->createColumn(QStringLiteral("SELEZIONATO"));
    sel->setKind(kv::GridColumnKind::CheckBox);
    sel->setEditable(true);
    kelvara::DisponiColonneGriglia(*EleLisDBTableView1,
                                   {{"SELEZIONATO", "", 24}, {"SIGLA", "Sigla", 60}, {"RAGSOC", "Ragione sociale", 260}});
    kelvara::ColonnaElastica(*EleLisDBTableView1, QStringLiteral("RAGSOC"));
    // FLGSMF and ATTIVATA are loaded but kept out of sight.
    EleLisDBTableView1->createColumn(QStringLiteral("FLGSMF"))->setVisible(false);
    EleLisDBTableView1->createColumn(QStringLiteral("ATTIVATA"))->setVisible(false);
    v->addWidget(EleLisDBTableView1, 1);

    B1 = new QPushButton(QStringLiteral("Attiva sigle/marchi selezionati"), this);
    B1->setObjectName(QStringLiteral("B1"));
    B1->setIconSize(QSize(24, 24));
    v->addWidget(B1);

    connect(B1, &QPushButton::clicked, this, &TWAttivaSelettivo::B1Click);
    connect(Filtro3Bottone, &QPushButton::clicked, this, &TWAttivaSelettivo::Filtro3PropertiesButtonClick);
    connect(Filtro3, &QLineEdit::returnPressed, this, &TWAttivaSelettivo::Filtro3PropertiesButtonClick);
    if (DMQuillon)
        kv::SettaGrafica(this, DMQuillon->Stile_1, DMQuillon->Stile_2, DMQuillon->Stile_3, DMQuillon->Stile_4,
                         DMQuillon->Stile_5);
}

TWAttivaSelettivo::~TWAttivaSelettivo() {
    if (WAttivaSelettivo == this) WAttivaSelettivo = nullptr;
    // Members such as T are destroyed after this body, while child widgets are destroyed later
    // still, in the base destructor. Deleting the view here takes its child model_ with it before
    // T goes.
    delete EleLisDBTableView1; // the view goes before the table it shows
    EleLisDBTableView1 = nullptr;
}

void TWAttivaSelettivo::TBeforePost(MemTable& t) {
    try {
        // Any value but "S" becomes "N", so a lowercase "s" or an empty tick reads as unticked.
        if (t.text(QStringLiteral("SELEZIONATO")) != QLatin1String("S")) t.setValue(QStringLiteral("SELEZIONATO"), QStringLiteral("N"));
        t.setValue(QStringLiteral("SIGLA"), t.text(QStringLiteral("SIGLA")).toUpper().trimmed());
        // The name as the table holds it: 20 characters, which the activation writes too.
        const QString ragsoc = t.text(QStringLiteral("RAGSOC")).left(20).toUpper().trimmed();
        t.setValue(QStringLiteral("RAGSOC"), ragsoc);
        // The initial group comes from the cut name, which is the name the grid groups by.
        t.setValue(QStringLiteral("INIZIALE"), kelvara::GruppoIniziale(ragsoc));
    } catch (...) {
    }
}

void TWAttivaSelettivo::Prepara() {
    modo_ = 1;
    // Closing and reopening empties T, so a second Prepara does not duplicate rows.
    T->close();
    T->open();
    if (DMQuillon && DMQuillon->Connessione) {
        OpzioniCaricaQuery o;
        o.owner = this;
        o.vaiPrimo = true;
        // If loading fails, a message is shown, and sorting still runs on whatever was loaded.
        if (!CaricaQueryInMemTable(QStringLiteral("select SIGLA, RAGSOC, FLGSMF, ATTIVATA from AZIENDEMETEL where ATTIVATA=0"),
                                   *DMQuillon->Connessione, *T, o))
            kv::MessageDlg(QStringLiteral("Lettura dei listini non riuscita:\r") + DMQuillon->Connessione->lastError(),
                           kv::MsgType::Error);
        // Sorting on INIZIALE first puts each row under its group, ordered by name and then code.
        T->sortBy({QStringLiteral("INIZIALE"), QStringLiteral("RAGSOC"), QStringLiteral("SIGLA")});
        T->first();
    }
    modo_ = 0;
}

void TWAttivaSelettivo::Filtro3PropertiesButtonClick() {
    // An empty search clears the filter. A condition that T throws on also clears it, instead of
    // leaving the previous filter in place.
    if (Filtro3->text().isEmpty()) {
        T->clearFilter();
        return;
    }
    const QString cond = kelvara::CondizioneTestoCercato(Filtro3->text(), {"RAGSOC", "SIGLA"});
    try {
        T->setFilter(cond);
    } catch (...) {
        T->clearFilter();
    }
}

void TWAttivaSelettivo::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F10) {
        Filtro3PropertiesButtonClick();
        return;
    }
    kv::FormDialog::keyPressEvent(e);
}

bool TWAttivaSelettivo::Gestisci() {
    if (!DMQuillon || !DMQuillon->Connessione) return false;
    kv::SqlDatabase& db = *DMQuillon->Connessione;
    const QString sigla = T->text(QStringLiteral("SIGLA"));
    // An empty code, or a transaction that fails to start, returns false with nothing written.
    if (sigla.isEmpty() || !db.transaction()) return false;
    kv::SqlQuery e(db, QStringLiteral(
        "update or insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, TIPO, ULTIMOAGGIORNAMENTO, ZIPPATO, "
        "ESTENSIONEFILE, CONFIGURAZIONE, FILETIPO) values ('LISTINI_METEL', :A, :D, 'ONLIN', :U, '.ZIP', '1', '', '') "
        "matching (GRUPPO, SIGLA)"));
    e.bindValue(QStringLiteral("A"), sigla);
    e.bindValue(QStringLiteral("D"), T->text(QStringLiteral("RAGSOC")));
    // The catalogue row gets this fixed past date as its last update, not today.
    e.bindValue(QStringLiteral("U"), QDate(2010, 1, 1));
    kv::SqlQuery a(db, QStringLiteral("update AZIENDEMETEL set ATTIVATA=1 where SIGLA=:A"));
    a.bindValue(QStringLiteral("A"), sigla);
    // No affected row means the code has no AZIENDEMETEL row. The rollback then also drops the
    // catalogue row, so neither change is kept.
    if (!e.exec() || !a.exec() || a.rowsAffected() == 0) {
        db.rollback();
        return false;
    }
    return db.commit();
}

void TWAttivaSelettivo::B1Click() {
    kv::ProgressWindow* gauge = nullptr;
    ApriGauge(gauge, this, T->recordCount(), QStringLiteral("Attendere..."), false);
    int conta = 0;
    T->disableControls();
    // The loop stops when first or next reports no row, or when eof is reached.
    for (bool ok = T->first(); ok && !T->eof(); ok = T->next()) {
        if (T->text(QStringLiteral("SELEZIONATO")) == QLatin1String("S") && Gestisci()) ++conta;
        AvanzaGauge(gauge);
    }
    // Closing empties T, so the list can be shown again only after another Prepara.
    T->close();
    T->enableControls();
    ChiudiGauge(gauge);
    attivati_ = conta;
    // When nothing was activated, no message is shown and the window stays open.
    if (conta > 0) {
        kv::MessageDlg(QStringLiteral("Sono stati attivati nr. %1 nuovi listini.").arg(conta) + QLatin1Char('\r') +
                           QStringLiteral("Cliccare su \"Aggiorna elenco\" (tasto dx del mouse sull'elenco dei listin "
                                          "installati) per vedere i nuvi marchi attivati."),
                       kv::MsgType::Information, kv::mbOK);
        close();
    }
}
