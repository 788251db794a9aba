// The navigator frame's command menu and the commands that act on the catalogue and on the
// price-list tables: activation and deactivation of Metel codes, deletions, the dates of last
// update, and marking lines of the current group.
#include "mainwindow/UFrameElencoListini.h"

#include "database/UChiediRoba.h"
#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UGauge.h"
#include "database/UNomiGruppo.h"
#include "database/UTabelleListino.h"
#include "mainwindow/UIcone.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/MemTable.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/MessageDlg.h"
#include "update/UAttivaSelettivo.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Group name stored in the catalogue rows of Metel codes; AttivaSiglaMetel writes it and
// CancellaPerSiglaClick and AggiornaData compare against it to decide whether AZIENDEMETEL must be
// updated too.
const QString kMetel = QStringLiteral("LISTINI_METEL");
// Floor for every computed last-update date: dataUltimoArticolo returns it whenever there is no
// usable date or the date is earlier.
const QDate kDataMinima(2000, 1, 1);

// The object name is the key that Voce and cerca use later to show, enable or rename the item. The
// tag in data() is what the deletion items read when triggered.
QAction* voce(QMenu* menu, const char* nome, const QString& caption, int tag = 0) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(nome));
    a->setData(tag);
    return a;
}

// Both the submenu and its menu action get the name, so a lookup by name finds the action and
// imposta can hide or disable the whole submenu entry.
QMenu* sottomenu(QMenu* menu, const char* nome, const QString& caption) {
    QMenu* m = menu->addMenu(caption);
    m->setObjectName(QLatin1String(nome));
    m->menuAction()->setObjectName(QLatin1String(nome));
    return m;
}

// Separators are named so that PopElencoListiniPopup can show or hide them like ordinary items.
QAction* separatore(QMenu* menu, const char* nome) {
    QAction* a = menu->addSeparator();
    a->setObjectName(QLatin1String(nome));
    return a;
}

// Depth-first search over the menu and its submenus that returns the first action with the name.
// An action is tested before its submenu is entered, so a submenu's own action wins over its
// children.
QAction* cerca(const QMenu* menu, const QString& nome) {
    for (QAction* a : menu->actions()) {
        if (a->objectName() == nome) return a;
        if (a->menu())
            if (QAction* d = cerca(a->menu(), nome)) return d;
    }
    return nullptr;
}

// The code's latest article date in its partition, not earlier than 1 January 2000; an empty or
// missing partition, or any error, gives 1 January 2000.
QDate dataUltimoArticolo(const QString& gruppo, const QString& sigla) {
    // Without a connection the floor date is returned and no query runs.
    if (!DMQuillon || !DMQuillon->Connessione) return kDataMinima;
    // An empty name means the group and code map to no article table, so there is nothing to read.
    const QString tabella = kelvara::GetNomeTabella(gruppo, sigla);
    if (tabella.isEmpty()) return kDataMinima;
    QVariant v;
    int righe = 0;
    // Takes the maximum article date for this code only. A query failure gives the floor date
    // instead of an error.
    if (!LeggiValoreSQL(QStringLiteral("Select max(ULTAGGIORNAMENTO) as UU from ") + tabella +
                            QStringLiteral(" where SIGLA=:S"),
                        *DMQuillon->Connessione, QStringLiteral("UU"), nullptr, v, righe,
                        {{QStringLiteral("S"), sigla}}))
        return kDataMinima;
    QDate d = v.toDate();
    // max() over no matching rows yields NULL, which becomes an invalid date here and ends up as
    // the floor.
    if (!v.isValid() || v.isNull()) d = {};
    // Fallback for a driver that hands back a timestamp instead of a date: its date part is used.
    if (!d.isValid() && v.typeId() == QMetaType::QDateTime) d = v.toDateTime().date();
    // Example: a latest article dated 3 May 1998 gives 1 January 2000, and so does a partition
    // with no rows for the code.
    if (!d.isValid() || d < kDataMinima) return kDataMinima;
    return d;
}

// The partition tables of a group in order "0", "A" .. "Z": only those that are tables of
// articles of the group (names that fail the guard and other tables left out).
QStringList partizioni(kv::SqlDatabase& db, const QString& gruppo) {
    QStringList out;
    const QString prefisso = kelvara::PrefissoTabella(gruppo);
    // Candidate names are built as prefix, underscore, partition letter, and are tried in the
    // order PartizioniListino gives.
    for (const QString& p : kelvara::PartizioniListino()) {
        const QString t = prefisso + QLatin1Char('_') + p;
        // A name must pass both the name guard for the group and the check that it is an article
        // partition; otherwise it is skipped and never reaches a Delete.
        if (kelvara::NomeTabellaValido(t, gruppo) && kelvara::PartizioneListino(db, t)) out << t;
    }
    return out;
}

bool chiedi(const QString& testo) {
    // Only an explicit No refuses. Any other dialog result counts as consent.
    return kv::MessageDlg(testo, kv::MsgType::Confirmation, kv::mbYesNo) != kv::mrNo;
}

// Wait cursor tied to scope: it is pushed on construction and popped on every exit from the block,
// including early returns and exceptions.
struct CursoreAttesa {
    CursoreAttesa() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursoreAttesa() { QApplication::restoreOverrideCursor(); }
};

} // namespace

QAction* TFrameElencoListini::Voce(const QString& nome) const {
    // PopElencoListini is searched before AdvPopupMenu1, so a name present in both menus resolves
    // to the command menu's item.
    if (QAction* a = cerca(PopElencoListini, nome)) return a;
    return cerca(AdvPopupMenu1, nome);
}

QString TFrameElencoListini::GruppoCorrente() const {
    // Empty when the list is closed or has no current record. Callers treat an empty group as no
    // selection.
    if (!TLis->isOpen() || TLis->recNo() < 0) return {};
    return TLis->text(QStringLiteral("GRUPPO"));
}

QString TFrameElencoListini::SiglaCorrente() const {
    // Same rule as GruppoCorrente: an empty code means no current line.
    if (!TLis->isOpen() || TLis->recNo() < 0) return {};
    return TLis->text(QStringLiteral("SIGLA"));
}

void TFrameElencoListini::CreaMenuComandi() {
    QMenu* m = PopElencoListini;
    QAction* aggiorna = voce(m, "M_AggiornaElenco", QStringLiteral("Aggiorna elenco"));
    // Connected with a lambda so the slot receives no arguments from the signal.
    connect(aggiorna, &QAction::triggered, this, [this] { M_AggiornaElencoClick(); });

    separatore(m, "SeparatoreMetel");
    QMenu* metel = sottomenu(m, "M_GruppoMetel", QStringLiteral("Attivazione sigle \"Metel\"..."));
    // The tags 0 and 1 are stored, but the handlers below pass their own literal 0 and 1 to
    // AttivaTuttiSmallClick.
    AttivaTuttiSmall = voce(metel, "AttivaTuttiSmall", QStringLiteral("Attiva tutte le sigle METEL SMALL"), 0);
    AttivaTuttiFull = voce(metel, "AttivaTuttiFull", QStringLiteral("Attiva tutte le sigle METEL FULL"), 1);
    AttivazioneSelettiva = voce(metel, "Attivazioneselettiva1", QStringLiteral("Attivazione selettiva"));
    separatore(metel, "N8");
    QAction* disattiva = voce(metel, "DisattivaSiglaMetel", QStringLiteral("Disattiva sigla (non più gestito)"));
    DisattivaTutte = voce(metel, "DisattivaTuttiMetel", QStringLiteral("Disattiva tutte le sigle"));
    connect(AttivaTuttiSmall, &QAction::triggered, this, [this] { AttivaTuttiSmallClick(0); });
    connect(AttivaTuttiFull, &QAction::triggered, this, [this] { AttivaTuttiSmallClick(1); });
    connect(AttivazioneSelettiva, &QAction::triggered, this, [this] { Attivazioneselettiva1Click(); });
    connect(disattiva, &QAction::triggered, this, [this] { DisattivaSiglaMetelClick(); });
    connect(DisattivaTutte, &QAction::triggered, this, [this] { DisattivaTuttiMetelClick(); });

    separatore(m, "N3");
    QMenu* date = sottomenu(m, "Impostadata1", QStringLiteral("Operazioni sulla data ultimo aggiornamento..."));
    // This submenu is hidden here and PopElencoListiniPopup never sets it, so its three items stay
    // unreachable from this menu.
    date->menuAction()->setVisible(false);
    QAction* perSigla = voce(date, "RicalcolaDataPerSigla", QStringLiteral("Ricalcola per sigla: "));
    QAction* tutte = voce(date, "RicalcolaDataSuTutteLeSigle", QStringLiteral("Ricalcola per tutte le sigle"));
    QAction* imponi = voce(date, "ImponiData", QStringLiteral("Imponi"));
    connect(perSigla, &QAction::triggered, this, [this] { RicalcolaDataPerSiglaClick(); });
    connect(tutte, &QAction::triggered, this, [this] { RicalcolaDataSuTutteLeSigleClick(); });
    connect(imponi, &QAction::triggered, this, [this] { ImponiDataClick(); });
    // Also hidden and never shown again by the popup handler.
    separatore(m, "N1")->setVisible(false);

    QMenu* elimina = sottomenu(m, "Eliminazioni1", QStringLiteral("Eliminazioni..."));
    // Tags 0 to 5 are the cases of CancellaPerSiglaClick, which maps them to the deletion kinds of
    // CancellaArticoli.
    voce(elimina, "CancellaPerSigla", QStringLiteral("Cancella articoli per sigla"), 0);
    voce(elimina, "Cancellapersigladata1", QStringLiteral("Cancella per sigla/data"), 1);
    voce(elimina, "Cancellapersiglalistino1", QStringLiteral("Cancella per sigla/listino"), 2);
    voce(elimina, "CancellaTutto", QStringLiteral("Cancella articoli di tutto il listino"), 3);
    separatore(elimina, "N7");
    voce(elimina, "EliminaSigla", QStringLiteral("Elimina sigla"), 4);
    voce(elimina, "EliminaGruppo", QStringLiteral("Elimina listino"), 5);
    // Every non-separator item in the submenu gets the same slot. The tag is read from the action
    // when it is triggered, not captured when the menu is built.
    for (QAction* a : elimina->actions()) {
        if (a->isSeparator()) continue;
        connect(a, &QAction::triggered, this, [this, a] { CancellaPerSiglaClick(a->data().toInt()); });
    }

    separatore(m, "N2");
    // Kept in a member as well as named, so AggioMetelClick can find and disable it by name.
    AggioMetel = voce(m, "AggioMetel", QStringLiteral("Aggiornamento listini METEL"));
    connect(AggioMetel, &QAction::triggered, this, [this] { AggioMetelClick(); });
    // The other launchers, the exports and publishing follow (CreaVociAggiorna, CreaVociEsporta).

    connect(PopElencoListini, &QMenu::aboutToShow, this, [this] { PopElencoListiniPopup(); });
}

void TFrameElencoListini::PopElencoListiniPopup() {
    // Current group and code read once at the moment the menu opens. Empty values switch the
    // deletion items to their generic captions.
    const QString G = GruppoCorrente();
    const QString S = SiglaCorrente();
    // Items are looked up by name, so an item that was never created is skipped silently.
    auto imposta = [this](const char* nome, bool visibile, bool abilitato) {
        if (QAction* a = Voce(QLatin1String(nome))) {
            a->setVisible(visibile);
            a->setEnabled(abilitato);
        }
    };
    auto didascalia = [this](const char* nome, const QString& testo) {
        if (QAction* a = Voce(QLatin1String(nome))) a->setText(testo);
    };

    imposta("M_AggiornaElenco", true, true);
    // Kind 4 is the Metel panel, the same value kVociAggiorna gives to the Metel small and full
    // items.
    const bool metel = tipo == 4;
    imposta("SeparatoreMetel", metel, true);
    imposta("M_GruppoMetel", metel, true);
    imposta("AttivaTuttiSmall", metel, true);
    imposta("AttivaTuttiFull", metel, true);
    imposta("Attivazioneselettiva1", metel, true);
    imposta("DisattivaTuttiMetel", metel, true);
    // The item is shown on a Metel panel but can only be clicked when a code is current.
    imposta("DisattivaSiglaMetel", metel, !S.isEmpty());
    didascalia("DisattivaSiglaMetel", S.isEmpty() ? QStringLiteral("Disattiva sigla")
                                                   : QStringLiteral("Disattiva sigla: \"") + S +
                                                         QStringLiteral("\" (non verrà più gestita)"));

    // The deletion items are always visible but enabled only when the current line has both a code
    // and a group.
    const bool elimina = !S.isEmpty() && !G.isEmpty();
    // The list includes the submenu's own action, so the whole submenu greys out together with its
    // items.
    for (const char* n : {"Eliminazioni1", "CancellaPerSigla", "Cancellapersigladata1", "Cancellapersiglalistino1",
                          "CancellaTutto", "EliminaSigla", "EliminaGruppo"})
        imposta(n, true, elimina);
    const QString q = QStringLiteral("\"");
    didascalia("CancellaPerSigla", elimina ? QStringLiteral("Cancella articoli da listino: \"") + G +
                                                 QStringLiteral("\" con sigla: \"") + S + q
                                           : QStringLiteral("Cancella articoli per sigla"));
    didascalia("CancellaTutto", elimina ? QStringLiteral("Cancella tutti gli articoli del listino: \"") + G + q
                                        : QStringLiteral("Cancella tutti gli articoli del listino"));
    didascalia("EliminaSigla", elimina ? QStringLiteral("Eliminazione definitiva articoli da listino: \"") + G +
                                             QStringLiteral("\" con sigla: \"") + S + q
                                       : QStringLiteral("Eliminazione definitiva articoli per sigla"));
    didascalia("EliminaGruppo", elimina ? QStringLiteral("Eliminazione definitiva del listino: \"") + G + q
                                        : QStringLiteral("Eliminazione definitiva listino"));
    didascalia("Cancellapersigladata1", elimina ? QStringLiteral("Cancella articoli da listino: \"") + G +
                                                      QStringLiteral("\" con sigla: \"") + S +
                                                      QStringLiteral("\" e data ...")
                                                : QStringLiteral("Cancella articoli per sigla/data"));
    didascalia("Cancellapersiglalistino1", elimina ? QStringLiteral("Cancella articoli da: \"") + G +
                                                         QStringLiteral("\" con sigla: \"") + S +
                                                         QStringLiteral("\" e nr. listino ...")
                                                   : QStringLiteral("Cancella articoli per sigla/nr. listino"));

    // These repeat the visibility rules of AggiornaVociAggiorna, so the update launchers are
    // correct even if only one of the two routines ran.
    imposta("AggioMetel", metel, true);
    imposta("AggioMetel2", metel, true);
    imposta("AggioMetel3", metel, true);
    imposta("AggioOrvik", tipo == 3, true);
    imposta("AggioIdrotermo", tipo == 2, true);
    imposta("AggioGrossista", tipo == 1, true);
    imposta("AggioListinoExt", tipo == 0, true);
    imposta("AggioListiniExt21", tipo == 0, true);
    didascalia("AggioListiniExt21", QStringLiteral("Importa listino da file..."));
    // The per-group caption is set only on the generic panel, the only kind where this item is
    // visible.
    if (tipo == 0)
        didascalia("AggioListinoExt", G.isEmpty() ? QStringLiteral("Nessun listino da aggiornare")
                                                  : QStringLiteral("Aggiorna ") + G + QStringLiteral(" da file..."));

}

// Selection marks for all lines of the current group: tag 1 sets 'S', tag 2 sets 'N', tag 3
// inverts them. Any other tag, or no current group, does nothing.
void TFrameElencoListini::Selezionatutto1Click(int tag) {
    const QString G = GruppoCorrente();
    if (G.isEmpty() || tag < 1 || tag > 3) return;
    const QVariantList v{G};
    const QVariantList t{TipoTesto};
    // The position is saved so the same line is current again after the updates and the grid
    // rebuild.
    const qint64 bm = TLis->bookmark();
    if (tag == 1) {
        EseguiTxQuery(*TLis, QStringLiteral("Update DATASET set SELEZIONATO='S' where GRUPPO=:P0"), v, t);
    } else if (tag == 2) {
        EseguiTxQuery(*TLis, QStringLiteral("Update DATASET set SELEZIONATO='N' where GRUPPO=:P0"), v, t);
    } else {
        // Inversion goes through a temporary 'A' so the two flips cannot undo each other. Example:
        // marks S, N become A, N, then A, S, then N, S.
        EseguiTxQuery(*TLis, QStringLiteral("Update DATASET set SELEZIONATO='A' where GRUPPO=:P0 and SELEZIONATO='S'"),
                      v, t);
        EseguiTxQuery(*TLis, QStringLiteral("Update DATASET set SELEZIONATO='S' where GRUPPO=:P0 and SELEZIONATO='N'"),
                      v, t);
        EseguiTxQuery(*TLis, QStringLiteral("Update DATASET set SELEZIONATO='N' where GRUPPO=:P0 and SELEZIONATO='A'"),
                      v, t);
    }
    TLis->gotoBookmark(bm);
    RicostruisciGriglia();
}

// Adds or refreshes a Metel code's catalogue row and marks the code as activated. Returns false,
// with the driver's message in errore when it is given, only if the catalogue statement fails.
bool TFrameElencoListini::AttivaSiglaMetel(const QString& S, const QString& R, QString* errore) {
    // No null check here: both callers return early when there is no connection.
    kv::SqlDatabase& db = *DMQuillon->Connessione;
    // One catalogue row per code: edited when it exists, added otherwise.
    kv::SqlQuery q(db, QStringLiteral("update or insert into ELENCOLIS (SIGLA, DENOMINAZIONE, TIPO, GRUPPO, "
                                      "ULTIMOAGGIORNAMENTO, ZIPPATO, ESTENSIONEFILE, CONFIGURAZIONE, FILETIPO) "
                                      "values (:S, :R, 'ONLIN', :G, :U, '.ZIP', '1', '', '') matching (GRUPPO, SIGLA)"));
    q.bindValue(QStringLiteral("S"), S);
    q.bindValue(QStringLiteral("R"), R);
    q.bindValue(QStringLiteral("G"), kMetel);
    // The stored last-update date comes from the code's existing articles, with 1 January 2000 as
    // floor.
    q.bindValue(QStringLiteral("U"), dataUltimoArticolo(kMetel, S));
    if (!q.exec()) {
        if (errore) *errore = q.lastError();
        return false;
    }
    // The result of the activation flag update is ignored: the function already succeeded once the
    // catalogue row is written.
    EseguiSQL(QStringLiteral("Update AZIENDEMETEL set ATTIVATA=1 where SIGLA=:S"), db, nullptr, false,
              {{QStringLiteral("S"), S}});
    return true;
}

// Activates Metel codes from AZIENDEMETEL. Tag 0 takes only rows with FLGSMF equal to 1; tag 1
// takes every row.
void TFrameElencoListini::AttivaTuttiSmallClick(int tag) {
    if (!DMQuillon || !DMQuillon->Connessione) return;
    const QString set = tag == 0 ? QStringLiteral("Metel SMALL") : QStringLiteral("Metel FULL");
    if (!chiedi(QStringLiteral("Si desidera attivare su questa postazione tutti i listini del gruppo ") + set +
                QStringLiteral("?\rLe attivazioni già presenti rimarranno invariate.")))
        return;
    kv::SqlQuery* q = nullptr;
    // On a failed creation or open the query is still released before returning.
    if (!CreaQuery(q, QStringLiteral("Select * from AZIENDEMETEL"), *DMQuillon->Connessione) || !q->open()) {
        LiberaQuery(q);
        return;
    }
    kv::ProgressWindow* gauge = nullptr;
    ApriGauge(gauge, this, q->recordCount(), QStringLiteral("Attendere..."), true);
    QString errore;
    bool ok = true;
    // The loop stops at the first code whose activation fails. Codes activated before it stay
    // activated.
    for (bool riga = q->first(); riga && !q->eof(); riga = q->next()) {
        // Example: with tag 0, a row with FLGSMF 0 is skipped but still advances the gauge.
        const bool presa = tag != 0 || q->value(q->fieldIndex(QStringLiteral("FLGSMF"))).toInt() == 1;
        if (presa && !AttivaSiglaMetel(q->value(q->fieldIndex(QStringLiteral("SIGLA"))).toString(),
                                       q->value(q->fieldIndex(QStringLiteral("RAGSOC"))).toString(), &errore)) {
            ok = false;
            break;
        }
        AvanzaGauge(gauge);
        kv::pumpEvents();
    }
    // An error raised while iterating is reported only if no activation error was recorded first.
    if (ok && q->isError()) {
        ok = false;
        errore = q->lastError();
    }
    // The list is reloaded even after a failure, so the codes already activated appear.
    CaricaElenco();
    ChiudiGauge(gauge);
    LiberaQuery(q);
    espandiTutto(true);
    if (!ok) kv::MessageDlg(errore, kv::MsgType::Error, kv::mbOK);
}

void TFrameElencoListini::Attivazioneselettiva1Click() {
    // The window frees itself when it closes.
    auto* w = new TWAttivaSelettivo(this);
    // The member keeps a pointer to the window while it is open.
    WAttivaSelettivo = w;
    w->B1->setIcon(kelvara::Icona24(0));
    w->Prepara();
    w->exec();
}

// Removes the current code's catalogue row and clears its activation flag. The code's articles are
// left in their tables.
void TFrameElencoListini::DisattivaSiglaMetelClick() {
    const QString S = SiglaCorrente();
    const QString G = GruppoCorrente();
    if (S.isEmpty() || !DMQuillon || !DMQuillon->Connessione) return;
    if (!chiedi(QStringLiteral("Il listino relativo alla sigla selezionata (") + S +
                QStringLiteral(") non sarà più gestito.") + QLatin1Char('\r') +
                QStringLiteral("Si desidera procedere con la disattivazione?")))
        return;
    // The wait cursor stays until the method returns, covering the deletion and the grid rebuild.
    CursoreAttesa attesa;
    kv::SqlDatabase& db = *DMQuillon->Connessione;
    kelvara::EliminaRigaElenco(db, G, S);
    EseguiSQL(QStringLiteral("Update AZIENDEMETEL set ATTIVATA=0 where SIGLA=:S"), db, nullptr, true,
              {{QStringLiteral("S"), S}});
    // The record is removed from the local dataset directly instead of reloading the whole list.
    TLis->deleteRecord();
    RicostruisciGriglia();
}

// Removes every Metel catalogue row and clears every activation flag. Article tables are not
// touched, so codes can be activated again later with their articles.
void TFrameElencoListini::DisattivaTuttiMetelClick() {
    if (!DMQuillon || !DMQuillon->Connessione) return;
    if (!chiedi(QStringLiteral("Si desidera disattivare su questa postazione tutti i listini Metel installati?\r"
                               "I listini potranno essere riattivati in seguito.")))
        return;
    kv::SqlDatabase& db = *DMQuillon->Connessione;
    EseguiSQL(QStringLiteral("Delete from ELENCOLIS where GRUPPO='LISTINI_METEL'"), db, nullptr, false);
    EseguiSQL(QStringLiteral("Update AZIENDEMETEL set ATTIVATA=0"), db, nullptr, false);
    CaricaElenco();
    espandiTutto(true);
}

// Maps the menu tags to CancellaArticoli kinds: 0 to 1, 1 to 6, 2 to 7, 3 to 2, 4 to 3 and 5 to 4.
// Tags 4 and 5 also remove the catalogue rows after a successful call.
void TFrameElencoListini::CancellaPerSiglaClick(int tag) {
    if (!TLis->isOpen() || TLis->recordCount() == 0 || !DMQuillon || !DMQuillon->Connessione) return;
    const QString S = SiglaCorrente();
    const QString G = GruppoCorrente();
    if (S.isEmpty() || G.isEmpty()) return;
    kv::SqlDatabase& db = *DMQuillon->Connessione;
    switch (tag) {
    case 0: CancellaArticoli(1, S, G, true); break;
    case 1: CancellaArticoli(6, S, G, true); break;
    case 2: CancellaArticoli(7, S, G, true); break;
    case 3: CancellaArticoli(2, S, G, true); break;
    case 4:
        // A true result covers both a real deletion and the catalogue-only case, so the catalogue
        // row goes in both.
        if (CancellaArticoli(3, S, G, true)) {
            CursoreAttesa attesa;
            kelvara::EliminaRigaElenco(db, G, S);
            TLis->deleteRecord();
            // Only for Metel codes is the code's row in AZIENDEMETEL deleted as well.
            if (G == kMetel)
                EseguiSQL(QStringLiteral("Delete from AZIENDEMETEL where SIGLA=:S"), db, nullptr, true,
                          {{QStringLiteral("S"), S}});
            RicostruisciGriglia();
        }
        break;
    case 5:
        if (CancellaArticoli(4, S, G, true)) {
            // Another spelling of the same group (letter case, trailing blanks) shares its tables
            // and, to the database's comparisons, its rows: only this spelling's rows go, and the
            // tables stay while another spelling is there.
            const bool condivise = !kelvara::GruppiOmonimi(db, G).isEmpty();
            kelvara::EliminaRigheGruppo(db, G);
            TWMainListini* main = qobject_cast<TWMainListini*>(window());
            // Falls back to the global main window when this frame's window is not the main one.
            if (!main) main = WMainListini;
            if (main && main->PaginaPrinc) {
                // The open page of the deleted group, named OFFICEPAGE_ plus the group, is made
                // current and then closed. Only the first match is closed.
                for (int i = 0; i < main->PaginaPrinc->count(); ++i) {
                    QWidget* p = main->PaginaPrinc->widget(i);
                    if (p && p->objectName() == QStringLiteral("OFFICEPAGE_") + G) {
                        main->PaginaPrinc->setCurrentIndex(i);
                        main->PaginaPrincClosePage(i);
                        break;
                    }
                }
            }
            // Only a group whose tables are its own has tables to drop ("MET" would name Metel's).
            if (!condivise && kelvara::GruppoListinoAmmesso(db, G))
                kelvara::DropTabellaListino(db, kelvara::PrefissoTabella(G));
        }
        // The list is reloaded even when CancellaArticoli returned false.
        CaricaElenco();
        espandiTutto(true);
        break;
    default: break;
    }
}

// Deletion kinds: 1 removes the code's articles, 2 all articles of the group, 3 the code's
// articles before removing the code, 4 all articles before removing the group, 6 the code's
// articles older than a chosen date, 7 the code's articles with a chosen list number. Returns
// false on refusal, a cancelled choice, an unknown kind or a refused group.
bool TFrameElencoListini::CancellaArticoli(int tipo_, const QString& S, const QString& G, bool chiediconferma) {
    if (!DMQuillon || !DMQuillon->Connessione) return false;
    kv::SqlDatabase& db = *DMQuillon->Connessione;
    // A group whose tables would be other tables (the configuration, another group's) is never
    // emptied or dropped: its articles are not deleted, and removing its line or the group
    // removes only the catalogue's rows.
    QString motivo = kelvara::MotivoGruppoNonAmmesso(db, G);
    // Nor one whose tables another spelling of the same name uses too.
    if (motivo.isEmpty()) {
        QStringList omonimi = kelvara::GruppiOmonimi(db, G);
        if (!omonimi.isEmpty()) {
            for (QString& o : omonimi) o = u'"' + o + u'"';
            motivo = QStringLiteral("Il listino \"%1\" ha gli articoli nelle stesse tabelle di %2: i nomi differiscono "
                                    "solo per maiuscole o spazi finali.")
                         .arg(G, omonimi.join(QStringLiteral(", ")));
        }
    }
    // In catalogue-only mode no table is touched: only kinds 3 and 4 are let through, and only so
    // their callers can remove catalogue rows.
    const bool soloElenco = !motivo.isEmpty();
    if (soloElenco) {
        if (tipo_ != 3 && tipo_ != 4) {
            kv::MessageDlg(motivo + QStringLiteral("\rOperazione non eseguita."), kv::MsgType::Error, kv::mbOK);
            return false;
        }
        kv::MessageDlg(motivo + QStringLiteral("\rNessuna tabella viene toccata: si elimina solo la riga dell'elenco."),
                       kv::MsgType::Warning, kv::mbOK);
    }
    // The code's partition, when it is a table of articles of the group.
    QString tabella = kelvara::GetNomeTabella(G, S);
    // A name that is not an article partition is cleared, so kinds 1, 3, 6 and 7 then delete
    // nothing.
    if (!tabella.isEmpty() && !kelvara::PartizioneListino(db, tabella)) tabella.clear();
    const QString fine = QStringLiteral("\r") + G + QStringLiteral("\rL'operazione è irreversibile.");
    QString domanda;
    QVariant valore;
    switch (tipo_) {
    case 1:
        domanda = QStringLiteral("Si cancellare gli articoli \"") + S + QStringLiteral("\" dal listino selezionato?") + fine;
        break;
    case 2: domanda = QStringLiteral("Si cancellare gli articoli dal listino selezionato?") + fine; break;
    case 3:
        domanda = QStringLiteral("Si cancellare gli articoli e disattivare la sigla \"") + S +
                  QStringLiteral("\" dal listino selezionato?") + fine;
        break;
    case 4: domanda = QStringLiteral("Si eliminare definitivamente il listino selezionato?") + fine; break;
    case 6:
        if (!ChiediRoba(QStringLiteral("Seleziona data"), QStringLiteral("Data"), 1, QDate(2010, 1, 1), valore))
            return false;
        break;
    case 7: {
        QStringList listini;
        if (!tabella.isEmpty())
            CaricaListaDaQuery(QStringLiteral("Select distinct(NLISTINO) as NLISTINO from ") + tabella +
                                   QStringLiteral(" where SIGLA=:S"),
                               db, listini, nullptr, QStringLiteral("NLISTINO"), false, true,
                               {{QStringLiteral("S"), S}});
        // An empty list gets one blank entry, so the choice dialog always has an item to offer.
        if (listini.isEmpty()) listini << QString();
        if (!ChiediRoba(QStringLiteral("Seleziona nr. listino"), QStringLiteral("Listino"), 3, listini, valore))
            return false;
        break;
    }
    default: return false;
    }
    // Kinds 1 to 4 ask for confirmation when chiediconferma is set. For kinds 6 and 7 the value
    // choice is the only confirmation.
    if (tipo_ <= 4 && chiediconferma && !chiedi(domanda)) return false;
    // Catalogue-only mode stops here, after the confirmation, with true so the caller still
    // removes its rows.
    if (soloElenco) return true;

    kv::ProgressWindow* gauge = nullptr;
    ApriGauge(gauge, this, 27, QStringLiteral("Cancellazione..."), false);
    kelvara::CreaTabellaListino(db, kelvara::PrefissoTabella(G), DMQuillon->Progetto);
    // Indexes and trigger are switched off for the deletes and switched on again below, whatever
    // the deletes returned.
    kelvara::AttivaDisattivaIndiciTriggerListino(db, kelvara::PrefissoTabella(G), false, nullptr);
    AvanzaGauge(gauge);
    kv::pumpEvents();
    // A failing delete is passed over: the indexes and the trigger are switched on again anyway.
    const ValoriSQL a{{QStringLiteral("A"), S}};
    switch (tipo_) {
    case 1:
    case 3:
        if (!tabella.isEmpty())
            EseguiSQL(QStringLiteral("Delete from ") + tabella + QStringLiteral(" where SIGLA=:A"), db, nullptr, true, a);
        break;
    case 6:
        if (!tabella.isEmpty())
            EseguiSQL(QStringLiteral("Delete from ") + tabella + QStringLiteral(" where SIGLA=:A and ULTAGGIORNAMENTO<:B"),
                      db, nullptr, true, {{QStringLiteral("A"), S}, {QStringLiteral("B"), valore.toDate()}});
        break;
    case 7:
        if (!tabella.isEmpty())
            EseguiSQL(QStringLiteral("Delete from ") + tabella + QStringLiteral(" where SIGLA=:A and NLISTINO=:B"), db,
                      nullptr, true, {{QStringLiteral("A"), S}, {QStringLiteral("B"), valore.toString()}});
        break;
    case 2:
    case 4:
        // Every partition of the group is emptied. For kind 4 the tables themselves stay;
        // CancellaPerSiglaClick drops them afterwards when allowed.
        for (const QString& t : partizioni(db, G)) {
            EseguiSQL(QStringLiteral("Delete from ") + t, db, nullptr, false);
            AvanzaGauge(gauge);
            kv::pumpEvents();
        }
        break;
    default: break;
    }
    QString erroreIndici;
    // A failure to re-enable shows a warning, but the deletion still counts as done and true is
    // returned.
    const bool indici = kelvara::AttivaDisattivaIndiciTriggerListino(db, kelvara::PrefissoTabella(G), true, gauge, &erroreIndici);
    ChiudiGauge(gauge);
    if (!indici)
        kv::MessageDlg(kelvara::MessaggioIndiciNonRiattivati(kelvara::PrefissoTabella(G), erroreIndici),
                       kv::MsgType::Warning, kv::mbOK);
    return true;
}

// Recomputes a code's last-update date from its articles and writes it to the catalogue, to
// AZIENDEMETEL for Metel codes, and to the current dataset record. Any exception is swallowed.
void TFrameElencoListini::AggiornaData(const QString& S, const QString& G) {
    if (S.isEmpty() || G.isEmpty() || !DMQuillon || !DMQuillon->Connessione) return;
    try {
        kv::SqlDatabase& db = *DMQuillon->Connessione;
        const QDate d = dataUltimoArticolo(G, S);
        EseguiSQL(QStringLiteral("Update ELENCOLIS set ULTIMOAGGIORNAMENTO=:D where SIGLA=:S and GRUPPO=:G"), db,
                  nullptr, true, {{QStringLiteral("D"), d}, {QStringLiteral("S"), S}, {QStringLiteral("G"), G}});
        if (G == kMetel)
            EseguiSQL(QStringLiteral("Update AZIENDEMETEL set ULTAGG=:D where SIGLA=:S"), db, nullptr, false,
                      {{QStringLiteral("D"), d}, {QStringLiteral("S"), S}});
        // The current record is assumed to be the line of S. RicalcolaDataSuTutteLeSigleClick
        // positions the dataset on each line before calling.
        if (TLis->isOpen() && TLis->recNo() >= 0) {
            TLis->edit();
            TLis->setValue(QStringLiteral("ULTIMOAGGIORNAMENTO"), d);
            TLis->post();
        }
    } catch (...) {
    }
}

void TFrameElencoListini::RicalcolaDataPerSiglaClick() {
    // With no current line both values are empty, AggiornaData does nothing, and only the grid is
    // rebuilt.
    AggiornaData(SiglaCorrente(), GruppoCorrente());
    RicostruisciGriglia();
}

void TFrameElencoListini::RicalcolaDataSuTutteLeSigleClick() {
    const QString G = GruppoCorrente();
    if (!TLis->isOpen() || G.isEmpty()) return;
    // The position is restored after the loop, which moves the dataset over every record.
    const qint64 bm = TLis->bookmark();
    kv::ProgressWindow* gauge = nullptr;
    ApriGauge(gauge, this, TLis->recordCount(), QStringLiteral("Attendere..."), true);
    for (bool ok = TLis->first(); ok && !TLis->eof(); ok = TLis->next()) {
        // Only lines of the group that was current at the start are recomputed. Other groups'
        // lines are stepped over but still advance the gauge.
        if (TLis->text(QStringLiteral("GRUPPO")) == G) AggiornaData(TLis->text(QStringLiteral("SIGLA")), G);
        AvanzaGauge(gauge);
        kv::pumpEvents();
        // Cancelling stops after the line in progress. Lines already updated keep their new dates.
        if (gauge && gauge->cancelled()) break;
    }
    TLis->gotoBookmark(bm);
    ChiudiGauge(gauge);
    RicostruisciGriglia();
}

// Sets a chosen date on the catalogue row, on the current record and, when the group's table is
// allowed, on all the code's articles.
void TFrameElencoListini::ImponiDataClick() {
    const QString S = SiglaCorrente();
    const QString G = GruppoCorrente();
    if (S.isEmpty() || !DMQuillon || !DMQuillon->Connessione) return;
    QVariant valore;
    if (!ChiediRoba(QStringLiteral("Imponi data agg.to"), QStringLiteral("Data"), 1, QDate::currentDate(), valore))
        return;
    try {
        kv::SqlDatabase& db = *DMQuillon->Connessione;
        const QDate d = valore.toDate();
        // An invalid date leaves everything unchanged.
        if (!d.isValid()) return;
        // If the catalogue update fails, neither the local record nor the articles are changed.
        if (!EseguiSQL(QStringLiteral("Update ELENCOLIS set ULTIMOAGGIORNAMENTO=:D where SIGLA=:S and GRUPPO=:G"), db,
                       nullptr, true, {{QStringLiteral("D"), d}, {QStringLiteral("S"), S}, {QStringLiteral("G"), G}}))
            return;
        TLis->edit();
        TLis->setValue(QStringLiteral("ULTIMOAGGIORNAMENTO"), d);
        TLis->post();
        RicostruisciGriglia();
        const QString tabella = kelvara::GetNomeTabella(G, S);
        // The articles are updated only when the code's table exists as a partition of an allowed
        // group. Otherwise only the catalogue and the local record carry the new date.
        if (tabella.isEmpty() || !kelvara::GruppoListinoAmmesso(db, G) || !kelvara::PartizioneListino(db, tabella))
            return;
        EseguiSQL(QStringLiteral("Update ") + tabella + QStringLiteral(" set ULTAGGIORNAMENTO=:D where SIGLA=:S"), db,
                  nullptr, true, {{QStringLiteral("D"), d}, {QStringLiteral("S"), S}});
    } catch (...) {
    }
}
