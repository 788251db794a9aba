/*
 * Copies customisations from another archive into the current database. A menu item calls
 * importazionedelleschedesconto1Click with its tag. That handler confirms, asks for the file,
 * refuses the archive in use, opens Connessione_OLD through ApriConnessioneOld and runs Importa
 * inside a transaction. Importa deletes the rows being replaced, reloads GruppiNoti and hands each
 * source table to CopiaRighe, which inserts row by row and filters groups through gruppoAmmesso
 * and gruppoSenzaOmonimi. GruppiRifiutati collects the groups left out; it is cleared at the start
 * of every single import and reported when the import succeeds.
 */
#include "mainwindow/UImportaPersonalizzazioni.h"

#include "database/UConnessione.h"
#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UNomiGruppo.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/PathGuard.h"
#include "platform/sys/Progress.h"
#include "platform/text/IniFile.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QWidget>

namespace {

// A column name as a quoted identifier (names such as USER are reserved words).
QString Identificatore(const QString& nome) {
    // Embedded double quotes are doubled, so a"b becomes "a""b" and USER becomes "USER"; the name
    // can then never close the identifier early.
    QString n = nome;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// The tables this import writes; nothing else ever reaches the statements.
bool TabellaAmmessa(const QString& t) {
    // CopiaRighe puts the table name into its statements unquoted, so the name is checked against
    // this set first; the comparison is exact and case-sensitive.
    static const QSet<QString> ammesse{QStringLiteral("SCHEDESCONTO"), QStringLiteral("CONFIG_T"),
                                       QStringLiteral("CONFIG_D"), QStringLiteral("ELENCOLIS")};
    return ammesse.contains(t);
}

// Column names of a table of the current database, in their order; false (with the reason) when
// they could not be read.
bool ColonneTabella(kv::SqlDatabase& db, const QString& tabella, QStringList& colonne, QString* errore) {
    colonne.clear();
    // Firebird pads system-table names with blanks, hence trim in SQL and trimmed() again. A table
    // with no fields yields an empty list with true.
    kv::SqlQuery q(db, QStringLiteral("select trim(RDB$FIELD_NAME) as NOME from RDB$RELATION_FIELDS "
                                      "where RDB$RELATION_NAME = :T order by RDB$FIELD_POSITION"));
    q.bindValue(QStringLiteral("T"), tabella);
    if (q.open())
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) colonne.append(q.value(0).toString().trimmed());
    // The outcome is taken from isError after the loop, so an error while stepping through rows
    // also counts as failure; on failure the list is cleared rather than left partial.
    if (!q.isError()) return true;
    if (errore) *errore = q.lastError();
    colonne.clear();
    return false;
}

} // namespace

// owner_ is kept beside the QObject parent and becomes the parent of the progress windows.
TImportaPersonalizzazioni::TImportaPersonalizzazioni(QWidget* owner) : QObject(owner), owner_(owner) {}

TImportaPersonalizzazioni::~TImportaPersonalizzazioni() = default;

QMenu* TImportaPersonalizzazioni::CreaMenu(QMenu* parent) {
    QMenu* m = parent->addMenu(QStringLiteral("Importazione dati da altro archivio"));
    m->setObjectName(QStringLiteral("Importazionedatidaaltroarchivio1"));
    // A false visibile hides the layout import from the menu, but its action is still created and
    // connected.
    struct Voce { const char* testo; const char* nome; int tag; bool visibile; };
    static const Voce voci[] = {
        {"importazione delle schede sconto", "importazionedelleschedesconto1", SchedeSconto, true},
        {"importazione configurazioni listini esterni", "importazioneconfigurazionilistiniesterni1",
         ConfigurazioniEsterni, false},
        {"importazione listini attivati", "importazionelistiniattivati1", ListiniAttivati, true},
    };
    for (const Voce& v : voci) {
        QAction* a = m->addAction(QString::fromUtf8(v.testo));
        a->setObjectName(QString::fromLatin1(v.nome));
        a->setData(v.tag);
        a->setVisible(v.visibile);
        const int tag = v.tag;
        // Every item goes to the same handler; the tag copied into the lambda picks the import.
        connect(a, &QAction::triggered, this, [this, tag] { importazionedelleschedesconto1Click(tag); });
    }
    m->addSeparator();
    // The item for all customisations runs only the discount sheets and the activated lists, not
    // the layouts of external lists.
    QAction* tutte = m->addAction(QStringLiteral("importa tutte le personalizzazioni"));
    tutte->setObjectName(QStringLiteral("importatuttelepersonalizzazioni1"));
    connect(tutte, &QAction::triggered, this, [this] { importatuttelepersonalizzazioni1Click(); });
    return m;
}

bool TImportaPersonalizzazioni::ApriConnessioneOld(const QString& archivio) {
    try {
        // With no data module or no settings file the result is false before anything is touched.
        if (!DMQuillon || !QFileInfo(DMQuillon->FILE_CONFIGURAZIONE).isFile()) return false;
        // The second connection is created once and reused; an open one is closed first so it can
        // point at the newly chosen archive.
        if (!Connessione_OLD) Connessione_OLD = std::make_unique<kv::SqlDatabase>();
        if (Connessione_OLD->isOpen()) Connessione_OLD->close();
        const kv::IniFile ini(DMQuillon->FILE_CONFIGURAZIONE, kelvara::kCodificaCFGDB);
        kv::SqlParams params;
        // Parameters start as every key of the data module's section. The five keys of Generale
        // override them only when non-empty, and Database is always replaced by the chosen
        // archive.
        for (const auto& [chiave, valore] : ini.values(DMQuillon->SEZIONE_CONFIGURAZIONE))
            params.emplace_back(chiave, valore);
        for (const char* chiave : {"User_Name", "Password", "Protocol", "Server", "DriverID"}) {
            const QString valore = ini.read(QStringLiteral("Generale"), QString::fromLatin1(chiave));
            if (!valore.isEmpty()) kv::setSqlParam(params, QString::fromLatin1(chiave), valore);
        }
        kv::setSqlParam(params, QStringLiteral("Database"), archivio);
        // The library name only records which client the parameters imply; it is not passed to
        // open here.
        DrvLinkVendorLib = kv::SqlDatabase::isEmbedded(params) ? QStringLiteral("fbembed.dll")
                                                                : QStringLiteral("fbclient.dll");
        return Connessione_OLD->open(params) && Connessione_OLD->isOpen();
    } catch (...) {
        return false;
    }
}

bool TImportaPersonalizzazioni::CopiaRighe(kv::SqlQuery& sorgente, const QString& tabella, bool modoScheda,
                                           QString* errore, const QString& campoGruppo, const QString& campoNome) {
    kv::SqlDatabase& db = *DMQuillon->Connessione;
    // Checked before the source is touched, since tabella is later concatenated into the insert.
    if (!TabellaAmmessa(tabella)) {
        if (errore) *errore = QStringLiteral("Tabella non ammessa: ") + tabella;
        return false;
    }
    // A source already open is used as it is; first() in the loop below rewinds it.
    if (!sorgente.isOpen() && !sorgente.open()) {
        if (errore) *errore = sorgente.lastError();
        return false;
    }
    // The columns copied: those of the source the table also has (the sheet's ID left out).
    QStringList destinazione;
    if (!ColonneTabella(db, tabella, destinazione, errore)) return false;
    QSet<QString> presenti;
    for (const QString& c : destinazione) presenti.insert(c.toUpper());
    QStringList colonne;
    QList<int> indici;
    // In sheet mode column 0 and any column named ID are skipped. Names are compared upper-cased,
    // and a name met twice is copied once. Example: source (ID, IDSCHEDA, LISTINO, NOTE) into a
    // table with ID, IDSCHEDA, LISTINO gives colonne IDSCHEDA, LISTINO with indici 1, 2.
    for (int i = modoScheda ? 1 : 0; i < sorgente.fieldCount(); ++i) {
        const QString nome = sorgente.field(i).name.trimmed().toUpper();
        if (!presenti.contains(nome) || colonne.contains(nome)) continue;
        if (modoScheda && nome == QLatin1String("ID")) continue;
        colonne.append(nome);
        indici.append(i);
    }
    QStringList nomi, segnaposto;
    // In sheet mode ID is written as the literal 0, not the source's value; the example above
    // gives insert into SCHEDESCONTO (ID,"IDSCHEDA","LISTINO") values (0,:V0,:V1).
    if (modoScheda) {
        nomi.append(QStringLiteral("ID"));
        segnaposto.append(QStringLiteral("0"));
    }
    for (int k = 0; k < colonne.size(); ++k) {
        nomi.append(Identificatore(colonne.at(k)));
        segnaposto.append(QStringLiteral(":V") + QString::number(k));
    }
    // Outside sheet mode, with no shared column there is nothing to insert; the rows are left
    // unread and the result is success.
    if (nomi.isEmpty()) return true;
    kv::SqlQuery ins(db, QStringLiteral("insert into ") + tabella + QStringLiteral(" (") + nomi.join(QLatin1Char(',')) +
                             QStringLiteral(") values (") + segnaposto.join(QLatin1Char(',')) + QLatin1Char(')'));

    kv::ProgressWindow* pb = kv::makeProgressWindow(owner_);
    // Skipped rows also advance the bar, so it reaches the record count once every row is read.
    pb->setMaximum(sorgente.recordCount());
    pb->setCancelVisible(false);
    pb->setCaption(QStringLiteral("Importazione in corso..."));
    pb->showWindow();
    bool ok = true;
    // Each filter runs only when its column was named and fieldIndex gives a non-negative
    // position.
    const int iGruppo = campoGruppo.isEmpty() ? -1 : sorgente.fieldIndex(campoGruppo);
    const int iNome = campoNome.isEmpty() ? -1 : sorgente.fieldIndex(campoNome);
    for (bool c = sorgente.first(); c && !sorgente.eof(); c = sorgente.next()) {
        // A row of a group whose tables would be other tables is not brought over, nor one of a
        // group the database would take for another already there.
        if ((iGruppo >= 0 && !gruppoAmmesso(sorgente.value(iGruppo).toString())) ||
            (iNome >= 0 && !sorgente.value(iNome).isNull() && !gruppoSenzaOmonimi(sorgente.value(iNome).toString()))) {
            pb->advance();
            continue;
        }
        // The placeholders are rebound for every row from the saved source positions; the first
        // failing insert stops the loop and keeps its error.
        for (int k = 0; k < indici.size(); ++k) ins.bindValue(QStringLiteral("V") + QString::number(k), sorgente.value(indici.at(k)));
        if (!ins.exec()) {
            if (errore) *errore = ins.lastError();
            ok = false;
            break;
        }
        pb->advance();
    }
    // Rows of the other archive that could not be read end the import as a failure.
    if (ok && sorgente.isError()) {
        if (errore) *errore = sorgente.lastError();
        ok = false;
    }
    // The window goes also when a row fails.
    pb->closeWindow();
    return ok;
}

bool TImportaPersonalizzazioni::gruppoAmmesso(const QString& gruppo) {
    // An empty reason means the group is allowed; a refused group is noted once, however many of
    // its rows are skipped.
    const QString motivo = kelvara::MotivoGruppoNonAmmesso(*DMQuillon->Connessione, gruppo);
    if (motivo.isEmpty()) return true;
    if (!GruppiRifiutati.contains(gruppo)) GruppiRifiutati << gruppo;
    return false;
}

bool TImportaPersonalizzazioni::gruppoSenzaOmonimi(const QString& gruppo) {
    // A group with no other spelling in GruppiNoti is added to it, so later rows are checked
    // against groups already brought over as well as those in the database.
    if (kelvara::Omonimi(GruppiNoti, gruppo).isEmpty()) {
        if (!GruppiNoti.contains(gruppo)) GruppiNoti << gruppo;
        return true;
    }
    if (!GruppiRifiutati.contains(gruppo)) GruppiRifiutati << gruppo;
    return false;
}

bool TImportaPersonalizzazioni::Importa(int tag, QString* errore) {
    kv::SqlDatabase& db = *DMQuillon->Connessione;
    // esegui runs a statement on the current connection; when it fails and the connection gives no
    // error text, the statement itself becomes the message.
    auto esegui = [&](const QString& sql, const ValoriSQL& valori = {}) {
        if (EseguiSQL(sql, db, nullptr, true, valori)) return true;
        if (errore) *errore = db.lastError().isEmpty() ? QStringLiteral("Errore nell'istruzione: ") + sql : db.lastError();
        return false;
    };
    auto distinti = [&](const QString& sql, const QString& campo, QStringList& valori) {
        // distinti fills a list with one column's values read from the other archive.
        if (CaricaListaDaQuery(sql, *Connessione_OLD, valori, nullptr, campo)) return true;
        if (errore) *errore = Connessione_OLD->lastError().isEmpty() ? QStringLiteral("Errore nella lettura: ") + sql
                                                                      : Connessione_OLD->lastError();
        return false;
    };
    auto copia = [&](const QString& tabella, bool modoScheda, const QString& campoGruppo, const QString& campoNome) {
        // Reads the whole table of the other archive; only the four fixed names below ever reach
        // here.
        kv::SqlQuery sorgente(*Connessione_OLD, QStringLiteral("Select * from ") + tabella);
        if (!sorgente.open()) {
            if (errore) *errore = sorgente.lastError();
            return false;
        }
        return CopiaRighe(sorgente, tabella, modoScheda, errore, campoGruppo, campoNome);
    };
    // The groups the database holds after the deletions: a row of another spelling of one of
    // them is not brought over.
    auto noti = [&] {
        // Reloads GruppiNoti from the current database; it is called after the deletions, so
        // groups just removed no longer count.
        bool ok = false;
        GruppiNoti = kelvara::GruppiRegistrati(db, &ok);
        if (!ok && errore) *errore = db.lastError().isEmpty() ? QStringLiteral("Lettura dei listini non riuscita.") : db.lastError();
        return ok;
    };

    switch (tag) {
    case SchedeSconto: {
        QStringList schede;
        // Only the sheets present in the other archive are deleted, and sheets found only in the
        // current database stay. The copy then runs in sheet mode, checking LISTINO for other
        // spellings but with no group-name check.
        if (!distinti(QStringLiteral("Select distinct(IDSCHEDA) from SCHEDESCONTO"), QStringLiteral("IDSCHEDA"), schede)) return false;
        for (const QString& s : schede)
            if (!esegui(QStringLiteral("Delete from SCHEDESCONTO where IDSCHEDA = :IDSCHEDA"),
                        {{QStringLiteral("IDSCHEDA"), s}}))
                return false;
        return noti() && copia(QStringLiteral("SCHEDESCONTO"), true, QString(), QStringLiteral("LISTINO"));
    }
    case ConfigurazioniEsterni: {
        // The other file's groups as stored (trailing blanks kept), each replacing only the rows
        // spelled exactly like it; a group the database would take for another is left out.
        bool letti = false;
        const QStringList gruppi =
            kelvara::ValoriDistintiEsatti(*Connessione_OLD, QStringLiteral("CONFIG_T"), QStringLiteral("GRUPPO_CFG"), &letti);
        if (!letti) {
            if (errore) *errore = Connessione_OLD->lastError();
            return false;
        }
        if (!noti()) return false;
        // The check for other spellings uses the groups held before any deletion; noti() reloads
        // them afterwards for the copy.
        const QStringList presenti = GruppiNoti;
        for (const QString& g : gruppi) {
            if (!gruppoAmmesso(g)) continue;
            if (!kelvara::Omonimi(presenti, g).isEmpty()) {
                if (!GruppiRifiutati.contains(g)) GruppiRifiutati << g;
                continue;
            }
            // Each allowed group deletes only its own rows in both tables, matched by exact
            // spelling through parameter G.
            const auto v = kelvara::ValoriGruppoEsatto(QStringLiteral("G"), g);
            if (!esegui(QStringLiteral("Delete from CONFIG_T where ") +
                            kelvara::CondizioneEsatta(QStringLiteral("GRUPPO_CFG"), QStringLiteral("G")), v) ||
                !esegui(QStringLiteral("Delete from CONFIG_D where ") +
                            kelvara::CondizioneEsatta(QStringLiteral("GRUPPO_CFG_D"), QStringLiteral("G")), v))
                return false;
        }
        // After the deletions GruppiNoti is reloaded, then CONFIG_T and CONFIG_D are copied, each
        // passing its group column through both checks.
        return noti() && copia(QStringLiteral("CONFIG_T"), false, QStringLiteral("GRUPPO_CFG"), QStringLiteral("GRUPPO_CFG")) &&
               copia(QStringLiteral("CONFIG_D"), false, QStringLiteral("GRUPPO_CFG_D"), QStringLiteral("GRUPPO_CFG_D"));
    }
    case ListiniAttivati:
        // The activated lists are replaced wholesale: every current row is deleted before the
        // copy.
        return esegui(QStringLiteral("Delete from ELENCOLIS")) && noti() &&
               copia(QStringLiteral("ELENCOLIS"), false, QStringLiteral("GRUPPO"), QStringLiteral("GRUPPO"));
    default:
        // An unknown tag does nothing and counts as success.
        return true;
    }
}

void TImportaPersonalizzazioni::importazionedelleschedesconto1Click(int tag) {
    // Nothing happens without a current connection.
    if (!DMQuillon || !DMQuillon->Connessione) return;
    if (kv::MessageDlg(QStringLiteral("L'importazione provocherà la sovrascrittura di eventuali dati esistenti.\rSi "
                                      "desidera importare personalizzazioni da un altro archivo?"),
                       kv::MsgType::Confirmation, kv::mbYesNo) == kv::mrNo)
        return;
    QString archivio;
    if (!ChiediFileOrigine(DMQuillon->PRGDIR + QStringLiteral("/Archivio"), QStringLiteral("QUILLON.FDB"),
                           QStringLiteral("Seleziona archivio"), true, QString(), QString(), archivio) ||
        !QFileInfo(archivio).isFile())
        return;
    kv::SqlDatabase& db = *DMQuillon->Connessione;
    // The archive in use is never its own source: its rows would be deleted before being read.
    const QString inUso = kv::sqlParam(db.params(), QStringLiteral("Database"));
    // sameFile compares the chosen path with the Database parameter of the current connection.
    if (kv::sameFile(archivio, inUso)) {
        kv::MessageDlg(QStringLiteral("L'archivio selezionato è quello in uso."), kv::MsgType::Warning, kv::mbOK);
        return;
    }
    // A second connection that does not open ends the import with no message.
    if (!ApriConnessioneOld(archivio)) return;

    // Deletions and copies in one transaction: a failure leaves the current data as it was.
    const bool propria = !db.inTransaction();
    if (propria && !db.transaction()) {
        kv::MessageDlg(db.lastError(), kv::MsgType::Error, kv::mbOK);
        return;
    }
    QString errore;
    // Cleared here, so the warning lists only the groups of this import.
    GruppiRifiutati.clear();
    bool ok = Importa(tag, &errore);
    if (propria) {
        // A failed commit turns success into failure with the commit's error; both kinds of
        // failure roll back.
        if (ok && !db.commit()) {
            ok = false;
            errore = db.lastError();
        }
        if (!ok) db.rollback();
    }
    // Rejected groups are reported only when the import as a whole succeeded; their names are
    // separated by carriage returns.
    if (!ok) kv::MessageDlg(errore.isEmpty() ? QStringLiteral("Importazione non riuscita.") : errore, kv::MsgType::Error, kv::mbOK);
    else if (!GruppiRifiutati.isEmpty())
        kv::MessageDlg(QStringLiteral("Non sono stati importati i dati dei listini con un nome non ammesso (le loro "
                                      "tabelle sarebbero tabelle del sistema o di altri listini, o il nome differisce "
                                      "da quello di un altro listino solo per maiuscole o spazi finali):\r") +
                           GruppiRifiutati.join(QLatin1Char('\r')),
                       kv::MsgType::Warning, kv::mbOK);
}

void TImportaPersonalizzazioni::importatuttelepersonalizzazioni1Click() {
    // A progress window with two steps, one per import, moved by its height plus 20 pixels.
    kv::ProgressWindow* pb = kv::makeProgressWindow(owner_);
    pb->setMaximum(2);
    pb->setCancelVisible(false);
    pb->setCaption(QStringLiteral("Importazione personalizzazioni..."));
    pb->showWindow();
    pb->moveBy(-(pb->height() + 20));
    // Each import asks its own confirmation and file; declining or failing the first still runs
    // the second.
    importazionedelleschedesconto1Click(SchedeSconto);
    pb->advance();
    importazionedelleschedesconto1Click(ListiniAttivati);
    pb->advance();
    pb->closeWindow();
}
