/*
 * Sets up a complete wholesaler-edition program for end-to-end tests. The constructor runs
 * prepara, which builds the program folder and the loopback server and writes the server's files.
 * It then seeds the brand's older list in the database, saves the user's settings and releases the
 * data module, recording any failure as errore. Afterwards the query helpers read the database
 * through fresh connections, so they see what a run of the program committed. The server's address
 * is passed through KELVARA_SERVER_GROSSISTA, which the destructor clears.
 */
#include "tests/support/ProgrammaBrenti.h"

#include "platform/data/SqlQuery.h"
#include "platform/text/IniFile.h"
#include "tests/support/BrentiFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/GrossistaFixture.h"

#include <QDir>

namespace kvtest {

namespace {
const QString kSito = QStringLiteral("/lis/BRENTI/");
}

ProgrammaBrenti::ProgrammaBrenti() { errore_ = prepara(); }

ProgrammaBrenti::~ProgrammaBrenti() { qunsetenv("KELVARA_SERVER_GROSSISTA"); }

QString ProgrammaBrenti::percorso(const QString& nome) { return kSito + nome; }

QString ProgrammaBrenti::prepara() {
    const ::testing::AssertionResult fatto = PreparaGrossista(dir_.path(), t_, server_, TabelleGrossista::Si);
    if (!fatto) return QString::fromStdString(fatto.message());
    // The files go under the server folder at the same path that percorso() gives.
    const QString sito = dir_.path() + QStringLiteral("/server") + kSito;
    // Yesterday's date makes the published list newer than dataVecchia().
    const QDate nuova = QDate::currentDate().addDays(-1);
    const struct {
        const char* nome;
        QStringList righe;
    } file[] = {
        {"MARCA.txt", {RigaMarca("AB", "ABB", "ABB ITALIA", "PRO001")}},
        {"LISTINO.TXT", {RigaDataListino("PRO001", QString::number(nuova.year()), QString::number(nuova.month()),
                                         QString::number(nuova.day()))}},
        {"JO00000.txt", {RigaSconto("PRO001", "A1", "L1", "", "FAMIGLIA", {"10", "10"})}},
        {"JPN000000.txt", {RigaPrezzoNetto("900000002", "", "L1", "5,00", "1")}},
        {"JOC001.txt", {RigaSconto("PRO001", "A1", "L1", "C001", "CLIENTE", {"50"})}},
        {"VOVAZAB.txt", ArticoliBrentiGenerati("AB", "PRO001", "A1", 200)},
    };
    for (const auto& f : file)
        if (!ScriviFileBrenti(sito + QLatin1String(f.nome), f.righe)) return QStringLiteral("cannot write ") + f.nome;

    TDMQuillon& dm = *t_->dm();
    tabella_ = TDMQuillon::GetNomeTabella(QStringLiteral("LISTINO_BRENTI"), QStringLiteral("AB"));
    if (tabella_.isEmpty()) return QStringLiteral("no partition for AB");
    // Two articles that exist only in the older list, inserted directly into the brand's partition
    // table.
    for (const char* codice : {"VECCHIO1", "VECCHIO2"}) {
        kv::SqlQuery q(t_->db(), QStringLiteral("insert into ") + tabella_ +
                                     QStringLiteral(" (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE) values (:K, 'AB', :C, 'VECCHIO')"));
        q.bindValue(QStringLiteral("K"), QStringLiteral("AB") + QLatin1String(codice));
        q.bindValue(QStringLiteral("C"), QLatin1String(codice));
        if (!q.exec()) return q.lastError();
    }
    kv::SqlQuery e(t_->db(), "insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, TIPO, ULTIMOAGGIORNAMENTO) "
                             "values ('LISTINO_BRENTI', 'AB', 'ABB ITALIA', 'ONLIN', :D)");
    e.bindValue(QStringLiteral("D"), dataVecchia());
    if (!e.exec()) return e.lastError();
    // Commits so that articoli(), which uses a connection of its own, sees the inserted rows.
    if (t_->db().inTransaction() && !t_->db().commit()) return QStringLiteral("commit");
    prima_ = articoli();
    // Exactly the two inserted articles must be read back; otherwise the reason lists what was
    // found.
    if (prima_.size() != 2) return QStringLiteral("the older list: ") + prima_.join(u'|');

    // The program makes its own data module from the settings, as a user's start does.
    kv::IniFile ini(t_->configPath());
    ini.write(QStringLiteral("Utente"), QStringLiteral("CODCLIBRENTI"), dm.CODCLIBRENTI);
    ini.write(QStringLiteral("Utente"), QStringLiteral("LISUTENTEBRENTI"), dm.LISUTENTEBRENTI);
    if (!ini.save()) return QStringLiteral("cannot write the settings");
    // dm is read above, before this releases the data module; the program then builds its own
    // module from the saved settings.
    t_->destroyModule();
    qputenv("KELVARA_SERVER_GROSSISTA", server_->url(QString()).toUtf8());
    return {};
}

OpzioniAvvio ProgrammaBrenti::opzioni() const {
    OpzioniAvvio o;
    o.progetto = QStringLiteral("BRENTI");
    o.cartellaProgramma = t_->programDir();
    o.cartellaAppData = dir_.path() + QStringLiteral("/appdata");
    o.cartellaDesktop = dir_.path() + QStringLiteral("/desktop");
    return o;
}

QStringList ProgrammaBrenti::articoli() const {
    auto db = t_->openConnection();
    kv::SqlQuery q(*db, QStringLiteral("select SIGLACODICE, DESCRIZIONE from ") + tabella_ +
                            QStringLiteral(" where SIGLA = 'AB' order by SIGLACODICE"));
    // An error comes back as a single item, so that comparing the result with prima() fails and
    // shows the error.
    if (!q.open()) return {QStringLiteral("error: ") + q.lastError()};
    QStringList r;
    for (bool ok = q.first(); ok && !q.eof(); ok = q.next())
        r << q.value(0).toString().trimmed() + u' ' + q.value(1).toString().trimmed();
    return r;
}

QDate ProgrammaBrenti::data() const {
    auto db = t_->openConnection();
    kv::SqlQuery q(*db, "select ULTIMOAGGIORNAMENTO from ELENCOLIS where GRUPPO='LISTINO_BRENTI' and SIGLA='AB'");
    // An empty QDate means the brand has no row in the catalogue.
    if (!q.open() || q.eof()) return {};
    return q.value(0).toDate();
}

QStringList ProgrammaBrenti::scaricati() const {
    // Lists only plain files, in BRENTILIS under the appdata folder that opzioni() hands to the
    // program.
    return QDir(dir_.path() + QStringLiteral("/appdata/BRENTILIS")).entryList(QDir::Files);
}

QByteArray ProgrammaBrenti::altri() const { return LeggiFile(t_->programDir() + QStringLiteral("/OTHERCFG.TXT")); }

} // namespace kvtest
