// The rule editor's rules of a sheet: the connection (the data module's or the frame's own
// transaction), the modes, loading the rules into QuerySco, writing and deleting a rule as it is
// confirmed or deleted, the folded values, and the check of a sheet's name.
#include "mainwindow/UFramePersonalizzaSconti.h"

#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UFunzioniUtili_Query.h"
#include "mainwindow/UFramePersonalizzaSconti_Comune.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridModel.h"
#include "platform/gui/GridView.h"
#include "platform/gui/Theme.h"
#include "platform/sys/EventPump.h"
#include "platform/sys/MessageDlg.h"

#include <QAction>
#include <QComboBox>
#include <QProgressBar>
#include <QToolButton>
#include <stdexcept>

using kv::FieldDef;
using State = kv::MemTable::State;
using namespace kelvara::personalizza;

namespace {

// The stored columns after ID, in the order of the statements.
const QStringList& colonneScrittura() {
    // ID is left out because it is bound separately and chosen differently for an insert and an
    // update. The columns are bound by name, so their order only shapes the statement text.
    static const QStringList c = {"IDSCHEDA", "LISTINO", "SIGLA", "FAMSCO", "FAMSTAT", "ARTICOLO", "SC1", "SC2",
                                  "SC3", "SC4", "SC5", "SCACC", "SUBSTBASE", "SCE1", "SCE2", "SCE3", "SCE4", "SCE5",
                                  "SCEACC", "SUBSTEXTRA", "RIC1", "RIC2", "RIC3", "RIC4", "RIC5", "RICACC"};
    return c;
}

} // namespace

void kelvara::personalizza::Accorpa(kv::MemTable& T, int tag) {
    // Only RIC1 to RIC3 feed the markup value, with zeros in the other places, so RIC4 and RIC5 do
    // not count toward RICACC.
    auto n = [&](const QString& c) { return T.number(c); };
    if (tag == 0)
        T.setValue(QStringLiteral("SCACC"), ScontoComposto(n("SC1"), n("SC2"), n("SC3"), n("SC4"), n("SC5"), 0));
    else if (tag == 1)
        T.setValue(QStringLiteral("SCEACC"), ScontoComposto(n("SCE1"), n("SCE2"), n("SCE3"), n("SCE4"), n("SCE5"), 0));
    else if (tag == 2)
        T.setValue(QStringLiteral("RICACC"), ScontoComposto(n("RIC1"), n("RIC2"), n("RIC3"), 0, 0, 0));
}

kv::SqlDatabase* TFramePersonalizzaSconti::Connessione() const {
    // The own transaction is used only while it is attached. After FinalizeFrame clears the flag,
    // statements go back to the data module's connection, which is null when there is no data
    // module.
    if (attaccata_ && Transazione) return Transazione.get();
    return DMQuillon ? DMQuillon->Connessione.get() : nullptr;
}

// Matches any name that contains "DEFAULT", while autoEdit_ and BCancellaTutto in InitFrame
// compare the whole name.
bool TFramePersonalizzaSconti::SolaLettura() const { return IDSCHEDA.contains(kDefault); }
bool TFramePersonalizzaSconti::SchedaAlVolo() const { return IDSCHEDA.startsWith(QLatin1String("__")); }

// Each call runs the query again. CBlistinoExit and Listino2Sigle both call it to check a group.
QStringList TFramePersonalizzaSconti::gruppiCatalogo() const {
    QStringList g;
    if (kv::SqlDatabase* db = Connessione())
        CaricaListaDaQuery(QStringLiteral("Select distinct GRUPPO as GGG from ELENCOLIS order by GRUPPO"), *db, g,
                           nullptr, QStringLiteral("GGG"));
    return g;
}

bool TFramePersonalizzaSconti::AttaccaTransazione(QString* errore) {
    if (!DMQuillon || !DMQuillon->Connessione) {
        if (errore) *errore = QStringLiteral("Nessuna connessione all'archivio.");
        return false;
    }
    // Reuses the attachment and any transaction already open, so a second call just reports
    // success. The attachment is opened with the main connection's parameters.
    if (!Transazione) Transazione = std::make_unique<kv::SqlDatabase>();
    if (!Transazione->isOpen() && !Transazione->open(DMQuillon->Connessione->params())) {
        if (errore) *errore = Transazione->lastError();
        return false;
    }
    if (!Transazione->inTransaction() && !Transazione->transaction()) {
        if (errore) *errore = Transazione->lastError();
        return false;
    }
    attaccata_ = true;
    return true;
}

// --- life -------------------------------------------------------------------------------------

void TFramePersonalizzaSconti::InitFrame() {
    if (DMQuillon)
        kv::SettaGrafica(this, DMQuillon->Stile_1, DMQuillon->Stile_2, DMQuillon->Stile_3, DMQuillon->Stile_4,
                         DMQuillon->Stile_5);
    DSScoStateChange();
    {
        const QSignalBlocker b(CBlistino);
        CBlistino->clear();
        CBlistino->addItems(gruppiCatalogo());
        // An index of -1 leaves no group chosen until a row is loaded.
        CBlistino->setCurrentIndex(-1);
    }
    // The list-discount column is hidden and kept out of column customising, except on sheets made
    // on the fly.
    kv::GridColumn* daListino = GView->columnByFieldName(QStringLiteral("SCONTILIS"));
    daListino->setVisible(false);
    daListino->setCustomizable(false);
    if (SchedaAlVolo()) {
        GrigliaSco->setSelectionMode(QAbstractItemView::SingleSelection);
        GrigliaSco->setSelectionBehavior(QAbstractItemView::SelectItems);
        for (const char* c : {"SC1", "SC2", "SC3", "SC4", "SC5", "SCE1", "SCE2", "SCE3", "SCE4", "SCE5", "SCONTILIS"})
            GView->columnByFieldName(QLatin1String(c))->setVisible(true);
        daListino->setCustomizable(true);
        Rinominascheda1->setEnabled(false);
    }
    // Only the exact name "DEFAULT" turns auto-edit off and hides the delete-sheet button.
    autoEdit_ = IDSCHEDA != kDefault;
    BCancellaTutto->setVisible(IDSCHEDA != kDefault);
    // Cells are edited in the grid only where single cells can be selected (the sheets made on
    // the fly) and the sheet can change; the detail page serves the other sheets. The group,
    // the code, the list's discounts, the folded values (worked out again on every post) and
    // the row's identity are never typed in.
    const bool celle = SchedaAlVolo() && autoEdit_ && !SolaLettura();
    static const QStringList fisse = {"LISTINO", "SIGLA",  "SCONTILIS", "SCACC",    "SCEACC",
                                      "RICACC",  "ID",     "IDSCHEDA",  "KEYSCONTI"};
    for (int i = 0; i < GView->columnCount(); ++i) {
        kv::GridColumn* col = GView->column(i);
        col->setEditable(celle && !fisse.contains(col->fieldName()));
    }
    PMenuResize();
}

void TFramePersonalizzaSconti::PreparaQuery() {
    if (!TLookScontiListino.isOpen()) TLookScontiListino.open();
    // Reopening empties the memory table before the rows are read again.
    QuerySco.close();
    QuerySco.open();
    kv::SqlDatabase* db = Connessione();
    if (db) {
        kv::SqlQuery q(*db, QStringLiteral("Select * from SCHEDESCONTO where IDSCHEDA=:A order by SIGLA, FAMSCO, "
                                           "FAMSTAT, ARTICOLO"));
        q.bindValue(QStringLiteral("A"), IDSCHEDA);
        if (q.open()) {
            // The maximum is at least 1, because a Qt progress bar with a range of 0 to 0 shows a
            // busy indicator instead of progress.
            PB->setMaximum(qMax(1, q.recordCount()));
            PB->setValue(0);
            PB->show();
            QuerySco.disableControls();
            for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) {
                QVariantList v;
                for (const FieldDef& f : QuerySco.fields()) {
                    // Calculated fields get a null value; QueryScoCalcFields gives them their
                    // values.
                    if (f.calculated) {
                        v << QVariant();
                        continue;
                    }
                    QVariant x = q.value(f.name);
                    // A null text becomes an empty text, matching how scriviRiga stores keys.
                    if (isTextual(f.type) && x.isNull()) x = QString(QLatin1String(""));
                    v << x;
                }
                QuerySco.appendRowRaw(v);
                PB->setValue(PB->value() + 1);
                // Events are processed for each row so that the progress bar repaints during long
                // loads.
                kv::pumpEvents();
            }
            QuerySco.enableControls();
        }
        // Rules that could not be read are said so, never shown as the whole sheet.
        if (q.isError())
            kv::MessageDlg(QStringLiteral("Lettura della scheda sconti non riuscita:\r") + q.lastError(),
                           kv::MsgType::Error, kv::mbOK);
    }
    // The first rule becomes current; the buttons and detail page are then brought into line with
    // it.
    QuerySco.first();
    PB->hide();
    Sincronizza();
    caricaDettaglio();
    DSScoStateChange();
}

bool TFramePersonalizzaSconti::PostaModifiche() {
    // Returns true when nothing is pending. Callers stop only on false.
    if (QuerySco.state() != State::Edit && QuerySco.state() != State::Insert) return true;
    try {
        QuerySco.post();
        DSScoStateChange();
        return true;
    } catch (const std::exception& e) {
        kv::MessageDlg(QString::fromStdString(e.what()), kv::MsgType::Error, kv::mbOK);
        return false;
    }
}

void TFramePersonalizzaSconti::FinalizeFrame(int modo) {
    // A pending edit that cannot be posted is cancelled, so the commit or rollback still runs.
    if ((QuerySco.state() == State::Edit || QuerySco.state() == State::Insert) && !PostaModifiche()) {
        QuerySco.cancel();
        DSScoStateChange();
    }
    if (!attaccata_ || !Transazione) return;
    if (Transazione->inTransaction()) {
        if (modo == 1) Transazione->commit();
        else Transazione->rollback();
    }
    // Cleared after a commit or rollback, so Connessione falls back to the data module's
    // connection.
    attaccata_ = false;
}

// The argument is ignored and the result is always true. Delete is shown only for a stored row (ID
// above 0) outside "DEFAULT" that is not being edited.
bool TFramePersonalizzaSconti::Sincronizza(int) {
    bool vis = false;
    if (QuerySco.isOpen() && QuerySco.recNo() >= 0)
        vis = QuerySco.value(QStringLiteral("ID")).toLongLong() > 0 && QuerySco.text(QStringLiteral("IDSCHEDA")) != kDefault;
    const bool editing = QuerySco.state() == State::Edit || QuerySco.state() == State::Insert;
    BCancella->setVisible(vis && !editing && !SolaLettura());
    return true;
}

int TFramePersonalizzaSconti::ControllaNomeScheda(const QString& nome) {
    if (nome.isEmpty()) return 1;
    const ushort primo = nome[0].unicode();
    // Example: "9A" and "__X" both give 1.
    if ((primo >= '0' && primo <= '9') || nome.startsWith(QLatin1String("__"))) return 1;
    int ultimo = 0;
    for (int i = 0; i < nome.size(); ++i) {
        const ushort u = nome[i].unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
        // Keeps the position (counting from 1) of the last bad character. For example, "A-B!"
        // gives 4, and "AB-C" gives 3.
        if (!ok) ultimo = i + 1;
    }
    if (ultimo > 0) return ultimo;
    // A name of only valid characters longer than 25 gives 26.
    if (nome.size() > 25) return 26;
    return 0;
}

// --- rows ---------------------------------------------------------------------------------------

void TFramePersonalizzaSconti::scriviRiga(kv::MemTable& T) {
    kv::SqlDatabase* db = Connessione();
    if (!db) throw std::runtime_error("Nessuna connessione all'archivio.");
    // The folded values always follow the single ones.
    for (int tag = 0; tag < 3; ++tag) Accorpa(T, tag);
    for (const char* c : {"SUBSTBASE", "SUBSTEXTRA"})
        if (T.text(QLatin1String(c)) != QLatin1String("S")) T.setValue(QLatin1String(c), QStringLiteral("N"));
    // Empty keys are stored as empty texts, never as NULL.
    for (const char* c : kChiavi)
        if (T.value(QLatin1String(c)).toString().isNull()) T.setValue(QLatin1String(c), QString(QLatin1String("")));
    // A row with no sheet name takes the frame's IDSCHEDA.
    if (T.text(QStringLiteral("IDSCHEDA")).isEmpty()) T.setValue(QStringLiteral("IDSCHEDA"), IDSCHEDA);

    qint64 id = T.value(QStringLiteral("ID")).toLongLong();
    QString sql;
    const QStringList& col = colonneScrittura();
    // ID above 0 updates the stored row. Otherwise a new ID is taken by incrementing the generator
    // through Firebird's one-row RDB$DATABASE, and the row is inserted.
    if (id > 0) {
        QStringList set;
        for (const QString& c : col) set << c + QStringLiteral(" = :") + c;
        sql = QStringLiteral("UPDATE SCHEDESCONTO SET ") + set.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ID = :ID");
    } else {
        QVariant gen;
        int righe = 0;
        if (!LeggiValoreSQL(QStringLiteral("Select GEN_ID (GEN_SCHEDESCONTO_ID,1) as G from RDB$DATABASE"), *db,
                            QStringLiteral("G"), nullptr, gen, righe) ||
            gen.isNull())
            throw std::runtime_error("Impossibile leggere il numeratore delle schede sconto.");
        id = gen.toLongLong();
        sql = QStringLiteral("INSERT INTO SCHEDESCONTO (ID, ") + col.join(QStringLiteral(", ")) +
              QStringLiteral(") VALUES (:ID, :") + col.join(QStringLiteral(", :")) + QLatin1Char(')');
    }
    kv::SqlQuery q(*db, sql);
    q.bindValue(QStringLiteral("ID"), id);
    for (const QString& c : col) q.bindValue(c, T.value(c));
    // Failures throw with the database's text rather than returning a result.
    if (!q.exec()) throw std::runtime_error(q.lastError().toStdString());
    // The new ID is written back into the row, so a later write of the same row becomes an update.
    T.setValue(QStringLiteral("ID"), id);
}

void TFramePersonalizzaSconti::cancellaRiga(kv::MemTable& T) {
    kv::SqlDatabase* db = Connessione();
    if (!db) throw std::runtime_error("Nessuna connessione all'archivio.");
    kv::SqlQuery q(*db, QStringLiteral("DELETE FROM SCHEDESCONTO WHERE ID = :ID"));
    q.bindValue(QStringLiteral("ID"), T.value(QStringLiteral("ID")).toLongLong());
    if (!q.exec()) throw std::runtime_error(q.lastError().toStdString());
}

void TFramePersonalizzaSconti::QueryScoCalcFields(kv::MemTable& T) {
    // LISTINO is not part of the key. Example: SIGLA "AB ", FAMSCO "12" and empty FAMSTAT and
    // ARTICOLO give "AB12".
    const QString key = T.text(QStringLiteral("SIGLA")).trimmed() + T.text(QStringLiteral("FAMSCO")).trimmed() +
                        T.text(QStringLiteral("FAMSTAT")).trimmed() + T.text(QStringLiteral("ARTICOLO")).trimmed();
    T.setValue(QStringLiteral("KEYSCONTI"), key);
    // "(...)" is shown when the lookup is closed or has no row with this key.
    QString sconti = QStringLiteral("(...)");
    if (TLookScontiListino.isOpen() && TLookScontiListino.locate(QStringLiteral("KEYSCONTI"), key))
        sconti = TLookScontiListino.text(QStringLiteral("ScontiListino"));
    T.setValue(QStringLiteral("SCONTILIS"), sconti);
}
