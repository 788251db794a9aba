/*
 * Starts the data module. It connects to the database that CFGDB.txt in the program folder names,
 * then reads the server, update and download settings. Next it brings the configuration tables and
 * each price-list group up to the archive version, records that version and picks the first price
 * list. The constructor runs DataModuleCreate while the global DMQuillon points at the module; the
 * destructor closes the connection and releases the protected places. Errors from the upkeep steps
 * are gathered in ErroreAvvio and shown in one message after the version is written.
 */
#include "database/UDMQuillon.h"
#include "database/UConnessione.h"
#include "database/UGauge.h"
#include "database/UInternet.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/net/Zip.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/PathGuard.h"
#include "platform/text/IniFile.h"
#include <QCoreApplication>
#include <QDir>

TDMQuillon* DMQuillon = nullptr;
// DataModuleCreate copies these into Progetto and Is_DLL, so they must be set before the module is
// built; a later change does not reach a module that already exists.
QString ProgettoAvvio;
QString Is_DLL_Avvio;

namespace {
// The start-up globals are cleared when the program ends.
struct PuliziaGlobali {
    // This runs as a static object is destroyed at program exit.
    ~PuliziaGlobali() {
        ProgettoAvvio.clear();
        Is_DLL_Avvio.clear();
    }
} g_pulizia;

// Trailing slashes and backslashes are removed, but one character always stays: "/" stays "/",
// "//" becomes "/", and "C:\\" becomes "C:".
QString senzaBarraFinale(QString s) {
    while (s.size() > 1 && (s.endsWith(u'/') || s.endsWith(u'\\'))) s.chop(1);
    return s;
}
} // namespace

TDMQuillon::TDMQuillon(QObject* owner, const QString& prgdir) : QObject(owner) {
    setObjectName(QStringLiteral("DMQuillon"));
    // An empty prgdir falls back to the executable's folder.
    PRGDIR = senzaBarraFinale(prgdir.isEmpty() ? QCoreApplication::applicationDirPath() : prgdir);
    // As with the original form creation, the global refers to the module while it is created.
    const bool impostaGlobale = DMQuillon == nullptr;
    // The global is taken only when no other module holds it, so a second module never replaces
    // the first.
    if (impostaGlobale) DMQuillon = this;
    try {
        DataModuleCreate();
    } catch (...) {
        // The global is reset only if it still points here, and the exception is thrown on to the
        // caller.
        if (impostaGlobale && DMQuillon == this) DMQuillon = nullptr;
        throw;
    }
}

TDMQuillon::~TDMQuillon() {
    DataModuleDestroy();
    // The connection is closed only after DataModuleDestroy has run.
    if (Connessione) Connessione->close();
    kv::clearVitalPlaces(this);
    if (DMQuillon == this) DMQuillon = nullptr;
}

bool TDMQuillon::EdizioneGrossista() const { return kelvara::EdizioneGrossista(Progetto); }

void TDMQuillon::leggiImpostazioni() {
    const kv::IniFile ini(FILE_CONFIGURAZIONE, kelvara::kCodificaCFGDB);
    // An environment variable that is not empty wins over the ini value, and an ini value that is
    // not empty wins over `def`. For example, with KELVARA_SERVER_GROSSISTA unset and
    // Server/Grossista empty, the example host is used.
    auto setting = [&](const char* env, const char* section, const char* key, const QString& def) {
        const QString e = qEnvironmentVariable(env);
        if (!e.isEmpty()) return e;
        const QString v = ini.read(QLatin1String(section), QLatin1String(key));
        return v.isEmpty() ? def : v;
    };
    ServerProduttore = senzaBarraFinale(setting("KELVARA_SERVER_PRODUTTORE", "Server", "Produttore",
                                                QStringLiteral("http://www.kelvara.example")));
    ServerGrossista = senzaBarraFinale(setting("KELVARA_SERVER_GROSSISTA", "Server", "Grossista",
                                               QStringLiteral("http://www.grossista.example")));
    CODCLIBRENTI = ini.read(QStringLiteral("Utente"), QStringLiteral("CODCLIBRENTI"));
    LISUTENTEBRENTI = ini.read(QStringLiteral("Utente"), QStringLiteral("LISUTENTEBRENTI"));
    CodiceCliente = ini.read(QStringLiteral("Utente"), QStringLiteral("CodiceCliente"));
    // The update key the settings name is as vital as the settings themselves.
    QString chiave = ini.read(QStringLiteral("Aggiornamento"), QStringLiteral("ChiavePubblica")).trimmed();
    // A relative key path is taken from the program folder, in the same way as the default key.
    if (!chiave.isEmpty() && QDir::isRelativePath(chiave)) chiave = QDir(PRGDIR).filePath(chiave);
    QStringList vitali{FILE_CONFIGURAZIONE, PRGDIR + QStringLiteral("/Aggiornamento.pem")};
    // The key is added only when it is not already one of the two fixed places.
    if (!chiave.isEmpty() && !vitali.contains(chiave)) vitali << chiave;
    kv::setVitalPlaces(this, {{PRGDIR}, {}, vitali});
    // The most an archive may expand to when it is unpacked.
    bool mb = false;
    // The value is in megabytes. Text that is not a number, zero or a negative number all send 0.
    const qint64 limite = setting("KELVARA_LIMITE_SCOMPATTATO_MB", "Aggiornamento", "LimiteScompattatoMB", QString())
                              .trimmed()
                              .toLongLong(&mb);
    // For example, 200 becomes 209715200 bytes.
    kv::zip::setExpansionLimit(mb && limite > 0 ? limite * 1024 * 1024 : 0);
    // The low-speed limit of every download.
    kv::setLowSpeedDefaults(LeggiVelocitaMinima(FILE_CONFIGURAZIONE));
    // Both addresses are built from ServerProduttore after its trailing slash is removed, so no
    // double slash appears.
    Metel_Ver2 = ServerProduttore + QStringLiteral("/Downloads/orviklis/Metel2/");
    Messaggi_Ver2 = ServerProduttore + QStringLiteral("/Downloads/Messaggi/");
}

void TDMQuillon::DataModuleCreate() {
    // 1-3: fields
    Progetto.clear();
    Is_DLL.clear();
    Amministrazione.clear();
    // 8 and 1.0 are assigned here as fixed starting values.
    Stile_1 = 8;
    QuantitaMinima = 1.0;
    Progetto = ProgettoAvvio;
    Is_DLL = Is_DLL_Avvio;
    _PB = nullptr;
    _PBType = -1;
    _PBMax = 0;
    _record = 0;
    _colonna = 0;
    ErroreAvvio.clear();
    // 4-5: version, styles
    VERSIONE_ARCHIVI = QStringLiteral("4.0.0.0");
    SettaStili();
    // 6: connection
    FILE_CONFIGURAZIONE = PRGDIR + QStringLiteral("/CFGDB.txt");
    SEZIONE_CONFIGURAZIONE = QStringLiteral("Listini");
    // The program folder, the settings and the update key are never deleted nor exported over.
    kv::setVitalPlaces(this, {{PRGDIR}, {}, {FILE_CONFIGURAZIONE, PRGDIR + QStringLiteral("/Aggiornamento.pem")}});
    Connessione = std::make_unique<kv::SqlDatabase>();
    CollegaSelezione();
    // Is_DLL equal to "SI" selects the host-library behaviour, where a failure throws
    // ErroreConnessione instead of running the stop hook.
    if (!kelvara::ConnettiConRitentativo(*Connessione, PRGDIR, FILE_CONFIGURAZIONE, SEZIONE_CONFIGURAZIONE,
                                         Is_DLL == QLatin1String("SI")))
        return; // only when the stop hook returned (tests)
    // The settings are read only after a successful connection, because a failed connection never
    // reaches this line.
    leggiImpostazioni();
    // 7: schema upkeep
    CreaModificaTabelleConfigurazione();
    // Partition indexes and price triggers that an import switched off and never switched on
    // again (the process was killed, or the import failed past its own clean-up) go on again.
    {
        QStringList riattivate;
        QString errore;
        // Both messages can appear: the list of what went on again, and a warning when something
        // could not be switched on.
        const bool ok = kelvara::RiattivaIndiciTriggerRimasti(*Connessione, &riattivate, &errore);
        if (!riattivate.isEmpty())
            kv::MessageDlg(kelvara::MessaggioIndiciRiattivati(riattivate), kv::MsgType::Information, kv::mbOK);
        if (!ok)
            kv::MessageDlg(QStringLiteral("Non è stato possibile riattivare gli indici dei listini:\r") + errore,
                           kv::MsgType::Warning, kv::mbOK);
    }
    // 8-9: default rows and upgrade, then the version, whatever happened
    righeDefaultEAdeguamento();
    scriviVersione();
    if (!ErroreAvvio.isEmpty()) kv::MessageDlg(ErroreAvvio, kv::MsgType::Error, kv::mbOK);
    // 10-11
    scegliPrimoListino();
    EsportaInBaseAScheda.clear();
    EsportaInBaseAListino.clear();
}

void TDMQuillon::righeDefaultEAdeguamento() {
    kv::SqlDatabase& db = *Connessione;
    QStringList gruppi;
    {
        kv::SqlQuery q(db, QStringLiteral("Select distinct(GRUPPO) from ELENCOLIS"));
        if (!q.open()) {
            ErroreAvvio = q.lastError();
            return;
        }
        // The first row is checked with eof and each following row with next.
        for (bool ok = !q.eof(); ok; ok = q.next()) gruppi << q.value(0).toString();
        if (q.isError()) {
            ErroreAvvio = q.lastError();
            return;
        }
    }
    QString versione;
    bool versioneLetta = false;
    kv::ProgressWindow* gauge = nullptr;
    for (const QString& g : gruppi) {
        // A new query is built for each group, bound to that group's name.
        kv::SqlQuery def(db, QStringLiteral("Select * from SCHEDESCONTO where IDSCHEDA='DEFAULT' and LISTINO=:L"));
        def.bindValue(QStringLiteral("L"), g);
        if (!def.open()) {
            ErroreAvvio = def.lastError();
            break;
        }
        if (def.eof()) {
            kv::SqlQuery ins(db, QStringLiteral(
                "insert into SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SUBSTBASE, SUBSTEXTRA) values (0, 'DEFAULT', :L, 'N', 'N')"));
            ins.bindValue(QStringLiteral("L"), g);
            if (!ins.exec()) {
                ErroreAvvio = ins.lastError();
                break;
            }
        }
        // The version is read only at the first group and used for every group.
        if (!versioneLetta) {
            kv::SqlQuery t(db, QStringLiteral("Select * from TRACCIATO"));
            if (!t.open()) {
                ErroreAvvio = t.lastError();
                break;
            }
            if (t.eof()) {
                kv::SqlQuery ins(db, QStringLiteral("insert into TRACCIATO (VERSIONE_PRG) values ('0000')"));
                ins.exec();
                versione = QStringLiteral("0000");
            } else {
                versione = t.text(QStringLiteral("VERSIONE_PRG"));
            }
            versioneLetta = true;
        }
        if (versione != VERSIONE_ARCHIVI) {
            const QString prefisso = kelvara::PrefissoTabella(g);
            // Progress shows only above 3 groups: the window of the groups and those of each
            // group's partitions alike.
            const bool mostra = gruppi.size() > 3;
            // The window is opened once, for the first group that needs an upgrade, and moved up
            // by half its height plus 4 pixels.
            if (!gauge && mostra) {
                ApriGauge(gauge, this, static_cast<int>(gruppi.size()), QStringLiteral("Adeguamento archivi..."), false);
                if (gauge) gauge->moveBy(-(gauge->height() / 2 + 4));
            }
            QString errore;
            // A partition that cannot be upgraded does not stop the other groups.
            if (!AdeguaTabellaListino(prefisso, mostra, &errore) && ErroreAvvio.isEmpty()) ErroreAvvio = errore;
            AvanzaGauge(gauge);
        }
    }
    ChiudiGauge(gauge);
}

void TDMQuillon::scriviVersione() {
    kv::SqlDatabase& db = *Connessione;
    kv::SqlQuery t(db, QStringLiteral(
        "Select count(*), min(VERSIONE_PRG), max(VERSIONE_PRG) from TRACCIATO"));
    const bool letta = t.open();
    // A query that fails counts as an empty table, so an insert is tried.
    const bool vuota = !letta || t.value(0).toInt() == 0;
    // A database that already carries this version is left as it is (no write at every start).
    const bool giaScritta = letta && !vuota && t.value(1).toString() == VERSIONE_ARCHIVI &&
                            t.value(2).toString() == VERSIONE_ARCHIVI;
    t.close();
    if (giaScritta) return;
    kv::SqlQuery w(db, vuota ? QStringLiteral("insert into TRACCIATO (VERSIONE_PRG) values (:V)")
                             : QStringLiteral("update TRACCIATO set VERSIONE_PRG = :V"));
    w.bindValue(QStringLiteral("V"), VERSIONE_ARCHIVI);
    if (!w.exec() && ErroreAvvio.isEmpty()) ErroreAvvio = w.lastError();
}

void TDMQuillon::scegliPrimoListino() {
    // The wholesaler edition always starts on its own list, "LISTINO_" followed by the project.
    if (EdizioneGrossista()) {
        start_lis1 = QStringLiteral("LISTINO_") + Progetto;
        return;
    }
    kv::SqlQuery q(*Connessione, QStringLiteral(
        "Select * from ELENCOLIS where (GRUPPO='PELKO') or (GRUPPO='SARDUNE') or (GRUPPO='ZUB') or "
        "(GRUPPO='GARVEL') or (GRUPPO='BRENTI') or (GRUPPO='TOMBRA') or (GRUPPO='RUSKO') or (GRUPPO='NURBO') or "
        "(GRUPPO='TAVESK') or (GRUPPO='GRELM') or (GRUPPO='POSSADRA') order by GRUPPO"));
    // The first of the named groups in alphabetical order is chosen; when none exists, or the
    // query fails, LISTINI_METEL is used.
    if (q.open() && !q.eof()) start_lis1 = q.text(QStringLiteral("GRUPPO"));
    else start_lis1 = QStringLiteral("LISTINI_METEL");
}

// Builds the download addresses under ServerGrossista/lis/<Progetto>/, so it depends on
// leggiImpostazioni having run. FSCONTICLIENTE, FPREZZINETTICLIENTE and FLISTINO hold only the
// start of a file name.
bool TDMQuillon::SetBrentiFolders() {
    try {
        FSITO = ServerGrossista + QStringLiteral("/lis/") + Progetto + QStringLiteral("/");
        FAZIENDE1 = FSITO + QStringLiteral("MARCA.txt");
        FAZIENDE2 = FSITO + QStringLiteral("LISTINO.TXT");
        FSCONTI = FSITO + QStringLiteral("JO00000.txt");
        FSCONTICLIENTE = FSITO + QStringLiteral("JO");
        FPREZZINETTI = FSITO + QStringLiteral("JPN000000.txt");
        FPREZZINETTICLIENTE = FSITO + QStringLiteral("JPN");
        FLISTINO = FSITO + QStringLiteral("VOVAZ");
        FAGGIORNAMENTI = FSITO + QStringLiteral("KELVO_AGG.txt");
        return true;
    } catch (...) {
        // On an exception FSITO is emptied and false is returned; the other addresses may keep the
        // values they already had.
        FSITO.clear();
        return false;
    }
}
