// The rule editor's toolbar and popup commands: the buttons' visibility for the table's state,
// new rule, confirm, cancel, the folded-value buttons, delete a rule, delete the whole sheet,
// refresh, and renaming the sheet.
#include "mainwindow/UFramePersonalizzaSconti.h"

#include "database/UFunzioniUtili_Query.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "mainwindow/UFramePersonalizzaSconti_Comune.h"
#include "mainwindow/USchedeSconto.h"
#include "platform/sys/InputDlg.h"
#include "platform/sys/MessageDlg.h"

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <stdexcept>

using State = kv::MemTable::State;
using namespace kelvara::personalizza;

// Returns at once while the buttons do not exist yet. Sincronizza runs before the
// closed-or-read-only block on purpose: it may show BCancella, and the block must be able to hide
// it again. Refresh stays visible on a read-only sheet, so "DEFAULT" can still be reloaded.
void TFramePersonalizzaSconti::DSScoStateChange() {
    if (!BSalva) return;
    const State s = QuerySco.state();
    const bool editing = s == State::Edit || s == State::Insert;
    BSalva->setVisible(editing);
    BAnnulla->setVisible(editing);
    BNuova->setVisible(!editing);
    BRefrescia->setVisible(!editing);
    Sincronizza();
    if (!QuerySco.isOpen() || SolaLettura()) {
        BSalva->setVisible(false);
        BAnnulla->setVisible(false);
        BCancella->setVisible(false);
        BNuova->setVisible(false);
    }
}

void TFramePersonalizzaSconti::PaginaPrincChange() {
    if (PaginaPrinc->currentWidget() == AdvOfficePage2) {
        Sincronizza();
        caricaDettaglio();
    }
}

// Posts any pending edit first, so a refused edit stops the new rule. ID 0 marks the row as never
// stored. Keys become empty texts and both replace flags become "N", the same forms a stored rule
// is given.
void TFramePersonalizzaSconti::BNuovaClick() {
    if (!QuerySco.isOpen() || SolaLettura()) return;
    if (!PostaModifiche()) return;
    QuerySco.append();
    QuerySco.setValue(QStringLiteral("ID"), 0);
    QuerySco.setValue(QStringLiteral("IDSCHEDA"), IDSCHEDA);
    for (const char* c : kChiavi) QuerySco.setValue(QLatin1String(c), QString(QLatin1String("")));
    QuerySco.setValue(QStringLiteral("SUBSTBASE"), QStringLiteral("N"));
    QuerySco.setValue(QStringLiteral("SUBSTEXTRA"), QStringLiteral("N"));
    DSScoStateChange();
    PaginaPrinc->setCurrentWidget(AdvOfficePage2);
    caricaDettaglio();
    EdSc[0]->setFocus();
}

// The detail page is reloaded only after a successful post, so it shows what posting left in the
// row, such as the folded values.
void TFramePersonalizzaSconti::BSalvaClick() {
    if (PostaModifiche()) caricaDettaglio();
}

// The cancel happens only while a rule is being edited or inserted, but the fields are reloaded in
// every case so they match the row again.
void TFramePersonalizzaSconti::BAnnullaClick() {
    if (QuerySco.state() == State::Edit || QuerySco.state() == State::Insert) QuerySco.cancel();
    caricaDettaglio();
    DSScoStateChange();
}

// Acts only while a rule is being edited or inserted. The tag follows BCalcola: 0 base, 1 extra, 2
// markups. The fields are reloaded to show the new folded value.
void TFramePersonalizzaSconti::EdScAccPropertiesButtonClick(int tag) {
    const State s = QuerySco.state();
    if (s != State::Edit && s != State::Insert) return;
    Accorpa(QuerySco, tag);
    caricaDettaglio();
}

void TFramePersonalizzaSconti::BCancellaClick() {
    if (!QuerySco.isOpen() || QuerySco.recNo() < 0 || SolaLettura()) return;
    // A row with ID 0 was never stored, so there is nothing in the database to delete.
    if (QuerySco.value(QStringLiteral("ID")).toLongLong() == 0) return;
    if (kv::MessageDlg(QStringLiteral("Sicuri di voler cancellare la regola corrente?"), kv::MsgType::Confirmation,
                       kv::mbYesNo) == kv::mrNo)
        return;
    try {
        QuerySco.deleteRecord();
    } catch (const std::exception& e) {
        kv::MessageDlg(QString::fromStdString(e.what()), kv::MsgType::Error, kv::mbOK);
        return;
    }
    caricaDettaglio();
    DSScoStateChange();
    // When the last rule is gone, the sheet's tab is hidden and the first tab is activated.
    if (QuerySco.recordCount() == 0)
        if (TWSchedeSconto* w = finestra()) {
            w->NascondiLinguettaAttiva();
            w->AttivaPrimaLinguetta();
        }
}

void TFramePersonalizzaSconti::BCancellaTuttoClick() {
    if (!QuerySco.isOpen() || QuerySco.recNo() < 0 || SolaLettura()) return;
    if (QuerySco.value(QStringLiteral("ID")).toLongLong() == 0) return;
    TWSchedeSconto* w = finestra();
    // Whether the sheet is reset or deleted depends on the window's PerformOnShow, not on
    // SchedaAlVolo. Without a window it counts as an ordinary sheet.
    const bool alVolo = w && !w->PerformOnShow;
    const QString domanda = alVolo ? QStringLiteral("Si desidera azzerare l'attuale scheda sconti personalizzata?")
                                   : QStringLiteral("Sicuri di voler cancellare le regole e la scheda sconti corrente?");
    if (kv::MessageDlg(domanda, kv::MsgType::Confirmation, kv::mbYesNo) == kv::mrNo) return;
    // Every row of the sheet is removed in one statement, not only the current rule.
    if (kv::SqlDatabase* db = Connessione())
        EseguiSQL(QStringLiteral("DELETE FROM SCHEDESCONTO WHERE IDSCHEDA=:A"), *db, nullptr, false,
                  {{QStringLiteral("A"), IDSCHEDA}});
    if (alVolo) {
        w->Tag = 1;
        w->close();
        return;
    }
    BRefresciaClick();
    // The name is copied because RimuoviLinguetta frees this frame and its IDSCHEDA with it.
    const QString nome = IDSCHEDA;
    InviaMessaggioFinestra(QLatin1String(kClasseAvvisoListini), WM_AVVISO_LISTINI_OFFSET, 1);
    if (w) w->RimuoviLinguetta(nome); // frees this frame: nothing after this line
}

void TFramePersonalizzaSconti::BRefresciaClick() {
    qint64 id = -1;
    if (QuerySco.isOpen() && QuerySco.recNo() >= 0) id = QuerySco.value(QStringLiteral("ID")).toLongLong();
    PreparaQuery();
    if (id > 0) QuerySco.locate(QStringLiteral("ID"), id);
    caricaDettaglio();
}

void TFramePersonalizzaSconti::Rinominascheda1Click() {
    // The action is disabled for sheets made on the fly (see InitFrame), so the handler also
    // ignores calls made while it is disabled.
    if (!Rinominascheda1->isEnabled()) return;
    kv::InputRequest r;
    r.title = QStringLiteral("Denominazione:");
    r.instruction = QStringLiteral("Nuova denominazione scheda:");
    r.kind = kv::InputKind::Text;
    r.initial = QString();
    const std::optional<QVariant> a = kv::askInput(r);
    if (!a || a->toString().trimmed().isEmpty()) return;
    const QString nuovo = a->toString().trimmed();
    if (ControllaNomeScheda(nuovo) > 0) {
        kv::MessageDlg(QStringLiteral("Codice contenente caratteri non validi."), kv::MsgType::Error, kv::mbOK);
        return;
    }
    const QString maiuscolo = nuovo.toUpper();
    // The check runs both ways, so "DEFAULT" cannot be renamed and no sheet can take its name. The
    // new name is checked in upper case, e.g. "default" becomes "DEFAULT" and is refused.
    if (IDSCHEDA == kDefault || maiuscolo == kDefault) {
        kv::MessageDlg(QStringLiteral("La scheda DEFAULT non può essere rinominata."), kv::MsgType::Error, kv::mbOK);
        return;
    }
    kv::SqlDatabase* db = Connessione();
    if (!db) return;
    QVariant n;
    int righe = 0;
    // If the count cannot be read, the rename stops silently. A count above 0 means the
    // upper-cased name is already in use.
    if (!LeggiValoreSQL(QStringLiteral("Select count(*) as N from SCHEDESCONTO where IDSCHEDA=:A"), *db,
                        QStringLiteral("N"), nullptr, n, righe, {{QStringLiteral("A"), maiuscolo}}))
        return;
    if (n.toInt() > 0) {
        kv::MessageDlg(QStringLiteral("Scheda sconto già inserita. Codice non valido."), kv::MsgType::Error, kv::mbOK);
        return;
    }
    // A pending edit is posted under the old name before the rows are moved to the new one.
    if (!PostaModifiche()) return;
    if (!EseguiSQL(QStringLiteral("Update SCHEDESCONTO set IDSCHEDA=:N where IDSCHEDA=:V"), *db, nullptr, !attaccata_,
                   {{QStringLiteral("N"), maiuscolo}, {QStringLiteral("V"), IDSCHEDA}})) {
        kv::MessageDlg(QStringLiteral("Impossibile rinominare la scheda: ") + db->lastError(), kv::MsgType::Error,
                       kv::mbOK);
        return;
    }
    // IDSCHEDA keeps the old name after the update, so the frame no longer matches its rows until
    // it is reopened.
    kv::MessageDlg(QStringLiteral("Chiudere la finestra e riaprire."), kv::MsgType::Information, kv::mbOK);
}
